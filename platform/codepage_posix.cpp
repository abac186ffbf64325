#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

#include "platform/utf8.h"

namespace qy::platform {

namespace {

// One converter per direction, opened once; iconv_t is reset before each use.
struct Converter {
  iconv_t handle = reinterpret_cast<iconv_t>(-1);
  bool ok() const { return handle != reinterpret_cast<iconv_t>(-1); }
};

Converter& ToUtf8() {
  static Converter c{iconv_open("UTF-8", "CP936")};
  return c;
}
Converter& FromUtf8() {
  static Converter c{iconv_open("CP936", "UTF-8")};
  return c;
}

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// How many bytes to pass over where conversion fails: one byte of code page
// 936, or the whole character of UTF-8 text.
std::size_t OneByte(const char*, std::size_t) { return 1; }
std::size_t Utf8Character(const char* at, std::size_t left) {
  const std::size_t length = Utf8LeadLength(static_cast<unsigned char>(*at));
  std::size_t n = 1;
  while (n < length && n < left && (static_cast<unsigned char>(at[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// Converts `in`, replacing each sequence that is no character by
// `replacement` and going on after it.
std::string Convert(Converter& conv, std::string_view in, std::string_view replacement,
                    std::size_t (*skip)(const char*, std::size_t)) {
  std::string out;
  if (!conv.ok()) return std::string(in);
  iconv(conv.handle, nullptr, nullptr, nullptr, nullptr);
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(conv.handle, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      std::size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL (a sequence cut off at the end): replace one byte.
    std::size_t used = dst - out.data();
    if (dstLeft < replacement.size()) {
      out.resize(out.size() + replacement.size() + 16);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    for (char c : replacement) *dst++ = c;
    dstLeft -= replacement.size();
    const std::size_t skipped = skip(src, srcLeft);
    src += skipped;
    srcLeft -= skipped;
    iconv(conv.handle, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(dst - out.data());
  return out;
}

std::mutex& ConvertLock() {
  static std::mutex m;
  return m;
}

}  // namespace

bool InitCodePage() { return ToUtf8().ok() && FromUtf8().ok(); }

std::string AnsiToUtf8(std::string_view ansi) {
  if (IsAscii(ansi)) return std::string(ansi);
  std::lock_guard<std::mutex> lock(ConvertLock());
  return Convert(ToUtf8(), ansi, "\xEF\xBF\xBD", OneByte);
}

std::string Utf8ToAnsi(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::lock_guard<std::mutex> lock(ConvertLock());
  return Convert(FromUtf8(), utf8, "?", Utf8Character);
}

}  // namespace qy::platform
