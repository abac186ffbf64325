// UTF-8, the text form of this program, to and from UTF-16, the text form of
// every Windows call that takes or returns text.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qy::platform {

// A byte sequence that is no UTF-8 character becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

}  // namespace qy::platform

namespace qy::platform {

// The system's words for a Win32 error code (GetLastError), without the
// trailing line break; "error <code>" when the system has none.
std::string SystemErrorText(unsigned long code);

}  // namespace qy::platform

namespace qy::platform {

// Gives an open Win32 file handle (a HANDLE) to the C runtime as a stream,
// which owns it from then on; `mode` is fopen's ("rb", "r+b"). On failure the
// handle is closed, nullptr returned and `error` says why.
std::FILE* StreamFromHandle(void* handle, const char* mode, std::string& error);

}  // namespace qy::platform
