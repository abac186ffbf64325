// The text a number shows under the number formats templates use.
#include <gtest/gtest.h>

#include <cmath>

#include "workbook/text/number_format.h"

namespace qy::workbook {
namespace {

// One expectation for FormatNumber: the value, the format code and the exact text it must give.
struct FormatCase {
  double value;
  const char* code;
  const char* shown;
};

// Traced examples from the table. Under "0", 2.5 gives "3" and -2.5 gives "-3", so halves go away
// from zero; -0.4 gives "0" with no sign. "0%" multiplies by 100, so 0.125 becomes 12.5 and then
// "13%". In "#,##0," the trailing comma divides by 1000, so 1500000 becomes "1,500". "##0.0E+0"
// keeps the exponent a multiple of 3, giving "12.3E+3". Serial 60 shows 1900-02-29, the day the
// 1900 system counts.
const FormatCase kCases[] = {
    {1, "General", "1"},
    {0, "General", "0"},
    {-12.5, "General", "-12.5"},
    {0.1 + 0.2, "General", "0.3"},
    {1.0 / 3, "General", "0.333333333"},
    {123456789.123, "General", "123456789.1"},
    {12345678901, "General", "12345678901"},
    {123456789012, "General", "1.23457E+11"},
    {0.0000000001234, "General", "1.234E-10"},
    {45292, "0", "45292"},
    {2.5, "0", "3"},
    {-2.5, "0", "-3"},
    {-0.4, "0", "0"},
    {1, "0", "1"},
    {2.675, "0.00", "2.68"},
    {1.0005, "0.000", "1.001"},
    {3, "0.000", "3.000"},
    {-0.0004, "0.000", "0.000"},
    {1234567.891, "#,##0.00", "1,234,567.89"},
    {999.999, "#,##0.00", "1,000.00"},
    {-1234.5, "#,##0.00", "-1,234.50"},
    {12, "#,##0", "12"},
    {0.5, "#.##", ".5"},
    {0.125, "0%", "13%"},
    {0.125, "0.00%", "12.50%"},
    {12345, "0.00E+00", "1.23E+04"},
    {0.000123, "0.00E+00", "1.23E-04"},
    {9.96, "0.0E+0", "1.0E+1"},
    {1234.5678, "0.0E-0", "1.2E3"},
    {12345, "##0.0E+0", "12.3E+3"},
    {0.000123, "##0.0E+0", "123.0E-6"},
    {0.5, "??0.0??", "  0.5  "},
    {1, "\"第\"0\"页\"", "第1页"},
    {1, "\\第0\\页", "第1页"},
    {5, "0 \"kg\"", "5 kg"},
    {-5, "0;(0)", "(5)"},
    {0, "0;(0);\"zero\"", "zero"},
    {1234, "#,##0 ;[Red](#,##0)", "1,234 "},
    {-1234, "#,##0 ;[Red](#,##0)", "(1,234)"},
    {1500000, "#,##0,", "1,500"},
    {7, "000", "007"},
    {3.5, "# ?/?", "3.5"},
    {12, "@", "12"},
    {45292, "yyyy-mm-dd", "2024-01-01"},
    {45292, "yyyy\\-mm\\-dd", "2024-01-01"},
    {45292.75, "yyyy/m/d h:mm", "2024/1/1 18:00"},
    {45292.5, "h:mm AM/PM", "12:00 PM"},
    {0.5208333333, "hh:mm:ss", "12:30:00"},
    {1.25, "[h]:mm", "30:00"},
    {1.25, "[mm]:ss", "1800:00"},
    {0.5208333333, "mm:ss", "30:00"},
    {45292.0001, "h:mm A/P", "12:00 A"},
    {45292.75, "ddd h AM/PM", "Mon 6 PM"},
    {45292.75, "mmmmm d", "J 1"},
    {60, "yyyy-mm-dd", "1900-02-29"},
    {61, "yyyy-mm-dd", "1900-03-01"},
    {1, "d-mmm-yy", "1-Jan-00"},
    {45292, "dddd", "Monday"},
    {45292, "yyyy\"年\"m\"月\"d\"日\"", "2024年1月1日"},
    {45292, "[$-804]yyyy-mm-dd", "2024-01-01"},
};

// Each case fails on its own, and the message names the value and the code.
TEST(NumberFormat, ShowsNumbersAsTheirFormatSays) {
  for (const FormatCase& c : kCases) EXPECT_EQ(FormatNumber(c.value, c.code), c.shown) << c.value << " " << c.code;
}

// Under the 1904 system, serial 0 is 1904-01-01. 2024-01-01 is 43830, which is 1462 less than its
// 1900-system serial 45292.
TEST(NumberFormat, DateSystemOf1904) {
  EXPECT_EQ(FormatNumber(0, "yyyy-mm-dd", true), "1904-01-01");
  EXPECT_EQ(FormatNumber(43830, "yyyy-mm-dd", true), "2024-01-01");
}

// NaN through a format and infinity through General both give "#NUM!" and not digits.
TEST(NumberFormat, NonFiniteNumbersShowAnError) {
  EXPECT_EQ(FormatNumber(std::nan(""), "0.00"), "#NUM!");
  EXPECT_EQ(FormatGeneral(HUGE_VAL), "#NUM!");
}

}  // namespace
}  // namespace qy::workbook
