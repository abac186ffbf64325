#include "platform/files.h"

#include "platform/utf16_windows.h"

namespace qy::platform {

InputFile InputFile::Open(const std::string& nativePath) {
  InputFile f;
  // The wide name reaches every file, whatever the system's code page.
  f.file_.reset(_wfopen(Utf8ToWide(nativePath).c_str(), L"rb"));
  f.UseLargeBuffer();
  return f;
}

std::size_t InputFile::Read(void* buffer, std::size_t size) {
  return file_ ? std::fread(buffer, 1, size, file_.get()) : 0;
}

// The spreadsheet application writes every format it opens.
std::string SaveOverTemplateRefusal(const std::string&) { return ""; }

}  // namespace qy::platform
