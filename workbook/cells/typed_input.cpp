#include "workbook/cells/typed_input.h"

#include <charconv>
#include <cmath>
#include <string>

namespace qy::workbook {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParsePlainNumber(std::string_view text, double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t integerBegin = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  const std::size_t integerDigits = i - integerBegin;
  if (integerDigits > 1 && text[integerBegin] == '0') return false;
  std::size_t fractionBegin = i, fractionDigits = 0;
  if (i < text.size() && text[i] == '.') {
    fractionBegin = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    fractionDigits = i - fractionBegin;
  }
  if (integerDigits + fractionDigits == 0) return false;
  const std::size_t mantissaEnd = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponentBegin = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == exponentBegin) return false;
  }
  if (i != text.size()) return false;

  // Significant digits: from the first non-zero digit to the last one.
  std::string mantissa;
  mantissa.append(text.substr(integerBegin, integerDigits));
  mantissa.append(text.substr(fractionBegin, fractionDigits));
  const std::size_t first = mantissa.find_first_not_of('0');
  const bool zero = first == std::string::npos;
  if (!zero && mantissa.find_last_not_of('0') - first + 1 > 15) return false;

  // from_chars takes neither a leading '+' nor a bare trailing point.
  std::string plain(text.substr(integerBegin, mantissaEnd - integerBegin));
  if (!plain.empty() && plain.back() == '.') plain.pop_back();
  if (!plain.empty() && plain.front() == '.') plain.insert(plain.begin(), '0');
  plain.append(text.substr(mantissaEnd));
  double parsed = 0;
  auto result = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  if (result.ec != std::errc() || result.ptr != plain.data() + plain.size()) return false;
  if (!std::isfinite(parsed) || (!zero && parsed == 0)) return false;
  value = negative ? -parsed : parsed;
  if (value == 0) value = 0;  // no negative zero
  return true;
}

}  // namespace qy::workbook
