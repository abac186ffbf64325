#include "selpost/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace qy::selpost {

namespace {

// The C library's "%f": sign, every integer digit, the point and six decimals
// rounded at the sixth. std::to_chars gives the same text without printf's
// format parsing and locale (it runs for most cells of a table).
std::string FixedSix(double value) {
  char text[400];  // the largest double has 309 integer digits
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) return {};
  return std::string(text, result.ptr);
}

}  // namespace

std::string NumberText(double value, int decimals) {
  if (!std::isfinite(value)) return "-";
  if (decimals < 0 || decimals > 3) decimals = 4;

  // Half a unit of the last kept decimal, added away from zero; the cut below
  // then completes the rounding. Negative zero counts as non-negative.
  static constexpr double kBias[] = {0.5, 0.05, 0.005, 0.0005, 0.00005};
  const double biased = value < 0.0 ? value - kBias[decimals] : value + kBias[decimals];

  std::string text = FixedSix(biased);
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return "-";  // "%f" of a finite value always has one
  text.resize(point + 1 + static_cast<std::size_t>(decimals));

  // Trailing zeros of the fraction go (never past the point), then a bare point.
  if (decimals > 0) {
    const std::size_t lastKept = text.find_last_not_of('0');
    text.resize(std::max(lastKept, point) + 1);
  }
  if (text.back() == '.') text.pop_back();

  // A negative value that rounded to zero.
  if (text == "-0") return "0";
  return text;
}

}  // namespace qy::selpost
