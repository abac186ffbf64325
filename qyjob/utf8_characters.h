// The characters of a UTF-8 text with their code points, for messages that
// name a character ("U+0E01") and for counting characters as a spreadsheet
// counts them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qy::jobtool {

struct Utf8Character {
  char32_t point;
  std::size_t offset;  // of its first byte
  std::size_t length;  // in bytes
};

// A byte that starts no well-formed sequence stands for itself.
std::vector<Utf8Character> Utf8Characters(std::string_view text);

// "U+0041", "U+1F600".
std::string CodePointName(char32_t point);

}  // namespace qy::jobtool
