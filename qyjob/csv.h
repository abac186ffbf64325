// CSV as RFC 4180 writes it: comma-separated values, a value in double quotes
// may hold commas, line breaks and doubled quotes; lines end in CRLF or LF.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "qyjob/job_json.h"

namespace qy::jobtool {

class CsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How the CSV file's bytes are read: UTF-8 (as the JSON), or GBK (code page
// 936), as a spreadsheet application on a Chinese system saves CSV.
enum class CsvEncoding { Utf8, Gbk };

// The file's bytes as UTF-8 text. Throws CsvError naming the line of the first
// bytes that are no text in `encoding` (for UTF-8, pointing at --encoding gbk).
std::string CsvTextAsUtf8(std::string_view bytes, CsvEncoding encoding);

// The first row names the fields; every other row is a record. A UTF-8 byte
// order mark at the start is skipped; empty lines are skipped. Throws CsvError
// (with the line) for a quote that does not close or stray text after one.
CsvRecords ParseCsv(std::string_view text);

}  // namespace qy::jobtool
