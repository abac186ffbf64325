#include "workbook/media/geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <pugixml.hpp>

#include "platform/ascii.h"
#include "workbook/text/xml_dom.h"

namespace qy::workbook {
namespace {

// Font metrics at 96 dpi for the Normal style fonts met in practice.
struct KnownFont {
  const char* name;
  double size;
  int maxDigitWidth;      // pixels, 0 = not known
  double standardHeight;  // points, 0 = not known
};

// Where each figure comes from:
//  Calibri 11: 7 px, the worked example of the column width definition in
//    ECMA-376 Part 1 (18.3.1.13, "col"); 15 pt (20 px) is the standard row
//    height the application shows for it.
//  Arial 10 (the Normal font of the 97-2003 versions): standard column
//    8.43 characters = 64 px, so (64 - 5) / 8.43 = 7 px; standard row 12.75 pt.
//    It is also what Arial's digit advance (1139/2048 em) gives on the 13 px
//    em of 10 pt: 7.2 px.
//  宋体 (SimSun) 11 and 12 (Normal font of the Chinese versions up to 2013):
//    standard column 8.38 characters = 72 px, so (72 - 5) / 8 = 8.38 and the
//    digit is 8 px; standard rows 13.5 pt (11) and 14.25 pt (12).
//  宋体 9 and 10: SimSun's Latin glyphs are half an em wide; 12 px / 2 = 6 and
//    13.33 px / 2 rounded = 7. No row height is known, the fallback applies.
//  等线 (DengXian) 11 (Normal font of the Chinese versions since 2016):
//    standard row 14.25 pt; its digits (about 0.53 em on the 14.67 px em)
//    round to 8 px. Estimated from the font's metrics, not measured.
//  Times New Roman 10/11/12: digits are 0.5 em (1024/2048): 6.67, 7.33 and
//    8 px, rounded.
constexpr KnownFont kKnownFonts[] = {
    {"Calibri", 11, 7, 15},        {"Arial", 10, 7, 12.75},       {"SimSun", 9, 6, 0},
    {"SimSun", 10, 7, 0},          {"SimSun", 11, 8, 13.5},       {"SimSun", 12, 8, 14.25},
    {"DengXian", 11, 8, 14.25},    {"Times New Roman", 10, 7, 0}, {"Times New Roman", 11, 7, 0},
    {"Times New Roman", 12, 8, 0},
};

// Digit advance in ems of common families (from their horizontal metrics),
// for the sizes the table above does not hold.
struct DigitAdvance {
  const char* name;
  double ems;
};
constexpr DigitAdvance kDigitAdvances[] = {
    {"Calibri", 1038.0 / 2048},     {"Arial", 1139.0 / 2048}, {"Times New Roman", 0.5}, {"SimSun", 0.5},
    {"Courier New", 1229.0 / 2048},
};
constexpr double kUsualDigitAdvance = 0.55;

// The Chinese and the Latin names of the same font.
std::string CanonicalFontName(const std::string& name) {
  struct Alias {
    const char* alias;
    const char* canonical;
  };
  static constexpr Alias kAliases[] = {{"宋体", "SimSun"}, {"等线", "DengXian"}};
  for (const Alias& a : kAliases)
    if (name == a.alias) return a.canonical;
  return name;
}

const KnownFont* FindKnownFont(const DefaultFont& font) {
  const std::string name = CanonicalFontName(font.name);
  for (const KnownFont& k : kKnownFonts)
    if (platform::EqualIgnoringAsciiCase(name, k.name) && std::fabs(font.size - k.size) < 1e-6) return &k;
  return nullptr;
}

double EmPixels(double sizePoints) { return sizePoints / kPointsPerPixel; }

// --- XML helpers: elements are matched by local name, whatever their prefix.

// Attributes of these parts carry no prefix.
std::optional<double> DoubleAttr(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return std::nullopt;
  const char* text = a.value();
  while (*text == ' ') ++text;
  if (*text == '+') ++text;
  double value = 0;
  const auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
  if (ec != std::errc() || end == text || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<long long> IntAttr(const pugi::xml_node& node, const char* name) {
  const std::optional<double> d = DoubleAttr(node, name);
  if (!d || *d != std::floor(*d) || std::fabs(*d) > 1e15) return std::nullopt;
  return static_cast<long long>(*d);
}

bool BoolAttr(const pugi::xml_node& node, const char* name) {
  const char* v = node.attribute(name).value();
  return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0;
}

}  // namespace

int MaxDigitWidth(const DefaultFont& font) {
  if (const KnownFont* known = FindKnownFont(font); known && known->maxDigitWidth > 0) return known->maxDigitWidth;
  double ems = kUsualDigitAdvance;
  const std::string name = CanonicalFontName(font.name);
  for (const DigitAdvance& d : kDigitAdvances)
    if (platform::EqualIgnoringAsciiCase(name, d.name)) ems = d.ems;
  const double size = font.size > 0 && std::isfinite(font.size) ? std::min(font.size, 409.0) : 11.0;
  return std::max(1, static_cast<int>(std::lround(EmPixels(size) * ems)));
}

double StandardRowHeight(const DefaultFont& font) {
  if (const KnownFont* known = FindKnownFont(font); known && known->standardHeight > 0) return known->standardHeight;
  // A quarter of the em as leading, in whole pixels.
  const double size = font.size > 0 && std::isfinite(font.size) ? std::min(font.size, 409.0) : 11.0;
  return std::ceil(EmPixels(size) * 1.25 - 1e-9) * kPointsPerPixel;
}

int ColumnWidthPixels(double width, int maxDigitWidth) {
  if (!(width > 0) || maxDigitWidth <= 0) return 0;
  width = std::min(width, 1000.0);  // keeps absurd stored widths from overflowing
  const double units = (256.0 * width + std::trunc(128.0 / maxDigitWidth)) / 256.0;
  return static_cast<int>(std::trunc(units * maxDigitWidth));
}

int DefaultColumnPixels(unsigned baseColWidth, int maxDigitWidth) {
  const long long pixels = static_cast<long long>(std::min(baseColWidth, 255u)) * maxDigitWidth + 5;
  return static_cast<int>((pixels + 7) / 8 * 8);
}

bool ParseSheetFormat(const std::string& worksheetXml, SheetFormat& out, std::string& error) {
  pugi::xml_document doc;
  if (!LoadXmlForReading(doc, worksheetXml, "the worksheet part", error)) return false;
  const pugi::xml_node root = doc.document_element();
  out = SheetFormat{};
  if (const pugi::xml_node fmt = ChildByLocalName(root, "sheetFormatPr")) {
    out.defaultColWidth = DoubleAttr(fmt, "defaultColWidth");
    if (const auto base = IntAttr(fmt, "baseColWidth"); base && *base >= 0 && *base <= 255)
      out.baseColWidth = static_cast<unsigned>(*base);
    out.defaultRowHeight = DoubleAttr(fmt, "defaultRowHeight");
    out.rowsHiddenByDefault = BoolAttr(fmt, "zeroHeight");
  }
  for (pugi::xml_node cols = root.first_child(); cols; cols = cols.next_sibling()) {
    if (!IsElement(cols, "cols")) continue;
    for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
      if (!IsElement(col, "col")) continue;
      const auto first = IntAttr(col, "min"), last = IntAttr(col, "max");
      if (!first || !last) continue;
      ColumnFormat c;
      c.first = static_cast<int>(std::clamp<long long>(*first, 1, kSheetColumns));
      c.last = static_cast<int>(std::clamp<long long>(*last, 1, kSheetColumns));
      if (c.first > c.last || *first > kSheetColumns || *last < 1) continue;
      c.width = DoubleAttr(col, "width");
      c.hidden = BoolAttr(col, "hidden");
      out.columns.push_back(c);
    }
  }
  if (const pugi::xml_node data = ChildByLocalName(root, "sheetData")) {
    int previous = 0;
    for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
      if (!IsElement(row, "row")) continue;
      // A row without r follows the one before it.
      const auto r = IntAttr(row, "r");
      const long long index = r ? *r : previous + 1LL;
      if (index < 1 || index > kSheetRows) continue;
      previous = static_cast<int>(index);
      RowFormat f;
      f.row = previous;
      f.height = DoubleAttr(row, "ht");
      f.hidden = BoolAttr(row, "hidden");
      if (f.height || f.hidden || out.rowsHiddenByDefault) out.rows.push_back(f);
    }
  }
  return true;
}

bool ParseDefaultFont(const std::string& stylesXml, DefaultFont& out, std::string& error) {
  pugi::xml_document doc;
  if (!LoadXmlForReading(doc, stylesXml, "the styles part", error)) return false;
  const pugi::xml_node root = doc.document_element();
  auto nth = [](const pugi::xml_node& list, const char* item, long long n) {
    for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling())
      if (IsElement(c, item) && n-- == 0) return c;
    return pugi::xml_node();
  };
  // The Normal style is the cell style with builtinId 0; its format names the font.
  long long styleFormat = 0;
  for (pugi::xml_node s = ChildByLocalName(ChildByLocalName(root, "cellStyles"), "cellStyle"); s;
       s = s.next_sibling()) {
    if (IsElement(s, "cellStyle") && IntAttr(s, "builtinId") == 0LL) {
      styleFormat = IntAttr(s, "xfId").value_or(0);
      break;
    }
  }
  long long fontIndex = 0;
  if (const pugi::xml_node xf = nth(ChildByLocalName(root, "cellStyleXfs"), "xf", styleFormat))
    fontIndex = IntAttr(xf, "fontId").value_or(0);
  const pugi::xml_node fonts = ChildByLocalName(root, "fonts");
  pugi::xml_node font = nth(fonts, "font", fontIndex);
  if (!font) font = nth(fonts, "font", 0);
  if (!font) {
    error = "the styles part holds no font";
    return false;
  }
  out = DefaultFont{};
  if (const pugi::xml_node name = ChildByLocalName(font, "name"); name && *name.attribute("val").value())
    out.name = name.attribute("val").value();
  if (const auto size = DoubleAttr(ChildByLocalName(font, "sz"), "val"); size && *size > 0) out.size = *size;
  return true;
}

SheetGeometry::SheetGeometry(const SheetFormat& format, const DefaultFont& font)
    : maxDigitWidth_(MaxDigitWidth(font)),
      defaultRowHeight_(
          format.rowsHiddenByDefault ? 0.0 : std::max(0.0, format.defaultRowHeight.value_or(StandardRowHeight(font)))) {
  const int defaultPixels = format.defaultColWidth ? ColumnWidthPixels(*format.defaultColWidth, maxDigitWidth_)
                                                   : DefaultColumnPixels(format.baseColWidth, maxDigitWidth_);
  std::vector<int> pixels(kSheetColumns, defaultPixels);
  for (const ColumnFormat& c : format.columns) {
    const int width = c.hidden ? 0 : c.width ? ColumnWidthPixels(*c.width, maxDigitWidth_) : defaultPixels;
    std::fill(pixels.begin() + (c.first - 1), pixels.begin() + c.last, width);
  }
  columnLeftPixels_.resize(kSheetColumns + 1);
  columnLeftPixels_[0] = 0;
  for (int i = 0; i < kSheetColumns; ++i) columnLeftPixels_[i + 1] = columnLeftPixels_[i] + pixels[i];

  const double rowDefault = format.defaultRowHeight.value_or(StandardRowHeight(font));
  for (const RowFormat& r : format.rows) {
    double height = r.height.value_or(rowDefault);
    if (r.hidden || !(height > 0)) height = 0;
    if (height != defaultRowHeight_) rowHeights_[r.row] = height;
    else rowHeights_.erase(r.row);
  }
}

double SheetGeometry::ColumnWidth(int column) const {
  column = std::clamp(column, 1, kSheetColumns);
  return (columnLeftPixels_[column] - columnLeftPixels_[column - 1]) * kPointsPerPixel;
}

double SheetGeometry::ColumnLeft(int column) const {
  column = std::clamp(column, 1, kSheetColumns);
  return columnLeftPixels_[column - 1] * kPointsPerPixel;
}

double SheetGeometry::RowHeight(int row) const {
  row = std::clamp(row, 1, kSheetRows);
  const auto found = rowHeights_.find(row);
  return found == rowHeights_.end() ? defaultRowHeight_ : found->second;
}

double SheetGeometry::RowTop(int row) const {
  row = std::clamp(row, 1, kSheetRows);
  double top = (row - 1) * defaultRowHeight_;
  for (auto it = rowHeights_.begin(); it != rowHeights_.end() && it->first < row; ++it)
    top += it->second - defaultRowHeight_;
  return top;
}

PointRect SheetGeometry::Range(int row1, int column1, int row2, int column2) const {
  const int firstRow = std::clamp(std::min(row1, row2), 1, kSheetRows);
  const int lastRow = std::clamp(std::max(row1, row2), 1, kSheetRows);
  const int firstColumn = std::clamp(std::min(column1, column2), 1, kSheetColumns);
  const int lastColumn = std::clamp(std::max(column1, column2), 1, kSheetColumns);
  PointRect r;
  r.left = ColumnLeft(firstColumn);
  r.top = RowTop(firstRow);
  r.width = (columnLeftPixels_[lastColumn] - columnLeftPixels_[firstColumn - 1]) * kPointsPerPixel;
  r.height = RowTop(lastRow) + RowHeight(lastRow) - r.top;
  return r;
}

CellOffset SheetGeometry::ColumnAt(double x) const {
  if (!(x > 0)) return {1, 0};
  const double pixel = x / kPointsPerPixel;
  if (pixel >= static_cast<double>(columnLeftPixels_.back())) return {kSheetColumns, ColumnWidth(kSheetColumns)};
  // The last column that starts at or before x: hidden columns start where
  // the next one does, so they are stepped over.
  const auto after = std::upper_bound(columnLeftPixels_.begin(), columnLeftPixels_.end() - 1, pixel);
  const int column = static_cast<int>(after - columnLeftPixels_.begin());
  return {column, x - ColumnLeft(column)};
}

CellOffset SheetGeometry::RowAt(double y) const {
  if (!(y > 0)) return {1, 0};
  double top = 0;
  int row = 1;  // first row not yet passed
  auto withinDefaults = [&](int untilRow) -> std::optional<CellOffset> {
    // Rows row .. untilRow-1 all have the default height.
    const int count = untilRow - row;
    if (count <= 0 || !(defaultRowHeight_ > 0)) return std::nullopt;
    const double span = count * defaultRowHeight_;
    if (y >= top + span) {
      top += span;
      return std::nullopt;
    }
    const int skipped = std::min(count - 1, static_cast<int>(std::floor((y - top) / defaultRowHeight_)));
    return CellOffset{row + skipped, y - (top + skipped * defaultRowHeight_)};
  };
  for (const auto& [index, height] : rowHeights_) {
    if (auto hit = withinDefaults(index)) return *hit;
    if (height > 0 && y < top + height) return {index, y - top};
    top += height;
    row = index + 1;
  }
  if (auto hit = withinDefaults(kSheetRows + 1)) return *hit;
  return {kSheetRows, RowHeight(kSheetRows)};
}

}  // namespace qy::workbook
