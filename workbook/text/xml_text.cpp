#include "workbook/text/xml_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/utf8.h"

namespace qy::workbook {
namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// True when text[pos..] starts an escape of the form _xHHHH_.
bool IsEscapeAt(std::string_view text, std::size_t pos) {
  if (pos + 7 > text.size()) return false;
  if (text[pos] != '_' || (text[pos + 1] != 'x' && text[pos + 1] != 'X') || text[pos + 6] != '_') return false;
  for (std::size_t i = pos + 2; i < pos + 6; ++i)
    if (!IsHexDigit(text[i])) return false;
  return true;
}

}  // namespace

void AppendCharacterEscape(std::string& out, std::uint32_t character) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "_x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(character >> shift) & 0xF];
  out += '_';
}

namespace {
// The entity for a character that must be escaped, or null. Attribute values
// also escape quotes and the white space that a reader would normalise.
const char* EntityFor(char c, bool inAttribute) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return inAttribute ? "&quot;" : nullptr;
    case '\t': return inAttribute ? "&#9;" : nullptr;
    case '\n': return inAttribute ? "&#10;" : nullptr;
    case '\r': return inAttribute ? "&#13;" : nullptr;
    default: return nullptr;
  }
}

void AppendEscaped(std::string& out, std::string_view text, bool inAttribute) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = EntityFor(text[i], inAttribute);
    const bool leftOut = !entity && inAttribute && static_cast<unsigned char>(text[i]) < 0x20;
    if (!entity && !leftOut) continue;
    out.append(text.data() + plain, i - plain);
    if (entity) out += entity;
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}
}  // namespace

void AppendEscapedText(std::string& out, std::string_view text) { AppendEscaped(out, text, false); }

void AppendEscapedAttribute(std::string& out, std::string_view text) { AppendEscaped(out, text, true); }

void AppendCellText(std::string& out, std::string_view text) {
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // U+FFFE and U+FFFF are no XML characters either.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      out.append(text.data() + plain, i - plain);
      AppendCharacterEscape(out, 0xFFFE | (static_cast<unsigned char>(text[i + 2]) & 1));
      i += 2;
      plain = i + 1;
      continue;
    }
    if (c >= 0x20 && c != '_' && c != '&' && c != '<' && c != '>') continue;
    if (c == '\t' || c == '\n') continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '_':
        if (IsEscapeAt(text, i)) out += "_x005F_";
        else out += '_';
        break;
      default: AppendCharacterEscape(out, c); break;  // control characters and CR
    }
  }
  out.append(text.data() + plain, text.size() - plain);
}

std::string DecodeCellText(std::string_view text) {
  if (text.find("_x") == std::string_view::npos && text.find("_X") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (IsEscapeAt(text, i)) {
      unsigned value = 0;
      std::from_chars(text.data() + i + 2, text.data() + i + 6, value, 16);
      platform::AppendUtf8(out, value);
      i += 7;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool NeedsSpacePreserve(std::string_view text) {
  if (text.empty()) return false;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return space(text.front()) || space(text.back());
}

void AppendUnsigned(std::string& out, std::uint64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendDouble(std::string& out, double value) {
  if (value == 0) value = 0;  // no "-0"
  char buffer[32];
  // Whole numbers a double holds exactly go out as plain integers: "100000",
  // not the shorter "1e+05" that readers would take for a fraction.
  constexpr double kExactWhole = 9007199254740992.0;  // 2^53
  if (std::fabs(value) < kExactWhole && std::trunc(value) == value) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    out.append(buffer, result.ptr);
    return;
  }
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

bool ParseDouble(std::string_view text, double& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseUnsigned(std::string_view text, std::uint32_t& value) {
  if (text.empty()) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace qy::workbook
