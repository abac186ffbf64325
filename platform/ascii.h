// Case rules for names that are ASCII by definition (file extensions, zip part
// names, content-type extensions, font and number-format keywords): only A-Z
// and a-z fold, whatever the locale, and other bytes stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace qy::platform {

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace qy::platform
