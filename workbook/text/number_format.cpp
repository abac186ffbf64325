/*
 * Turns a number and a number-format code into the text a cell shows. FormatNumber splits the code
 * into ';' sections, picks one by the value's sign or zero, and Tokenize breaks that section into
 * tokens. A section with date parts goes to FormatDate; one with General, only '@', or a
 * digit-then-'/' fraction goes to FormatGeneral; the rest goes to FormatPattern. FormatPattern
 * reads the digit layout with LayoutOf, gets rounded digits from PatternDigits and
 * RoundToDecimals, then writes integer, fraction and exponent text at their places among the
 * literals. FormatGeneral rounds to fit about eleven characters, or switches to scientific form
 * from 1e11 up and below 1e-9.
 */
#include "workbook/text/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ascii.h"
#include "platform/utf8.h"

namespace qy::workbook {
namespace {

// A non-negative number rounded half away from zero at `decimals` places,
// as digits. The value is first taken to 15 significant digits, the
// precision a spreadsheet keeps, so 2.675 rounds to 2.68 as it is shown.
struct Digits {
  std::string integer;   // no leading zeros; "0" for zero
  std::string fraction;  // exactly `decimals` digits
};

// Works from the 15 significant digits "%.14e" prints, one before its point and fourteen after.
// Trace 2.675 at 2 decimals: digits "267500000000000", exponent 0, point 1, keep 3; digits[3] is
// '5', so "267" becomes "268", giving integer "2" and fraction "68". Callers pass magnitudes,
// never negative values.
Digits RoundToDecimals(double value, int decimals) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14e", value);
  std::string digits;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  // The exponent follows the 'e'. For 0.00123 it is -3, so point is -2: two zeros stand between
  // the decimal point and the first kept digit.
  int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  int point = exponent + 1;  // digits before the decimal point
  int keep = point + decimals;
  // Nothing survives rounding. 0.0004 at 2 decimals has point -3 and keep -1, so the digits are
  // cleared and the fraction below fills with zeros.
  if (keep < 0) {
    digits.clear();
  } else if (keep < static_cast<int>(digits.size())) {
    bool up = digits[keep] >= '5';
    digits.resize(keep);
    // Rounding up carries through trailing nines; when every digit was 9, a leading 1 is added and
    // the point moves right. 9.996 at 2 decimals keeps "999", carries to "000", becomes "1000"
    // with point 2, and reads 10.00. Likewise 0.005 at 2 decimals (point -2, keep 0) becomes "1"
    // with point -1 and reads 0.01.
    if (up) {
      int i = keep - 1;
      for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits.insert(digits.begin(), '1');
        ++point;
      }
    }
  }
  Digits out;
  // The integer digits are the first `point` digits. They are padded with zeros when the value has
  // more integer places than the 15 digits cover, as for 1e20.
  if (point > 0) {
    out.integer = digits.substr(0, std::min<std::size_t>(point, digits.size()));
    out.integer.append(point > static_cast<int>(out.integer.size()) ? point - out.integer.size() : 0, '0');
  }
  // Leading zeros are stripped. No integer places at all (point 0 or below) gives "0".
  std::size_t start = out.integer.find_first_not_of('0');
  out.integer = start == std::string::npos ? "0" : out.integer.substr(start);
  // Fraction position i reads digits[point + i]. Positions before the first digit (a negative
  // index) or past the last one read as '0'.
  for (int i = 0; i < decimals; ++i) {
    int index = point + i;
    out.fraction += (index >= 0 && index < static_cast<int>(digits.size())) ? digits[index] : '0';
  }
  return out;
}

// True when the rounded digits are all zero, so -0.004 under "0.00" shows "0.00" without a minus
// sign.
bool AllZero(const Digits& digits) {
  return digits.integer == "0" && digits.fraction.find_first_not_of('0') == std::string::npos;
}

// One piece of a format section.
struct Token {
  // Literal holds a run of shown text, Digit one of '0', '#' or '?', Exponent the sign after E.
  // DatePart holds a lowercased run such as "yyyy" or an elapsed code like "[h]". General and Text
  // stand for the General keyword and '@'.
  enum Kind { Literal, Digit, Point, Comma, Percent, Exponent, DatePart, AmPm, General, Text } kind;
  std::string text;  // literal text, placeholder char, or date part code
};

// Splits a section into tokens. Brackets: colours and conditions are
// dropped, [h]/[m]/[s] become elapsed-time date parts, [$sym-xxxx] keeps sym.
std::vector<Token> Tokenize(std::string_view section) {
  std::vector<Token> tokens;
  // Adjacent literal pieces join into one Literal token, so a quoted string followed by an escaped
  // character is a single token.
  auto literal = [&](std::string_view text) {
    if (!tokens.empty() && tokens.back().kind == Token::Literal) tokens.back().text.append(text);
    else tokens.push_back({Token::Literal, std::string(text)});
  };
  for (std::size_t i = 0; i < section.size();) {
    char c = section[i];
    char lower = platform::AsciiLower(c);
    // A quoted run is shown as it is. An unclosed quote takes the rest of the section; i then
    // lands past the end, which ends the loop.
    if (c == '"') {
      std::size_t close = section.find('"', i + 1);
      if (close == std::string_view::npos) close = section.size();
      literal(section.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '\\') {
      if (i + 1 < section.size()) {
        std::size_t length = platform::Utf8LeadLength(static_cast<unsigned char>(section[i + 1]));
        literal(section.substr(i + 1, length));
        i += 1 + length;
      } else {
        ++i;
      }
    } else if (c == '_') {
      literal(" ");
      i += 1 + (i + 1 < section.size() ? platform::Utf8LeadLength(static_cast<unsigned char>(section[i + 1])) : 0);
    } else if (c == '*') {
      i += 1 + (i + 1 < section.size() ? platform::Utf8LeadLength(static_cast<unsigned char>(section[i + 1])) : 0);
    } else if (c == '[') {
      // An unclosed bracket runs to the section's end.
      std::size_t close = section.find(']', i);
      if (close == std::string_view::npos) close = section.size();
      std::string inside = platform::AsciiLower(section.substr(i + 1, close - i - 1));
      // Case is ignored and the letter may repeat, so "[HH]" and "[hhh]" both become "[h]".
      // Colours such as "[Red]" and conditions such as "[>100]" match none of these branches and
      // add nothing.
      if (!inside.empty() && inside.find_first_not_of('h') == std::string::npos)
        tokens.push_back({Token::DatePart, "[h]"});
      else if (!inside.empty() && inside.find_first_not_of('m') == std::string::npos)
        tokens.push_back({Token::DatePart, "[m]"});
      else if (!inside.empty() && inside.find_first_not_of('s') == std::string::npos)
        tokens.push_back({Token::DatePart, "[s]"});
      else if (!inside.empty() && inside[0] == '$') {
        // The symbol starts after "[$" and ends at the first '-' or at the bracket, so "[$€-x]"
        // shows "€".
        std::string_view symbol = section.substr(i + 2, close - i - 2);
        literal(symbol.substr(0, symbol.find('-')));
      }
      i = close + 1;
    } else if (c == '0' || c == '#' || c == '?') {
      tokens.push_back({Token::Digit, std::string(1, c)});
      ++i;
    } else if (c == '.') {
      tokens.push_back({Token::Point, "."});
      ++i;
    } else if (c == ',') {
      tokens.push_back({Token::Comma, ","});
      ++i;
    } else if (c == '%') {
      tokens.push_back({Token::Percent, "%"});
      ++i;
    } else if (c == '@') {
      tokens.push_back({Token::Text, "@"});
      ++i;
    } else if (lower == 'e' && i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-')) {
      tokens.push_back({Token::Exponent, std::string(1, section[i + 1])});
      i += 2;
    } else if (platform::AsciiLower(section.substr(i, 7)) == "general") {
      tokens.push_back({Token::General, ""});
      i += 7;
    } else if (platform::AsciiLower(section.substr(i, 5)) == "am/pm") {
      tokens.push_back({Token::AmPm, "AM/PM"});
      i += 5;
    } else if (platform::AsciiLower(section.substr(i, 3)) == "a/p") {
      tokens.push_back({Token::AmPm, "A/P"});
      i += 3;
    } else if (lower == 'y' || lower == 'm' || lower == 'd' || lower == 'h' || lower == 's') {
      std::size_t j = i;
      while (j < section.size() && (section[j] == c || section[j] == static_cast<char>(lower) ||
                                    section[j] == static_cast<char>(lower - 'a' + 'A')))
        ++j;
      tokens.push_back({Token::DatePart, std::string(j - i, lower)});
      i = j;
    } else {
      // Any other character, such as a space, '-', '/' or ':', is literal text, taken whole by its
      // UTF-8 length.
      std::size_t length = platform::Utf8LeadLength(static_cast<unsigned char>(c));
      literal(section.substr(i, length));
      i += length;
    }
  }
  return tokens;
}

// Splits on each ';' that is outside quotes and brackets and not escaped by a backslash; "0;-0;;@"
// gives "0", "-0", "" and "@". The last section is always pushed, so even an empty code yields one
// empty section, and sections[0] exists for FormatNumber.
std::vector<std::string_view> SplitSections(std::string_view code) {
  std::vector<std::string_view> sections;
  std::size_t begin = 0;
  bool quoted = false;
  bool bracket = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
    } else if (bracket) {
      if (c == ']') bracket = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == '\\') {
      ++i;
    } else if (c == ';') {
      sections.push_back(code.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  sections.push_back(code.substr(begin));
  return sections;
}

// ---- dates ------------------------------------------------------------

struct CivilDate {
  int year, month, day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
CivilDate DateFromDays(long long z) {
  // Moves the epoch to 0000-03-01 so that each year ends with its leap day. Trace z = 0: z becomes
  // 719468, era 4, doe 135080, yoe 369, y 1969, doy 306, mp 10, d 1, m 1. Since m <= 2, a year is
  // added, giving 1970-01-01.
  z += 719468;
  // Floor division: for negative z, the 146096 offset rounds the era down rather than toward zero.
  // This keeps doe in 0..146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Left-pads with zeros to the width; a longer number is kept whole.
std::string Padded(long long value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// What a date serial stands for: a calendar day and a time of day.
struct DateTime {
  CivilDate date{};
  int weekday = 0;  // 0 for Sunday
  int hour = 0, minute = 0, second = 0;
  long long totalSeconds = 0;  // since the serial's day 0, for elapsed times ([h], [m], [s])
};

// Splits the serial into whole days and seconds rounded to the nearest. A time that rounds to
// 86400 seconds, as 0.9999999 does, rolls over to 00:00:00 of the next day.
DateTime DateTimeOf(double value, bool date1904) {
  long long days = static_cast<long long>(std::floor(value));
  long long seconds = std::llround((value - static_cast<double>(days)) * 86400.0);
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  DateTime at;
  if (date1904) {
    at.date = DateFromDays(days - 24107);  // 1904-01-01 is day -24107
    at.weekday = static_cast<int>((days + 5) % 7);
  } else if (days == 60) {
    at.date = {1900, 2, 29};  // the day that 1900 date serials count though it never was
    at.weekday = 3;
  } else {
    // Serial 25569 is 1970-01-01 in the 1900 system. Serials below 60 shift one day later because
    // day 60 is counted in between. Serial 1 gives DateFromDays(-25567), which is 1900-01-01, and
    // serial 61 gives -25508, which is 1900-03-01.
    at.date = DateFromDays(days - 25569 + (days < 60 ? 1 : 0));
    // Serial 1 gives (1 + 6) % 7 = 0, Sunday, and each later serial moves one day further.
    at.weekday = static_cast<int>((days + 6) % 7);
  }
  // Elapsed time is counted from the whole value, not from the split above. 1.5 gives 129600
  // seconds, so "[h]" shows 36.
  at.totalSeconds = static_cast<long long>(std::floor(value * 86400.0 + 0.5));
  at.hour = static_cast<int>(seconds / 3600);
  at.minute = static_cast<int>(seconds / 60 % 60);
  at.second = static_cast<int>(seconds % 60);
  return at;
}

// An "m" part means minutes when it follows an hour or precedes a second,
// else the month.
bool MeansMinutes(const std::vector<Token>& tokens, std::size_t i) {
  // Looks back only to the nearest date part. An hour there means minutes; anything else stops the
  // backward search. Literal tokens in between are skipped, so "h:mm" gives minutes.
  for (std::size_t j = i; j-- > 0;) {
    if (tokens[j].kind != Token::DatePart) continue;
    if (tokens[j].text[0] == 'h' || tokens[j].text == "[h]") return true;
    break;
  }
  // Forward, only the next date part decides: "mm:ss" gives minutes, while "mm/dd" gives the
  // month. An "m" with no date part on either side is the month.
  for (std::size_t j = i + 1; j < tokens.size(); ++j)
    if (tokens[j].kind == Token::DatePart) return tokens[j].text[0] == 's' || tokens[j].text == "[s]";
  return false;
}

// Appends what the date part tokens[i] ("yyyy", "mmm", "hh", "[h]"...) shows.
void AppendDatePart(std::string& out, const std::vector<Token>& tokens, std::size_t i, const DateTime& at,
                    bool twelveHour) {
  const std::string& part = tokens[i].text;
  const std::size_t n = part.size();
  const CivilDate& date = at.date;
  switch (part[0]) {
    // One or two y letters show the last two digits of the year, padded; three or more show the
    // full year.
    case 'y': out += n <= 2 ? Padded(date.year % 100, 2) : std::to_string(date.year); break;
    case 'd':
      if (n == 1) out += std::to_string(date.day);
      else if (n == 2) out += Padded(date.day, 2);
      else if (n == 3) out += std::string(kWeekdays[at.weekday]).substr(0, 3);
      else out += kWeekdays[at.weekday];
      break;
    case 'h': {
      // In 12-hour form, hours 0 and 12 both show as 12, and 13 shows as 1.
      int shown = twelveHour ? (at.hour % 12 == 0 ? 12 : at.hour % 12) : at.hour;
      out += n == 1 ? std::to_string(shown) : Padded(shown, 2);
      break;
    }
    case 's': out += n == 1 ? std::to_string(at.second) : Padded(at.second, 2); break;
    case '[':
      // Elapsed parts do not wrap. "[m]" shows every minute since day 0, so 1:30 on day 0 shows
      // 90.
      if (part == "[h]") out += std::to_string(at.totalSeconds / 3600);
      else if (part == "[m]") out += std::to_string(at.totalSeconds / 60);
      else out += std::to_string(at.totalSeconds);
      break;
    case 'm':
      // A minutes "m" ignores run length beyond two, so "mmm" after an hour shows padded minutes.
      if (MeansMinutes(tokens, i)) out += n == 1 ? std::to_string(at.minute) : Padded(at.minute, 2);
      else if (n == 1) out += std::to_string(date.month);
      else if (n == 2) out += Padded(date.month, 2);
      else if (n == 3) out += std::string(kMonths[date.month - 1]).substr(0, 3);
      else if (n == 5) out += kMonths[date.month - 1][0];
      else out += kMonths[date.month - 1];
      break;
    default: break;
  }
}

std::string FormatDate(double value, const std::vector<Token>& tokens, bool date1904) {
  // Serials below 0 or above 2958465.99999 are not shown as dates; they fall back to General.
  if (value < 0 || value > 2958465.99999) return FormatGeneral(value);
  const DateTime at = DateTimeOf(value, date1904);
  bool twelveHour = false;
  // Any AM/PM token in the section switches every hour part to 12-hour form.
  for (const Token& token : tokens)
    if (token.kind == Token::AmPm) twelveHour = true;

  std::string out;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (token.kind == Token::AmPm) {
      bool pm = at.hour >= 12;
      out += token.text == "A/P" ? (pm ? "P" : "A") : (pm ? "PM" : "AM");
    } else if (token.kind == Token::DatePart) {
      AppendDatePart(out, tokens, i, at, twelveHour);
    } else if (token.kind == Token::Point && i + 1 < tokens.size() && tokens[i + 1].kind == Token::Digit) {
      out += ".";
      while (i + 1 < tokens.size() && tokens[i + 1].kind == Token::Digit) {
        out += '0';
        ++i;
      }
    } else {
      // Remaining tokens show their text: literals, and a lone digit, comma or percent sign shows
      // its own character. General's text is empty.
      out += token.text;
    }
  }
  return out;
}

// ---- digit patterns -----------------------------------------------------

std::string GroupThousands(const std::string& digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A comma goes before each digit that has a multiple of three digits after it, so "1234567"
    // becomes "1,234,567".
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Where a digit pattern's parts are and what its placeholders ask for. An
// index that is absent is the number of tokens (lastDigit is then 0).
struct PatternLayout {
  std::size_t firstDigit = 0, lastDigit = 0, point = 0, exponent = 0;
  bool grouping = false;  // a comma between digits: thousands separators
  int scale = 0;          // commas after the integer digits: each divides by 1000
  int percents = 0;       // each multiplies by 100
  std::vector<char> integerSlots, fractionSlots, exponentSlots;  // '0', '#' or '?'
  bool scientific = false;
  // "##0.0E+0": the exponent is a multiple of the integer slots.
  bool Engineering() const { return integerSlots.size() > 1 && integerSlots[0] == '#'; }
};

PatternLayout LayoutOf(const std::vector<Token>& tokens) {
  PatternLayout layout;
  // Absent positions are tokens.size(), so a test such as i > layout.point stays false for every
  // token when there is no point.
  layout.firstDigit = layout.point = layout.exponent = tokens.size();
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::Digit) {
      if (layout.firstDigit == tokens.size()) layout.firstDigit = i;
      layout.lastDigit = i;
    } else if (t.kind == Token::Point && layout.point == tokens.size() && layout.exponent == tokens.size()) {
      layout.point = i;
    } else if (t.kind == Token::Exponent && layout.exponent == tokens.size()) {
      layout.exponent = i;
    }
  }
  layout.scientific = layout.exponent < tokens.size();
  const std::size_t mantissaEnd = std::min(layout.exponent, tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.kind == Token::Percent) ++layout.percents;
    if (t.kind == Token::Comma && i < mantissaEnd) {
      // A comma is grouping when a digit precedes it and another follows it before the point, as
      // in "#,##0". A comma with digits only before it divides by 1000. "#,##0," gives grouping
      // and scale 1, and "0.0,," gives scale 2. A comma before any digit changes neither.
      bool digitBefore = i > layout.firstDigit && layout.firstDigit < tokens.size();
      bool digitAfter = false;
      for (std::size_t j = i + 1; j < std::min(layout.point, mantissaEnd); ++j)
        if (tokens[j].kind == Token::Digit) digitAfter = true;
      if (digitBefore && digitAfter) layout.grouping = true;
      else if (digitBefore) ++layout.scale;
    }
    if (t.kind != Token::Digit) continue;
    // Slots are classed by position: after the exponent, after the point, or else integer. With no
    // point or exponent, every digit is an integer slot.
    if (i > layout.exponent) layout.exponentSlots.push_back(t.text[0]);
    else if (i > layout.point) layout.fractionSlots.push_back(t.text[0]);
    else layout.integerSlots.push_back(t.text[0]);
  }
  return layout;
}

// The digits the pattern shows of the value's magnitude, scaled by its
// percent signs and commas; a scientific pattern shows them divided by ten
// to `exponentValue`.
Digits PatternDigits(double value, const PatternLayout& layout, int& exponentValue) {
  // 0.125 under "0.0%" becomes 12.5, and 1234567 under "#,##0," becomes 1234.567.
  double magnitude = std::fabs(value) * std::pow(100.0, layout.percents) / std::pow(1000.0, layout.scale);
  const std::vector<char>& integerSlots = layout.integerSlots;
  const int decimals = static_cast<int>(layout.fractionSlots.size());
  exponentValue = 0;
  // Picks the exponent that leaves as many integer digits as there are integer slots. Under
  // "0.00E+00", 12345 gets exponent 4 and 1.2345; under "00.0E+0" it gets 3 and 12.345. Zero keeps
  // exponent 0.
  if (layout.scientific && magnitude != 0) {
    int integerDigits = std::max<int>(1, static_cast<int>(integerSlots.size()));
    exponentValue = static_cast<int>(std::floor(std::log10(magnitude)));
    if (layout.Engineering()) {
      // The exponent is rounded down to a multiple of the slot count; the double modulo keeps the
      // remainder non-negative. With 3 slots, 12345 (exponent 4) gets 3 and 12.345, and 0.0123
      // (exponent -2) gets -3 and 12.3.
      exponentValue -= ((exponentValue % integerDigits) + integerDigits) % integerDigits;
    } else {
      exponentValue -= integerDigits - 1;
    }
    magnitude /= std::pow(10.0, exponentValue);
  }
  Digits digits = RoundToDecimals(magnitude, decimals);
  // Rounding can add an integer digit, as when 9.996 under "0.00E+00" becomes 10.00. The exponent
  // then goes up one and the mantissa is rounded again from 0.9996, giving 1.00E+01. Engineering
  // patterns skip this step.
  if (layout.scientific && digits.integer.size() > std::max<std::size_t>(1, integerSlots.size()) &&
      !layout.Engineering()) {
    ++exponentValue;  // 9.99 rounded up to 10.0
    digits = RoundToDecimals(magnitude / 10.0, decimals);
  }
  return digits;
}

// Integer part: right-aligned into the slots; surplus digits go first. A
// '0' slot left over shows 0, a '?' a space, a '#' nothing.
std::string IntegerText(const std::string& digits, const std::vector<char>& slots, bool grouping) {
  // A zero integer part counts as no digits, so '#' slots show nothing: 0.5 under "#.00" gives
  // ".50", and under "0.00" gives "0.50".
  std::string integer = digits == "0" ? "" : digits;
  std::string padded;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    std::size_t fromRight = slots.size() - 1 - k;
    // Slots covered by a digit are skipped; only the leftmost uncovered slots add padding. 5 under
    // "000" gives "005", and 12345 under "00" gives all of "12345".
    if (fromRight < integer.size()) continue;
    char slot = slots[k];
    padded += slot == '0' ? '0' : (slot == '?' ? ' ' : '\0');
  }
  // '\0' marks a '#' slot that shows nothing, and it is removed here.
  padded.erase(std::remove(padded.begin(), padded.end(), '\0'), padded.end());
  std::string text = padded + integer;
  // Grouping starts after any '?' spaces, so padding zeros are grouped with the digits: 5 under
  // "0,000" gives "0,005".
  if (grouping) {
    std::size_t firstDigitPos = text.find_first_not_of(' ');
    if (firstDigitPos != std::string::npos)
      text = text.substr(0, firstDigitPos) + GroupThousands(text.substr(firstDigitPos));
  }
  return text;
}

// Fraction part: trailing zeros dropped for '#', blanked for '?'.
std::string FractionText(std::string fraction, const std::vector<char>& slots) {
  for (std::size_t k = fraction.size(); k-- > 0;) {
    // Works from the right and stops at the first non-zero digit or '0' slot. 1.5 under "0.0#" has
    // fraction "50"; its '#'-slot zero is dropped, giving "5". Under "0.0?" the fraction becomes
    // "5 ".
    if (fraction[k] != '0' || slots[k] == '0') break;
    fraction[k] = slots[k] == '?' ? ' ' : '\0';
  }
  fraction.erase(std::remove(fraction.begin(), fraction.end(), '\0'), fraction.end());
  return fraction;
}

// The exponent after the E, with as many digits as its '0' slots ask for;
// `sign` is the pattern's: "+" shows a plus sign, "-" only a minus.
std::string ExponentText(int exponentValue, const std::vector<char>& slots, const std::string& sign) {
  std::string number = std::to_string(std::abs(exponentValue));
  std::size_t minimum = 0;
  for (char slot : slots)
    if (slot == '0') ++minimum;
  // The '0' slots set the minimum width: 3 with slots "00" gives "03". '#' slots add no zeros.
  if (number.size() < minimum) number.insert(0, minimum - number.size(), '0');
  // A negative exponent always shows '-'. A positive one shows '+' only for "E+", so 3 under "E-0"
  // gives "3".
  return std::string(exponentValue < 0 ? "-" : (sign == "+" ? "+" : "")) + number;
}

std::string FormatPattern(double value, const std::vector<Token>& tokens, bool negativeSign) {
  const PatternLayout layout = LayoutOf(tokens);
  if (layout.firstDigit == tokens.size()) {
    // No digits at all: the section is only literal text.
    std::string out;
    // Percent signs show as text, but the value itself is not shown, so the code "N/A" in quotes
    // gives N/A for any number.
    for (const Token& t : tokens)
      if (t.kind == Token::Literal || t.kind == Token::Percent) out += t.text;
    return out;
  }
  int exponentValue = 0;
  const Digits digits = PatternDigits(value, layout, exponentValue);
  const std::string integerText = IntegerText(digits.integer, layout.integerSlots, layout.grouping);
  const std::string fraction = FractionText(digits.fraction, layout.fractionSlots);
  std::string exponentText;
  if (layout.scientific) exponentText = ExponentText(exponentValue, layout.exponentSlots, tokens[layout.exponent].text);

  std::string out;
  // The minus leads the whole text, before any literal. It is left out when a negative section was
  // chosen, since that section's literals show the sign, and when the value rounds to zero.
  if (negativeSign && value < 0 && !AllZero(digits)) out += '-';
  bool integerDone = false, fractionDone = false, exponentDone = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    switch (t.kind) {
      // Each part's text is written at its first digit token, and the part's later digit tokens
      // add nothing. Literals standing between digits of one part therefore come after that part's
      // whole text.
      case Token::Digit:
        if (i > layout.exponent) {
          if (!exponentDone) out += exponentText;
          exponentDone = true;
        } else if (i > layout.point) {
          if (!fractionDone) out += fraction;
          fractionDone = true;
        } else {
          if (!integerDone) out += integerText;
          integerDone = true;
        }
        break;
      case Token::Point:
        // Only the layout's point shows '.'; any other point token shows nothing.
        if (i == layout.point) out += '.';
        break;
      case Token::Exponent: out += 'E'; break;
      case Token::Comma: {
        // Commas right after the last digit scale the number; they show nothing.
        const std::size_t lastDigit = layout.lastDigit;
        bool scaling = i > lastDigit;
        for (std::size_t j = lastDigit + 1; scaling && j < i; ++j) scaling = tokens[j].kind == Token::Comma;
        // A comma before the first digit shows as text. A comma inside the digits shows nothing,
        // since GroupThousands places separators. A comma after the last digit shows as text when
        // a non-comma token stands between them.
        if (i < layout.firstDigit || (i > lastDigit && !scaling)) out += ',';
        break;
      }
      case Token::Literal:
      case Token::Percent: out += t.text; break;
      default: break;
    }
  }
  return out;
}

}  // namespace

std::string FormatGeneral(double value) {
  if (std::isnan(value)) return "#NUM!";
  if (std::isinf(value)) return "#NUM!";
  if (value == 0) return "0";
  const double magnitude = std::fabs(value);
  std::string out = value < 0 ? "-" : "";
  // 123456789012 gives exponent 11 and mantissa 1.23457, shown as "1.23457E+11".
  if (magnitude >= 1e11 || magnitude < 1e-9) {
    int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    Digits mantissa = RoundToDecimals(magnitude / std::pow(10.0, exponent), 5);
    // 9.999999e11 has mantissa 9.999999, which rounds to 10.00000; the exponent becomes 12 and the
    // text "1E+12".
    if (mantissa.integer.size() > 1) {  // rounded up to 10
      ++exponent;
      mantissa = RoundToDecimals(magnitude / std::pow(10.0, exponent), 5);
    }
    std::string fraction = mantissa.fraction;
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    out += mantissa.integer;
    if (!fraction.empty()) out += "." + fraction;
    std::string power = std::to_string(std::abs(exponent));
    if (power.size() < 2) power.insert(0, "0");
    out += std::string("E") + (exponent < 0 ? "-" : "+") + power;
    return out;
  }
  // Up to 11 characters, as in a standard-width column.
  int integerDigits = magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 1;
  // Integer and fraction digits together come to at most 10, leaving one character for the point.
  // 1/3 gets 9 decimals, "0.333333333"; 12345.678901234 gets 5, "12345.67890", trimmed to
  // "12345.6789". A magnitude below 1 counts as one integer digit.
  Digits digits = RoundToDecimals(magnitude, std::max(0, 10 - integerDigits));
  std::string fraction = digits.fraction;
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (digits.integer == "0" && fraction.empty()) return "0";
  out += digits.integer;
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

std::string FormatNumber(double value, std::string_view formatCode, bool date1904) {
  if (std::isnan(value) || std::isinf(value)) return "#NUM!";
  std::vector<std::string_view> sections = SplitSections(formatCode);
  // Sections are chosen by sign. Under the code 0.00;(0.00);"-", -5 shows as "(5.00)" with no
  // minus of its own, and 0 shows as "-". An empty second section leaves negatives on the first
  // section, with a minus. A fourth section is never used for a number.
  std::string_view section = sections[0];
  bool negativeSign = true;
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    section = sections[1];
    negativeSign = false;
  } else if (value == 0 && sections.size() >= 3) {
    section = sections[2];
  }
  std::vector<Token> tokens = Tokenize(section);
  bool hasGeneral = false, isDate = false;
  for (const Token& t : tokens) {
    if (t.kind == Token::General) hasGeneral = true;
    if (t.kind == Token::DatePart) isDate = true;
  }
  // An empty chosen section shows nothing when the code has several sections, so "0;-0;" hides
  // zero. A lone empty code, or one of only colours or conditions, shows General.
  if (tokens.empty()) return sections.size() > 1 ? std::string() : FormatGeneral(value);
  // Date parts are checked first, so a section mixing date parts and General is formatted as a
  // date.
  if (isDate) return FormatDate(value, tokens, date1904);
  if (hasGeneral) {
    std::string out;
    for (const Token& t : tokens) {
      // Only General and literal tokens show here. Under a negative section the magnitude is used,
      // so the section's own text carries the sign.
      if (t.kind == Token::General) out += FormatGeneral(negativeSign ? value : std::fabs(value));
      else if (t.kind == Token::Literal) out += t.text;
    }
    return out;
  }
  bool onlyText = true;
  for (const Token& t : tokens)
    if (t.kind != Token::Literal && t.kind != Token::Text) onlyText = false;
  // A section of literals alone, with no '@', still goes to FormatPattern below, which shows just
  // its text.
  if (onlyText) {
    bool hasAt = false;
    for (const Token& t : tokens)
      if (t.kind == Token::Text) hasAt = true;
    if (hasAt) return FormatGeneral(value);  // "@" shows a number as General
  }
  // A digit directly followed by a "/" literal token, with a token after it, marks a fraction such
  // as "# ?/?".
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (tokens[i].kind == Token::Digit && tokens[i + 1].kind == Token::Literal && tokens[i + 1].text == "/")
      return FormatGeneral(value);  // fractions are shown as General
  }
  return FormatPattern(value, tokens, negativeSign);
}

}  // namespace qy::workbook
