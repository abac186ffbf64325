#include "platform/messages.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/program.h"
#include "platform/utf16_windows.h"

namespace qy::platform {

namespace {

// The name the user knows the program by: its file name without extension.
std::wstring ProgramTitle() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return Utf8ToWide(CurrentProgram().name);
  std::wstring name(path, length);
  const std::size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name;
}

// Messages go to standard error instead of a box when asked, for runs that
// no one watches.
bool MessagesToStandardError() {
  const char* target = std::getenv("QY_MESSAGES");
  return target && std::strcmp(target, "stderr") == 0;
}

// A console shows wide text as it is; a file or pipe gets UTF-8.
void WriteText(FILE* stream, DWORD handleId, const std::string& utf8) {
  std::fflush(stream);
  HANDLE handle = GetStdHandle(handleId);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
    const std::wstring wide = Utf8ToWide(utf8 + "\r\n");
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  const std::string line = utf8 + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

void ShowMessage(std::string_view utf8Text, MessageStyle style, MessageWeight weight) {
  NoteMessageShown(weight);
  const std::wstring title = ProgramTitle();
  if (MessagesToStandardError()) {
    WriteText(stderr, STD_ERROR_HANDLE, WideToUtf8(title) + ": " + std::string(utf8Text));
    return;
  }
  const UINT buttons = style == MessageStyle::OkCancel ? MB_OKCANCEL : MB_OK;
  // The button pressed changes nothing: every message ends or continues the
  // run the same way.
  MessageBoxW(nullptr, Utf8ToWide(utf8Text).c_str(), title.c_str(), MB_ICONEXCLAMATION | buttons | MB_TASKMODAL);
}

void PrintLine(std::string_view utf8Text) { WriteText(stdout, STD_OUTPUT_HANDLE, std::string(utf8Text)); }

}  // namespace qy::platform
