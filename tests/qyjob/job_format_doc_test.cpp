// docs/job-format.md against the layouts qyjob reads and writes (made from
// the field tables of qy/job_format.h): every table of offsets, widths, types
// and names, the block sizes in the headings, the host's paths and the column
// codes. A field moved, widened or renamed on one side only fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qyjob/job_layout.h"
#include "selpost/column_codes.h"

namespace qy::jobtool {
namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

const char kTimes[] = " \xC3\x97 ";  // " × "
const char kDash[] = "\xE2\x80\x94";  // "—"

// Only spaces are stripped, not tabs; a string of spaces alone gives an empty string.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The outer pipes are dropped once, so "| a | | b |" gives {"a", "", "b"}. That empty middle cell
// is what GroupRows and the record-table loop treat as a group separator.
Row Cells(const std::string& line) {
  Row cells;
  std::string inner = Trim(line);
  if (!inner.empty() && inner.front() == '|') inner.erase(0, 1);
  if (!inner.empty() && inner.back() == '|') inner.pop_back();
  std::stringstream split(inner);
  for (std::string cell; std::getline(split, cell, '|');) cells.push_back(Trim(cell));
  return cells;
}

// The document as sections (by "## " heading), each with its tables: a table
// is its header row and its data rows.
struct Table {
  Row header;
  Rows rows;
};
struct Section {
  std::string heading;
  std::vector<Table> tables;
};

// The first '|' line after any other line becomes a table's header. Later '|' lines holding "---"
// are dropped as separator rows, and the rest become data rows. A non-table line or a "## "
// heading ends the table, and '|' lines before the first heading are ignored.
std::vector<Section> ReadSections(const std::string& path) {
  std::ifstream in(path);
  std::vector<Section> sections;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 is a prefix test.
    if (line.rfind("## ", 0) == 0) {
      sections.push_back({line.substr(3), {}});
      inTable = false;
      continue;
    }
    const bool tableLine = line.rfind("|", 0) == 0;
    if (!tableLine || sections.empty()) {
      inTable = false;
      continue;
    }
    if (!inTable) {
      sections.back().tables.push_back({Cells(line), {}});
      inTable = true;
    } else if (line.find("---") == std::string::npos) {
      sections.back().tables.back().rows.push_back(Cells(line));
    }
  }
  return sections;
}

class JobFormatDoc : public ::testing::Test {
 protected:
  // The document is parsed once per suite into the static sections_, which every test then reads.
  static void SetUpTestSuite() { sections_ = ReadSections(std::string(QY_DOCS_DIR) + "/job-format.md"); }

  // The section whose heading starts with `start`; fails the test without it.
  static const Section& SectionNamed(const std::string& start) {
    for (const Section& s : sections_)
      if (s.heading.rfind(start, 0) == 0) return s;
    // After the failure is recorded, an empty static Section is returned so the caller can go on.
    // Its empty table list then trips the caller's ASSERT on the table count.
    ADD_FAILURE() << "docs/job-format.md has no section '" << start << "'";
    static const Section none;
    return none;
  }

  static std::vector<Section> sections_;
};
std::vector<Section> JobFormatDoc::sections_;

// A table's rows; a table that repeats its columns side by side (separated by
// an empty column) gives one row per filled group.
Rows GroupRows(const Table& table) {
  // The first group is open from the start, and each empty header cell opens a new one: header {a,
  // b, "", a, b} gives groups {0,1} and {3,4}.
  std::vector<std::vector<std::size_t>> groups(1);
  for (std::size_t c = 0; c < table.header.size(); ++c) {
    if (table.header[c].empty())
      groups.emplace_back();
    else
      groups.back().push_back(c);
  }
  Rows rows;
  for (const Row& row : table.rows)
    for (const auto& group : groups) {
      Row part;
      bool filled = false;
      for (std::size_t c : group) {
        // Short rows are padded with empty cells, and a group left wholly empty yields no row.
        part.push_back(c < row.size() ? row[c] : "");
        filled = filled || !part.back().empty();
      }
      if (filled) rows.push_back(part);
    }
  // Rows are sorted by the numeric value of their first cell (the offset), the same order
  // NamedRecordRows uses, so the two sides compare row by row. stoul throws on a first cell that
  // is not a number.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return std::stoul(a[0]) < std::stoul(b[0]); });
  return rows;
}

std::string TypeName(FieldType type) {
  switch (type) {
    case FieldType::Text: return "text";
    case FieldType::Int32: return "int32";
    case FieldType::Flag: return "flag";
    case FieldType::Double: return "double";
  }
  // Reached only for a value outside the four enumerators.
  return "?";
}

// The bytes no field covers, as (unused) rows.
void AddUnused(std::size_t size, const std::vector<std::pair<std::size_t, std::size_t>>& used, Rows& rows) {
  // Fields are clipped to the block size. With size 10 and fields (0,4) and (6,2), bytes 4–5 and
  // 8–9 stay uncovered and give rows {4, 2, —, (unused)} and {8, 2, —, (unused)}.
  std::vector<bool> covered(size, false);
  for (auto [offset, width] : used)
    for (std::size_t i = offset; i < offset + width && i < size; ++i) covered[i] = true;
  for (std::size_t i = 0; i < size;) {
    if (covered[i]) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < size && !covered[end]) ++end;
    rows.push_back({std::to_string(i), std::to_string(end - i), kDash, "(unused)"});
    i = end;
  }
}

// A run of equal-width spans one after the other: "N × W"; else "?".
std::string RunWidth(std::vector<std::pair<std::size_t, std::size_t>> spans, bool equalWidths) {
  // Sorting by offset lets the loop require each span to start where the previous one ended. Spans
  // (10,20), (30,20) and (50,20) give "3 × 20", and a gap gives "? (not one run)". With
  // equalWidths false, (0,4) and (4,6) give the sum, "10".
  std::sort(spans.begin(), spans.end());
  std::size_t total = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].first != spans[0].first + total) return "? (not one run)";
    if (equalWidths && spans[i].second != spans[0].second) return "? (widths differ)";
    total += spans[i].second;
  }
  if (!equalWidths) return std::to_string(total);
  return std::to_string(spans.size()) + kTimes + std::to_string(spans[0].second);
}

// The header table as the layout has it: its fields, the cells as two rows
// (texts, places), the bytes between as (unused).
Rows HeaderRows(const JobLayout& layout) {
  Rows rows;
  std::vector<std::pair<std::size_t, std::size_t>> used, texts, places;
  for (const JobField& f : layout.headerFields) {
    rows.push_back({std::to_string(f.offset), std::to_string(f.width), TypeName(f.type), "`" + f.name + "`"});
    used.push_back({f.offset, f.width});
  }
  std::size_t placeWidth = 0;
  // A cell's place runs from its first part's offset to the end of its last part. Each place is
  // pushed with its own width, so parts of 4 bytes each at 100, 104 and 108 give (100, 12).
  for (const HeaderCellFields& cell : layout.cells) {
    texts.push_back({cell.text.offset, cell.text.width});
    const JobField& first = cell.parts.front();
    const JobField& last = cell.parts.back();
    placeWidth = last.offset + last.width - first.offset;
    places.push_back({first.offset, placeWidth});
  }
  // Text widths that differ fall back to the summed width. Places must always have one width, so
  // RunWidth is called with true for them.
  bool equalTexts = true;
  for (const auto& t : texts) equalTexts = equalTexts && t.second == texts[0].second;
  // Each summary row sits at the lowest offset of its spans.
  rows.push_back({std::to_string(std::min_element(texts.begin(), texts.end())->first), RunWidth(texts, equalTexts),
                  "text", "header cell texts"});
  // The type column counts the parts of the first cell, e.g. three parts give "3 × int32".
  rows.push_back({std::to_string(std::min_element(places.begin(), places.end())->first), RunWidth(places, true),
                  std::to_string(layout.cells.front().parts.size()) + kTimes + "int32", "header cell places"});
  used.insert(used.end(), texts.begin(), texts.end());
  used.insert(used.end(), places.begin(), places.end());
  // Header bytes not covered by any field, text or place become (unused) rows.
  AddUnused(layout.headerSize, used, rows);
  // Rows are sorted by numeric offset, as GroupRows sorts the document side.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return std::stoul(a[0]) < std::stoul(b[0]); });
  return rows;
}

// The selpost record table: offset, width, type, field.
Rows NamedRecordRows(const JobLayout& layout) {
  Rows rows;
  std::vector<std::pair<std::size_t, std::size_t>> used;
  for (const JobField& f : layout.recordFields) {
    rows.push_back({std::to_string(f.offset), std::to_string(f.width), TypeName(f.type), "`" + f.name + "`"});
    used.push_back({f.offset, f.width});
  }
  AddUnused(layout.recordSize, used, rows);
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return std::stoul(a[0]) < std::stoul(b[0]); });
  return rows;
}

// A paged record table: code, offset, width; a code without a field (the
// blank column) has dashes.
Rows CodeRecordRows(const JobLayout& layout) {
  Rows rows;
  std::vector<std::pair<std::size_t, std::size_t>> used;
  for (const JobField& f : layout.recordFields) {
    rows.push_back({"`" + f.name + "`", std::to_string(f.offset), std::to_string(f.width)});
    used.push_back({f.offset, f.width});
  }
  for (char code : layout.columnCodes)
    if (!FindField(layout.recordFields, std::string(1, code)))
      rows.push_back({"`" + std::string(1, code) + "`", kDash, kDash});
  Rows unused;
  AddUnused(layout.recordSize, used, unused);
  for (const Row& u : unused) rows.push_back({"(unused)", u[0], u[1]});
  return rows;
}

// The doc's code tables list codes first; sort both sides alike.
Rows ByFirstColumn(Rows rows) {
  // The whole rows are sorted as strings, so backticked codes and "(unused)" rows fall in the same
  // order on both sides whatever order they were built in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The last '(' and the last " bytes)" are used, so a heading ending "(120 bytes)" gives "120". A
// heading lacking either, or with them out of order, gives "".
std::string SizeInHeading(const std::string& heading) {
  const auto open = heading.rfind('(');
  const auto bytes = heading.rfind(" bytes)");
  if (open == std::string::npos || bytes == std::string::npos || bytes < open) return "";
  return heading.substr(open + 1, bytes - open - 1);
}

const JobLayout& Layout(const char* program) {
  const JobLayout* layout = LayoutOf(program);
  // An unknown program is reported by its name.
  EXPECT_NE(layout, nullptr) << program;
  return *layout;
}

TEST_F(JobFormatDoc, HostPathsAreTheProgramsOwn) {
  const Section& where = SectionNamed("Where the job file is");
  ASSERT_FALSE(where.tables.empty());
  std::map<std::string, Row> byProgram;
  // Rows are keyed by their first cell, which keeps its backticks, so the lookups below wrap
  // program names in them. Since repeated keys collapse, a count of 3 means three distinct
  // programs.
  for (const Row& row : where.tables[0].rows) byProgram[row.at(0)] = row;
  ASSERT_EQ(byProgram.size(), 3u);
  for (const char* program : {"multitab", "monotab", "selpost"}) {
    const Row& row = byProgram["`" + std::string(program) + "`"];
    ASSERT_EQ(row.size(), 3u) << program;
    EXPECT_EQ(row[1], "`" + Layout(program).hostJobPath + "`") << program;
  }
  // The selpost row's third column must mention the picture path named by QY_SELPOST_PICTURE_PATH.
  EXPECT_NE(byProgram["`selpost`"][2].find("`" + std::string(QY_SELPOST_PICTURE_PATH) + "`"), std::string::npos);
}

TEST_F(JobFormatDoc, PagedHeaderTableIsTheLayout) {
  const Section& section = SectionNamed("multitab and monotab: the header");
  // Both paged programs are checked against the one table and multitab's header size, so each
  // program's HeaderRows must produce the same rows.
  EXPECT_EQ(SizeInHeading(section.heading), std::to_string(Layout("multitab").headerSize));
  ASSERT_EQ(section.tables.size(), 1u);
  for (const char* program : {"multitab", "monotab"}) {
    Rows doc;
    // Only the first four columns are compared, so any further document columns are free text;
    // each row needs at least four cells.
    for (const Row& row : section.tables[0].rows) doc.push_back(Row(row.begin(), row.begin() + 4));
    EXPECT_EQ(doc, HeaderRows(Layout(program))) << program;
  }
}

TEST_F(JobFormatDoc, PagedRecordTablesAreTheLayouts) {
  for (const char* program : {"multitab", "monotab"}) {
    const Section& section = SectionNamed(std::string(program) + ": the record");
    EXPECT_EQ(SizeInHeading(section.heading), std::to_string(Layout(program).recordSize)) << program;
    ASSERT_EQ(section.tables.size(), 1u) << program;
    Rows doc;
    for (const Row& row : section.tables[0].rows) {
      // Groups of code, offset, width, separated by an empty column.
      for (std::size_t c = 0; c + 2 < row.size(); c += 4)
        if (!row[c].empty()) doc.push_back({row[c], row[c + 1], row[c + 2]});
    }
    EXPECT_EQ(ByFirstColumn(doc), ByFirstColumn(CodeRecordRows(Layout(program)))) << program;
  }
}

TEST_F(JobFormatDoc, SelpostHeaderTablesAreTheLayout) {
  const JobLayout& layout = Layout("selpost");
  const Section& section = SectionNamed("selpost: the header");
  EXPECT_EQ(SizeInHeading(section.heading), std::to_string(layout.headerSize));
  ASSERT_EQ(section.tables.size(), 2u);
  Rows doc;
  for (const Row& row : section.tables[0].rows) doc.push_back(Row(row.begin(), row.begin() + 4));
  EXPECT_EQ(doc, HeaderRows(layout));

  Rows cells, want;
  for (const Row& row : section.tables[1].rows) cells.push_back(row);
  // The second table has one row per header cell, numbered from 1: place offset (its first
  // part's), text offset and text width.
  for (std::size_t i = 0; i < layout.cells.size(); ++i) {
    const HeaderCellFields& cell = layout.cells[i];
    want.push_back({std::to_string(i + 1), std::to_string(cell.parts.front().offset), std::to_string(cell.text.offset),
                    std::to_string(cell.text.width)});
  }
  EXPECT_EQ(cells, want);
  // The place's parts as the document names them.
  std::vector<std::string> parts;
  for (const JobField& part : layout.cells.front().parts) parts.push_back(part.name);
  // The column heading and the layout's part names must list the parts in the same order.
  EXPECT_EQ(section.tables[1].header.at(1), "place (enabled, row, column)");
  EXPECT_EQ(parts, (std::vector<std::string>{"enabled", "row", "column"}));
}

TEST_F(JobFormatDoc, SelpostRecordTableIsTheLayout) {
  const JobLayout& layout = Layout("selpost");
  const Section& section = SectionNamed("selpost: the record");
  EXPECT_EQ(SizeInHeading(section.heading), std::to_string(layout.recordSize));
  ASSERT_EQ(section.tables.size(), 1u);
  EXPECT_EQ(GroupRows(section.tables[0]), NamedRecordRows(layout));
}

TEST_F(JobFormatDoc, SelpostColumnCodesAreTheProgramsOwn) {
  const Section& section = SectionNamed("selpost: column codes");
  ASSERT_EQ(section.tables.size(), 1u);
  std::multiset<char> doc;
  for (const Row& row : section.tables[0].rows) {
    const std::string& codes = row.at(0);
    // Each code is written as backtick, character, backtick, and the search resumes past the
    // closing backtick, so "`a`, `b`" yields a and b. The multiset keeps duplicates, so a code
    // listed twice fails.
    for (std::size_t at = codes.find('`'); at != std::string::npos; at = codes.find('`', at + 3)) {
      ASSERT_LT(at + 2, codes.size());
      ASSERT_EQ(codes[at + 2], '`') << codes;
      doc.insert(codes[at + 1]);
    }
  }
  const std::string& layoutCodes = Layout("selpost").columnCodes;
  EXPECT_EQ(doc, std::multiset<char>(layoutCodes.begin(), layoutCodes.end()));
  // And they are the codes selpost has a rule for, no more, no fewer.
  std::multiset<char> program;
  // Every non-zero byte is tried against IsColumnCode, so a code the program accepts but the
  // layout lacks, or the reverse, fails.
  for (int byte = 1; byte < 256; ++byte)
    if (selpost::IsColumnCode(static_cast<char>(byte))) program.insert(static_cast<char>(byte));
  EXPECT_EQ(program, std::multiset<char>(layoutCodes.begin(), layoutCodes.end()));
}

}  // namespace
}  // namespace qy::jobtool
