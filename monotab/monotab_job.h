// monotab's job file: the shared 952-byte header followed by 2800-byte records
// of text fields, picked by the layout codes a-v, x, y, z, 1, 2, 3 and the
// blank column w.
#pragma once

#include "common/paged_job.h"

namespace qy::monotab {

inline constexpr const char* kJobFilePath = QY_MONOTAB_JOB_PATH;
inline constexpr std::size_t kRecordSize = QY_MONOTAB_RECORD_SIZE;

const CodeTable& Codes();

}  // namespace qy::monotab
