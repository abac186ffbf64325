#include "qyjob/utf8_characters.h"

#include <cstdio>

#include "platform/utf8.h"

namespace qy::jobtool {

std::vector<Utf8Character> Utf8Characters(std::string_view text) {
  std::vector<Utf8Character> characters;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const std::size_t length = platform::ValidUtf8Length(text, i);
    char32_t point = byte(0);
    if (length > 1) {
      point = byte(0) & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (byte(k) & 0x3F);
    }
    characters.push_back({point, i, length == 0 ? 1 : length});
    i += characters.back().length;
  }
  return characters;
}

std::string CodePointName(char32_t point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(point));
  return text;
}

}  // namespace qy::jobtool
