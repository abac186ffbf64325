// What would go wrong when a program runs a job file, found before the run.
#pragma once

#include <string>
#include <vector>

#include "qyjob/job_json.h"

namespace qy::jobtool {

// One sentence per problem; none for a job that runs as written.
std::vector<std::string> CheckJob(const JobLayout& layout, const Bytes& file);

}  // namespace qy::jobtool
