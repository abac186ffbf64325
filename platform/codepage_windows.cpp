#include "platform/codepage.h"

#include <windows.h>

#include "platform/utf16_windows.h"

namespace qy::platform {

namespace {

constexpr UINT kJobCodePage = 936;
constexpr wchar_t kReplacement = 0xFFFD;

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// One character of `ansi` at `pos` (one or two bytes) appended to `out`;
// returns how many bytes it took, 0 when they are no character.
std::size_t ConvertOne(std::string_view ansi, std::size_t pos, std::wstring& out) {
  const std::size_t width = IsDBCSLeadByteEx(kJobCodePage, static_cast<BYTE>(ansi[pos])) && pos + 1 < ansi.size() ? 2
                                                                                                                  : 1;
  wchar_t wide[2];
  const int n = MultiByteToWideChar(kJobCodePage, MB_ERR_INVALID_CHARS, ansi.data() + pos, static_cast<int>(width),
                                    wide, 2);
  if (n <= 0) return 0;
  out.append(wide, static_cast<std::size_t>(n));
  return width;
}

}  // namespace

bool InitCodePage() { return IsValidCodePage(kJobCodePage) != FALSE; }

std::string AnsiToUtf8(std::string_view ansi) {
  if (IsAscii(ansi)) return std::string(ansi);
  // The whole text at once when it is valid; otherwise character by character,
  // so that each byte that starts no character becomes U+FFFD and the rest stays.
  const int size = static_cast<int>(ansi.size());
  int length = MultiByteToWideChar(kJobCodePage, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
  if (length > 0) {
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(kJobCodePage, MB_ERR_INVALID_CHARS, ansi.data(), size, wide.data(), length);
    return WideToUtf8(wide);
  }
  std::wstring wide;
  for (std::size_t pos = 0; pos < ansi.size();) {
    const std::size_t taken = ConvertOne(ansi, pos, wide);
    if (taken == 0) {
      wide.push_back(kReplacement);
      ++pos;
    } else {
      pos += taken;
    }
  }
  return WideToUtf8(wide);
}

std::string Utf8ToAnsi(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  const std::wstring wide = Utf8ToWide(utf8);
  const int size = static_cast<int>(wide.size());
  // No best-fit mapping: a character the code page lacks becomes '?', never a
  // look-alike that would change the text's meaning.
  const int length = WideCharToMultiByte(kJobCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, "?",
                                         nullptr);
  std::string ansi(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(kJobCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, ansi.data(), length, "?", nullptr);
  return ansi;
}

}  // namespace qy::platform
