// A job file as JSON and back. `ShowJob` gives every field the programs read
// by its name, texts in UTF-8 (or as {"hex": ...} when they are no code page
// 936 text), numbers as numbers (or {"bits": ...} for a double that JSON cannot
// hold); `MakeJob` turns such a JSON (records optionally from a CSV table)
// into the job file's bytes, checking every value against its field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qyjob/job_layout.h"

namespace qy::jobtool {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// What `make` refuses: the message names the record, the field and the limit.
class MakeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every record the programs read (at most `recordLimit`), after the header.
// Bytes at the end that do not fill a whole header or record are shown as
// "truncated" (hex), so that `make` gives the same file back.
Json ShowJob(const JobLayout& layout, const Bytes& file, std::optional<std::size_t> recordLimit = std::nullopt);

// Records as a CSV file gives them: the header row's names, then one row per
// record; an empty value leaves the field zero.
struct CsvRecords {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::size_t> lines;  // the line each row starts on, for messages
};

// Parses the JSON of a job. A number beyond a double is refused here already,
// as MakeError naming the record and field it stands in; any other JSON error
// passes on as nlohmann's exception.
Json ParseJobSpec(const std::string& text);

// Throws MakeError for anything that cannot be written as asked.
Bytes MakeJob(const Json& spec, const CsvRecords* csvRecords = nullptr);

std::string Hex(const std::uint8_t* data, std::size_t size);

}  // namespace qy::jobtool
