#include "platform/messages.h"

#include <cstdio>
#include <string>

#include "platform/program.h"
#include "platform/utf8.h"

namespace qy::platform {
void ShowMessage(std::string_view utf8Text, MessageStyle, MessageWeight weight) {
  NoteMessageShown(weight);
  std::string line = CurrentProgram().name + ": " + PrintableText(utf8Text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void PrintLine(std::string_view utf8Text) {
  std::string line = std::string(utf8Text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace qy::platform
