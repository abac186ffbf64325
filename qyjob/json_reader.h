// Reading the JSON qyjob is given: nesting is bounded while the text is read,
// so that no deep value is ever built (copying, printing or freeing one would
// recurse once per level), and the time is linear in the text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qyjob/job_json.h"

namespace qy::jobtool {

// Deeper than any job or template needs (they nest five levels at most).
constexpr std::size_t kMaxJsonDepth = 64;

// One level of where the reader is: the key it reads in an object, or the
// number of the value (from 0) in an array.
struct JsonStep {
  bool inArray = false;
  std::string key;
  std::size_t index = 0;
};

// Parses `text` as nlohmann's parser does (a repeated key keeps its last
// value, keys keep their order). Throws MakeError when arrays and objects nest
// deeper than kMaxJsonDepth, nlohmann's exception for any other error; `place`,
// when given, then holds where the reader was.
Json ParseBoundedJson(const std::string& text, std::vector<JsonStep>* place = nullptr);

}  // namespace qy::jobtool
