#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/process.h"

namespace qy::platform {

std::string PercentEncodedPath(const std::string& path) {
  std::string encoded;
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-_.~:", c)) {
      encoded += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      encoded += escaped;
    }
  }
  return encoded;
}

}  // namespace qy::platform
