// The user-facing message of a failure: a message box on Windows, one line on
// standard error on POSIX. The run continues as if OK had been pressed.
#pragma once

#include <string_view>

namespace qy::platform {

enum class MessageStyle { Ok = 0, OkCancel = 1 };

// What a message tells of the run; a script learns it from the exit code.
enum class MessageWeight {
  Failure,  // the run did not do what it was asked
  Warning,  // the run did it, short of what the message tells (a picture left out)
};

void ShowMessage(std::string_view utf8Text, MessageStyle style = MessageStyle::Ok,
                 MessageWeight weight = MessageWeight::Failure);

// One line on standard output (the path of a written workbook).
void PrintLine(std::string_view utf8Text);

}  // namespace qy::platform
