#include <gtest/gtest.h>

#include "automation/sheet_limits.h"
#include "common/cells.h"

namespace qy {
namespace {

struct AddressCase {
  SheetRow row;
  std::int32_t column;
  const char* address;
};

TEST(CellAddress, BothFormsAndBeyondZZ) {
  const AddressCase cases[] = {
      {5, 1, "$A$5"},   {7, 3, "$C$7"},     {5, 26, "$Z$5"},       {5, 27, "AA5"},       {7, 28, "AB7"},
      {5, 52, "AZ5"},   {5, 53, "BA5"},     {5, 702, "ZZ5"},       {5, 703, "AAA5"},     {9, 704, "AAB9"},
      {1, 16384, "XFD1"}, {1048576, 1, "$A$1048576"}, {5, 0, ""},  {5, -3, ""},
  };
  for (const AddressCase& c : cases) EXPECT_EQ(CellAddress(c.row, c.column), c.address) << c.row << "," << c.column;
}

TEST(BorderWeight, TravelsAsSigned16Bits) {
  const std::pair<std::int32_t, std::int16_t> cases[] = {
      {1, 1}, {2, 2}, {4, 4}, {-4138, -4138}, {65538, 2}, {0x7FFF, 0x7FFF}, {0x8000, -32768}, {-65536, 0},
  };
  for (auto [weight, sent] : cases) EXPECT_EQ(BorderWeight16(weight), sent) << weight;
}

TEST(SheetBounds, RowsAndColumnsOutsideTheSheet) {
  using automation::IsInsideSheet;
  EXPECT_TRUE(IsInsideSheet(1, 1));
  EXPECT_TRUE(IsInsideSheet(1048576, 16384));
  EXPECT_FALSE(IsInsideSheet(0, 1));
  EXPECT_FALSE(IsInsideSheet(1, 0));
  EXPECT_FALSE(IsInsideSheet(1048577, 1));
  EXPECT_FALSE(IsInsideSheet(1, 16385));
  EXPECT_FALSE(IsInsideSheet(-5, -5));
}

}  // namespace
}  // namespace qy
