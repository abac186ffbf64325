#include "platform/messages.h"

#include <cstdio>
#include <string>

#include "platform/program.h"
#include "platform/utf8.h"

namespace qy::platform {
namespace {

// A message is one line of text: control bytes and bytes that are no UTF-8
// (from a corrupt path, say) are shown as \xNN instead of reaching the terminal.
std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (std::size_t length = c >= 0x80 ? ValidUtf8Length(text, i) : 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    }
  }
  return out;
}

}  // namespace

void ShowMessage(std::string_view utf8Text, MessageStyle) {
  NoteFailureShown();
  std::string line = CurrentProgram().name + ": " + Printable(utf8Text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void PrintLine(std::string_view utf8Text) {
  std::string line = std::string(utf8Text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace qy::platform
