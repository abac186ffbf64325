// multitab's job file: the shared 952-byte header followed by 1212-byte records
// of text fields, picked by the layout codes a-e, m-v and the blank column w.
#pragma once

#include "common/paged_job.h"

namespace qy::multitab {

inline constexpr const char* kJobFilePath = QY_MULTITAB_JOB_PATH;
inline constexpr std::size_t kRecordSize = QY_MULTITAB_RECORD_SIZE;

const CodeTable& Codes();

}  // namespace qy::multitab
