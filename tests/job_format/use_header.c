/* A host's use of qy/job_format.h, compiled as C89, C99, C11 and C++ with
 * every warning an error: the header must take each of them, and its layout
 * checks run in each. */
#include <string.h>

#include "qy/job_format.h"

static const char kTemplate[] = "D:\\templates\\list.xlsx";

size_t MakeMultitabJob(qy_paged_header *header, qy_multitab_record *record) {
  memset(header, 0, sizeof *header);
  memcpy(header->templatePath, kTemplate, sizeof kTemplate);
  memcpy(header->columnLayout, "aen", 3);
  header->cell1Place.enabled = 1;
  header->cell1Place.row = 2;
  header->cell1Place.column = 1;
  header->firstRow = 5;
  header->borderWeight = QY_BORDER_THIN;
  header->recordCount = 1;
  memset(record, 0, sizeof *record);
  record->code_e[0] = '1';
  return sizeof *header + sizeof *record;
}

double SelpostNoValue(qy_selpost_record *record) {
  record->numK = QY_SELPOST_NO_VALUE;
  record->flag1 = 1;
  return record->numK + (double)QY_MEMBER_SIZE(qy_selpost_header, cell19Text);
}
