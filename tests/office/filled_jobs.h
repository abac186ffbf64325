// The test templates, a job for each program that fits each template, and
// what a user must then see in every cell: the texts the run wrote, displayed
// under the number format of the template's column.
#pragma once

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "testkit/paged_job_writer.h"
#include "testkit/selpost_job_writer.h"

namespace qy::test {

// ---- the templates

enum class FrameKind { Material, Wide };

// Totals over all sheets of what a template holds.
struct FeatureCounts {
  int pictures, shapes, comments, mergeCells, validations, cfRules, frozenPanes, definedNames;
};

struct TemplateCase {
  std::string file;
  std::vector<std::string> sheets;
  int active;             // 0-based
  FrameKind frame;
  int offset;             // the frame starts this many rows and columns from A1
  int pagedFirstRow;      // accepted by the two-row emptiness check
  int selpostFirstRow;    // accepted by the one-row check
  FeatureCounts counts;
};

inline const std::vector<TemplateCase>& Templates() {
  static const std::vector<TemplateCase> cases = {
      // Headless LibreOffice writes no frozen panes for a workbook it converted.
      {"lo_frame_3sheets.xlsx", {"第1页", "第2页", "第3页"}, 0, FrameKind::Material, 0, 5, 5,
       {3, 3, 6, 27, 6, 6, 0, 8}},
      {"xlsxwriter_frame_5sheets_active3.xlsx", {"Page1", "Page2", "Page3", "Page4", "Page5"}, 2,
       FrameKind::Material, 0, 5, 5, {5, 5, 10, 45, 10, 10, 5, 12}},
      {"openpyxl_frame_1sheet.xlsx", {"材料表"}, 0, FrameKind::Material, 0, 5, 5, {1, 0, 2, 9, 2, 2, 1, 4}},
      {"xlsxwriter_offset_b2.xlsx", {"Offset"}, 0, FrameKind::Material, 1, 6, 6, {1, 1, 2, 9, 2, 2, 1, 4}},
      // A5 holds text: the paged programs accept row 5 (A6 is empty) and write
      // over it, selpost starts below it (its C6 leftover is written over).
      {"openpyxl_notempty_a5.xlsx", {"材料表"}, 0, FrameKind::Material, 0, 5, 6, {1, 0, 2, 9, 2, 2, 1, 4}},
      // A5 and A6 hold numbers: the paged programs accept row 6 (A7 is empty).
      {"lo_notempty_a5_a6.xlsx", {"Sheet1"}, 0, FrameKind::Material, 0, 6, 7, {1, 1, 2, 9, 2, 2, 0, 4}},
      {"lo_wide_60cols.xlsx", {"宽表"}, 0, FrameKind::Wide, 0, 5, 5, {1, 1, 2, 16, 1, 2, 0, 3}},
  };
  return cases;
}

inline int FrameColumns(const TemplateCase& t) { return t.frame == FrameKind::Wide ? 60 : 9; }
inline int LastTableRow(const TemplateCase& t) { return t.frame == FrameKind::Wide ? 20 : 30 + t.offset; }

// The number format of the template's table column `column` (sheet column).
inline std::string ColumnFormat(const TemplateCase& t, int column) {
  const int k = column - t.offset;
  if (t.frame == FrameKind::Material) {
    static const char* formats[] = {"0", "@", "General", "General", "General", "0", "0.000", "#,##0.00", "General"};
    return k >= 1 && k <= 9 ? formats[k - 1] : "General";
  }
  if (k == 1) return "0";
  static const char* byRemainder[] = {"General", "@", "0.000", "0", "#,##0.00"};
  return byRemainder[k % 5];
}

// ---- how a written text is displayed

// A text typed into a cell that is not formatted as Text becomes a number when
// it is a plain decimal number of at most 15 significant digits without a
// leading zero before another digit.
inline bool StoredAsNumber(const std::string& text) {
  static const std::regex plain(R"([+-]?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
  if (!std::regex_match(text, plain)) return false;
  std::string digits;
  for (char c : text.substr(0, text.find_first_of("eE")))
    if (c >= '0' && c <= '9') digits += c;
  const auto first = digits.find_first_not_of('0');
  return first == std::string::npos || digits.size() - first <= 15;
}

inline std::string Grouped(const std::string& fixed) {
  const bool negative = !fixed.empty() && fixed[0] == '-';
  std::string digits = negative ? fixed.substr(1) : fixed;
  const auto point = digits.find('.');
  std::string whole = digits.substr(0, point), rest = point == std::string::npos ? "" : digits.substr(point);
  std::string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return (negative ? "-" : "") + out + rest;
}

// What the cell shows for a written text. Only the formats of the templates'
// table columns occur; General is used with short numbers only.
inline std::string Displayed(const std::string& text, const std::string& format) {
  if (format == "@" || !StoredAsNumber(text)) return text;
  const double value = std::stod(text);
  char buffer[64];
  if (format == "0") {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  } else if (format == "0.000") {
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
  } else if (format == "#,##0.00") {
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return Grouped(buffer);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
  }
  return buffer;
}

// ---- what a run must leave

using CellKey = std::pair<int, int>;  // row, column

struct Expected {
  // 0-based sheet → cell → displayed text. Cells not listed show what the
  // template shows.
  std::map<int, std::map<CellKey, std::string>> cells;
  // 0-based sheet → record rows bordered across the whole table.
  std::map<int, int> recordRows;
  // The sheet the picture goes to, and the first and last column of its cells
  // counted from 0 at the frame's first column.
  int pictureSheet = -1;
  std::pair<int, int> pictureColumns;
};

inline std::string Ansi(const std::string& utf8) { return platform::Utf8ToAnsi(utf8); }

inline std::string ColumnName(int column) {
  std::string name;
  for (; column > 0; column = (column - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
  return name;
}

// Header cells written on every page (row, column relative to the frame, text,
// what the template's format shows for it).
struct HeaderText {
  int row, column;
  std::string text, shown;
};
inline std::vector<HeaderText> HeaderTexts(const TemplateCase& t) {
  if (t.frame == FrameKind::Wide) return {{1, 27, "示例工程 Sample Project", "示例工程 Sample Project"}, {2, 27, "WD-061", "WD-061"}};
  // G3 is formatted "第"0"页": a number written there shows in it.
  return {{1, 6, "示例工程 Sample Project", "示例工程 Sample Project"}, {2, 6, "TB-0002", "TB-0002"}, {3, 7, "3", "第3页"}};
}

// ---- multitab and monotab

// The layout: one code per frame column. Material frame: 序号 代号 名称 规格 单位
// 数量(count) 单重 总重(amount) 备注. Wide frame: codes chosen by the column's
// format, the amount in D and the count in AB.
inline std::string PagedLayout(const TemplateCase& t) {
  if (t.frame == FrameKind::Material) return std::string(t.offset, 'w') + "abcdoepnm";
  std::string layout = "a";
  for (int k = 2; k <= 60; ++k) {
    const char byRemainder[] = {'c', 'b', 'p', 'q', 'r'};
    layout += k == 4 ? 'n' : k == 28 ? 'e' : byRemainder[k % 5];
  }
  return layout;
}

// Record i: numbers, texts that look like numbers, texts that must stay texts.
inline std::map<char, std::string> PagedRecord(int i) {
  char buffer[64];
  std::map<char, std::string> r;
  r['a'] = std::to_string(i + 1);
  std::snprintf(buffer, sizeof buffer, "QY-%04d", i);
  const std::string codes[] = {buffer, "1.50", "0012"};  // Text column: all stay as typed
  r['b'] = codes[i % 3];
  r['c'] = "球阀 DN" + std::to_string(50 + i);
  const std::string specs[] = {"PN16 规格", "007", "1e3", "-2.5"};
  r['d'] = specs[i % 4];
  r['e'] = std::to_string(1 + i % 7);
  // Spaces at either end and line ends belong to the text.
  const std::string remarks[] = {"备注 " + std::to_string(i), "1234567890123456789", "A&B <c> \"q\" 'x'",
                                 "  12  ", "第一行\n第二行", "_x0041_ tab\there"};
  r['m'] = remarks[i % 6];
  std::snprintf(buffer, sizeof buffer, "%.1f", 23.5 * (i + 1));
  r['n'] = buffer;
  const std::string units[] = {"台", "套", "个"};
  r['o'] = units[i % 3];
  std::snprintf(buffer, sizeof buffer, "%.2f", 12.5 + 0.25 * i);
  r['p'] = buffer;
  r['q'] = std::to_string(i % 11);
  std::snprintf(buffer, sizeof buffer, "%.1f", 99.5 * (i + 1));
  r['r'] = buffer;
  return r;
}

struct PagedPlan {
  PagedJob job;
  Expected expected;
};

// A table over every sheet from the active one on: full pages with subtotal
// rows, a last page partly filled; on a one-sheet template one full page (its
// subtotal and total rows fill the two spare rows); on the wide frame a table
// that ends above the last row. `recordMissing`: the job file counts one
// record more than it holds, so the run stops after the last one it holds,
// in the middle of a page, without closing rows.
inline PagedPlan PlanPaged(const TemplateCase& t, bool monotab, bool recordMissing = false) {
  PagedPlan plan;
  PagedJob& job = plan.job;
  job.columnLayout = PagedLayout(t);
  job.firstRow = t.pagedFirstRow;
  job.lastRow = LastTableRow(t);
  job.borderWeight = monotab ? -4138 : 2;  // medium and thin lines
  job.pageBreaks = job.countSubtotals = job.amountSubtotals = true;
  const int perPage = job.lastRow - job.firstRow + 1;
  const int pages = static_cast<int>(t.sheets.size()) - t.active;
  const int records = t.frame == FrameKind::Wide        ? 12
                      : pages == 1 && !recordMissing ? perPage
                                                     : perPage * (pages - 1) + 5;
  if (recordMissing) job.recordCount = records + 1;
  const std::vector<HeaderText> header = HeaderTexts(t);
  for (std::size_t i = 0; i < header.size(); ++i)
    job.cells[i] = {Ansi(header[i].text), true, header[i].row + t.offset, header[i].column + t.offset};

  long countTotal = 0;
  double amountTotal = 0;
  for (int i = 0; i < records; ++i) {
    std::map<char, std::string> utf8 = PagedRecord(i), ansi;
    for (const auto& [code, text] : utf8) ansi[code] = Ansi(text);
    job.records.push_back(ansi);
    countTotal += std::stol(utf8['e']);
    amountTotal += std::stod(utf8['n']);
  }
  job.countTotalText = std::to_string(countTotal);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", amountTotal);
  job.amountTotalText = buffer;

  // Where every text lands.
  const std::string& layout = job.columnLayout;
  const int countColumn = static_cast<int>(layout.find('e')) + 1, amountColumn = static_cast<int>(layout.find('n')) + 1;
  Expected& e = plan.expected;
  auto put = [&](int sheet, int row, int column, const std::string& text) {
    e.cells[sheet][{row, column}] = Displayed(text, ColumnFormat(t, column));
  };
  auto closingRow = [&](int sheet, int row, const std::string& label, const std::string& count,
                        const std::string& amount) {
    put(sheet, row, countColumn - 1, label);
    put(sheet, row, countColumn, count);
    put(sheet, row, amountColumn - 1, label);
    put(sheet, row, amountColumn, amount);
  };
  bool pageFilled = false;
  long count = 0;
  double amount = 0;
  for (int i = 0; i < records; ++i) {
    const int sheet = t.active + i / perPage, row = job.firstRow + i % perPage;
    if (i % perPage == 0) {
      for (const HeaderText& h : header) e.cells[sheet][{h.row + t.offset, h.column + t.offset}] = h.shown;
      count = 0;
      amount = 0;
    }
    const std::map<char, std::string> r = PagedRecord(i);
    for (std::size_t k = 0; k < layout.size(); ++k)
      if (layout[k] != 'w') put(sheet, row, static_cast<int>(k) + 1, r.at(layout[k]));
    ++e.recordRows[sheet];
    count += std::stol(r.at('e'));
    amount += std::stod(r.at('n'));
    const bool last = i == records - 1 && !recordMissing;
    const bool pageEnds = i % perPage == perPage - 1 || last;
    pageFilled = pageFilled || i % perPage == perPage - 1;
    int next = row + 1;
    // monotab closes a page with a subtotal row only once a page has been filled.
    if (pageEnds && (!monotab || pageFilled)) {
      std::snprintf(buffer, sizeof buffer, "%.3f", amount);
      closingRow(sheet, next++, "小计:", std::to_string(count), buffer);
    }
    if (last) closingRow(sheet, next, "总计:", job.countTotalText, job.amountTotalText);
  }
  return plan;
}

// ---- selpost

// Material frame: 序号(record number) 代号(group key) 名称 规格 单位 数量(totalled)
// 单重 总重 备注. Wide frame: codes chosen by the column's format, the group key
// in F and the totalled count in AB.
inline std::string SelpostLayout(const TemplateCase& t) {
  if (t.frame == FrameKind::Material) return std::string(t.offset, 'r') + "abcg2lfmw";
  std::string layout = "a";
  for (int k = 2; k <= 60; ++k) {
    const char byRemainder[] = {'g', 'c', 'f', 'z', 'm'};
    layout += k == 6 ? 'b' : k == 28 ? 'l' : byRemainder[k % 5];
  }
  return layout;
}

struct SelpostPlan {
  SelpostHeaderFields header;
  std::vector<SelpostRecordFields> records;
  Expected expected;
};

// Three groups of records, each closed by its total row, on the active sheet,
// and the picture below the table. `recordMissing`: the job file counts one
// record more than it holds; the last group then gets no total row.
inline SelpostPlan PlanSelpost(const TemplateCase& t, const std::string& templateHostPath,
                               bool recordMissing = false) {
  SelpostPlan plan;
  SelpostHeaderFields& h = plan.header;
  h.templatePath = templateHostPath;
  h.columnLayout = SelpostLayout(t);
  h.firstRow = t.selpostFirstRow;
  h.borderWeight = 2;
  const std::vector<HeaderText> header = HeaderTexts(t);
  for (std::size_t i = 0; i < header.size(); ++i)
    h.cells[i] = {Ansi(header[i].text), 1, header[i].row + t.offset, header[i].column + t.offset};
  h.pictureEnabled = 1;
  Expected& e = plan.expected;
  e.pictureSheet = t.active;
  if (t.frame == FrameKind::Wide) {
    e.pictureColumns = {53, 59};  // BB:BH
    h.pictureCell1 = "BB" + std::to_string(h.firstRow + 12);
    h.pictureCell2 = "BH" + std::to_string(LastTableRow(t));
  } else {
    e.pictureColumns = {6, 8};  // G:I of the frame
    h.pictureCell1 = ColumnName(7 + t.offset) + std::to_string(h.firstRow + 13);
    h.pictureCell2 = ColumnName(9 + t.offset) + std::to_string(h.firstRow + 22);
  }

  const int sheet = t.active;
  for (const HeaderText& c : header) e.cells[sheet][{c.row + t.offset, c.column + t.offset}] = c.shown;
  auto put = [&](int row, int column, const std::string& text) {
    e.cells[sheet][{row, column}] = Displayed(text, ColumnFormat(t, column));
  };
  const std::string& layout = h.columnLayout;
  const int totalColumn = static_cast<int>(layout.find('l')) + 1;

  // Keys that look like numbers stay texts in the Text-formatted key column.
  const std::vector<std::pair<std::string, int>> groups = {{"G-01", 3}, {"0012", 2}, {"1.50", 3}};
  int row = h.firstRow, number = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& [key, size] = groups[g];
    long total = 0;
    for (int j = 0; j < size; ++j, ++number) {
      SelpostRecordFields r;
      r.groupKey = key;
      r.textC = Ansi("闸阀 DN" + std::to_string(80 + number));
      r.textG = Ansi(number % 2 ? "PN25 规格" : "007");
      r.text2 = number % 3 ? Ansi("台") : "";
      r.numL = 1 + number % 4;
      r.numF = 12.5 + 0.25 * number;
      r.numM = 1234.5 * (number + 1);
      r.intZ = number * 7;
      r.textW = Ansi(number % 2 ? "1234567890123456789" : "备注 A&B <c>");
      plan.records.push_back(r);
      total += 1 + number % 4;

      char buffer[64];
      for (std::size_t k = 0; k < layout.size(); ++k) {
        const int column = static_cast<int>(k) + 1;
        switch (layout[k]) {
          case 'r': break;  // bordered, nothing written
          case 'a': put(row, column, std::to_string(number + 1)); break;
          case 'b': put(row, column, j == 0 ? key : ""); break;
          case 'c': put(row, column, "闸阀 DN" + std::to_string(80 + number)); break;
          case 'g': put(row, column, number % 2 ? "PN25 规格" : "007"); break;
          case '2': put(row, column, number % 3 ? "台" : "-"); break;
          case 'l': put(row, column, std::to_string(1 + number % 4)); break;
          case 'f':
            std::snprintf(buffer, sizeof buffer, "%g", 12.5 + 0.25 * number);
            put(row, column, buffer);
            break;
          case 'm':
            std::snprintf(buffer, sizeof buffer, "%g", 1234.5 * (number + 1));
            put(row, column, buffer);
            break;
          case 'z': put(row, column, std::to_string(number * 7)); break;
          case 'w': put(row, column, number % 2 ? "1234567890123456789" : "备注 A&B <c>"); break;
          default: throw std::logic_error(std::string("no expectation for code ") + layout[k]);
        }
      }
      ++e.recordRows[sheet];
      ++row;
    }
    if (recordMissing && g + 1 == groups.size()) break;
    put(row, totalColumn - 1, "总计:");
    put(row, totalColumn, std::to_string(total));
    ++row;
  }
  if (recordMissing) h.recordCount = static_cast<std::int32_t>(plan.records.size()) + 1;
  return plan;
}

}  // namespace qy::test
