// Raw binary file reading with the file closed by its owner's destruction.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace qy::platform {

// Why a program that saves over its template cannot do so for the template
// at `nativePath` (a format this system reads but cannot write back); empty
// when it can. Asked before anything is filled.
std::string SaveOverTemplateRefusal(const std::string& nativePath);

class InputFile {
 public:
  InputFile() = default;
  // Opens a native path for reading as raw bytes; check IsOpen(). Only a
  // regular file is opened: a pipe, a device or a folder is refused before
  // any read could block, and refusal() says what it is.
  static InputFile Open(const std::string& nativePath);

  bool IsOpen() const { return file_ != nullptr; }
  // Why an existing path was not opened ("it is a named pipe (FIFO), not a
  // file"); empty when it was opened or does not exist.
  const std::string& refusal() const { return refusal_; }
  // Reads up to `size` bytes; returns how many were read.
  std::size_t Read(void* buffer, std::size_t size);
  void Close() { file_.reset(); }

 private:
  // Job files are read a record at a time: one large buffer turns the many
  // small reads of a big job into a few hundred. Called right after opening.
  static constexpr std::size_t kBufferSize = 256 * 1024;
  void UseLargeBuffer() {
    if (!file_) return;
    buffer_ = std::make_unique<char[]>(kBufferSize);
    std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kBufferSize);
  }

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<char[]> buffer_;  // declared before file_, so it outlives the stream
  std::unique_ptr<std::FILE, Closer> file_;
  std::string refusal_;
};

}  // namespace qy::platform
