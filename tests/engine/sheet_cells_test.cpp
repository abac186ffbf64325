// The row store of a sheet: rows added anywhere (above, between and below the
// template's rows, in any order) come out once each in ascending order, and
// every row is found again with the cells it was given.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "workbook/cells/sheet_cells.h"

namespace qy::workbook {
namespace {

struct RowOrderCase {
  const char* name;
  std::vector<std::uint32_t> templateRows;  // read from the part, ascending
  std::vector<std::uint32_t> added;         // asked for afterwards, in this order
};

class RowOrder : public ::testing::TestWithParam<RowOrderCase> {};

TEST_P(RowOrder, RowsComeOutAscendingOnceEachAndAreFound) {
  const RowOrderCase& c = GetParam();
  SheetCells cells;
  for (std::uint32_t r : c.templateRows) SheetCells::GetOrAddCell(cells.AppendRow(r), 1, r);
  for (std::uint32_t r : c.added) SheetCells::GetOrAddCell(cells.GetOrAddRow(r), 2, r);

  std::set<std::uint32_t> expected(c.templateRows.begin(), c.templateRows.end());
  expected.insert(c.added.begin(), c.added.end());
  std::vector<std::uint32_t> seen;
  cells.ForEachRow([&](const Row& row) { seen.push_back(row.index); });
  EXPECT_EQ(seen, std::vector<std::uint32_t>(expected.begin(), expected.end()));
  EXPECT_EQ(cells.RowCount(), expected.size());

  for (std::uint32_t r : expected) {
    const Row* row = cells.FindRow(r);
    ASSERT_NE(row, nullptr) << "row " << r;
    EXPECT_EQ(row->index, r);
    // Each row's cells carry the row number as their style.
    for (const Cell& cell : row->cells) EXPECT_EQ(cell.style(), r) << "row " << r;
  }
  for (std::uint32_t missing : {0u, 3u, 999999u})
    if (!expected.count(missing)) {
      EXPECT_EQ(cells.FindRow(missing), nullptr) << "row " << missing;
    }
}

std::vector<std::uint32_t> Range(std::uint32_t first, std::uint32_t last, int step = 1) {
  std::vector<std::uint32_t> rows;
  for (std::uint32_t r = first; step > 0 ? r <= last : r >= last; r += step) rows.push_back(r);
  return rows;
}

std::vector<std::uint32_t> Joined(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowOrder,
    ::testing::Values(
        RowOrderCase{"AppendedBelowEverything", Range(1, 4), Range(5, 60)},
        RowOrderCase{"AboveTemplateRowsBelowTheTable", Range(100, 400), Range(5, 90)},
        RowOrderCase{"IntoGapsBetweenTemplateRows", Range(10, 200, 10), Range(5, 205)},
        RowOrderCase{"Descending", Range(50, 60), Range(120, 1, -1)},
        RowOrderCase{"BackAndForth", Range(20, 40, 2), Joined(Joined(Range(1, 30), Range(100, 90, -1)), {7, 55, 3})},
        RowOrderCase{"NoTemplateRows", {}, Joined(Range(30, 10, -1), Range(31, 50))},
        RowOrderCase{"OnlyTemplateRowsAskedAgain", Range(1, 20), Range(20, 1, -1)}),
    [](const ::testing::TestParamInfo<RowOrderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qy::workbook
