#include "multitab/multitab_job.h"

namespace qy::multitab {

const CodeTable& Codes() {
  static const CodeTable table = MakeCodeTable(kRecordSize, job_fields::kMultitabRecord);
  return table;
}

}  // namespace qy::multitab
