#include "monotab/monotab_job.h"

namespace qy::monotab {

const CodeTable& Codes() {
  static const CodeTable table = MakeCodeTable(kRecordSize, job_fields::kMonotabRecord);
  return table;
}

}  // namespace qy::monotab
