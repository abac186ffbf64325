// Pictures pasted through Worksheet.Shapes.AddPicture and the Left, Top,
// Width and Height of ranges. The saved packages are checked by our own
// reading of their parts and by openpyxl's (its drawing reader and its
// relationship resolution, run by a small script below).
//
// Expected positions are worked by hand with the column width rule of
// ECMA-376 Part 1, 18.3.1.13:
//   pixels = Truncate(((256 * width + Truncate(128 / MDW)) / 256) * MDW)
// at 96 dpi (a pixel is 0.75 pt), MDW being the widest digit of the Normal
// font in pixels: 7 for Calibri 11 and for 宋体 10 (the figures of
// tests/media/geometry_test.cpp, where they are compared with LibreOffice's).
// Anchor offsets are in EMU: 12700 per point.
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <set>

#include "tests/engine/engine_session.h"

namespace qy::test {
namespace {

constexpr long long kEmuPerPoint = 12700;
constexpr const char* kDrawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";

struct Rect {
  double left, top, width, height;
};

// --- Calls the programs make.

Outcome AddPicture(const DispatchRef& sheet, const std::string& file, const Rect& rect, Variant link = Variant::I4(0),
                   Variant save = Variant::I4(1)) {
  DispatchRef shapes = GetObject(sheet, dispid::kShapes);
  return Invoke(shapes, dispid::kAddPicture, InvokeKind::Method,
                {Variant::Text(file), std::move(link), std::move(save), Variant::R4(static_cast<float>(rect.left)),
                 Variant::R4(static_cast<float>(rect.top)), Variant::R4(static_cast<float>(rect.width)),
                 Variant::R4(static_cast<float>(rect.height))});
}

Rect Measure(const DispatchRef& range) {
  double values[4] = {};
  const DispId ids[4] = {dispid::kLeft, dispid::kTop, dispid::kWidth, dispid::kHeight};
  for (int i = 0; i < 4; ++i) {
    Variant v = GetValue(range, ids[i]);
    EXPECT_EQ(v.type(), VarType::R8);
    values[i] = v.AsR8();
  }
  return {values[0], values[1], values[2], values[3]};
}

void ExpectRect(const Rect& got, const Rect& want) {
  EXPECT_DOUBLE_EQ(got.left, want.left);
  EXPECT_DOUBLE_EQ(got.top, want.top);
  EXPECT_DOUBLE_EQ(got.width, want.width);
  EXPECT_DOUBLE_EQ(got.height, want.height);
}

// The picture's place inside a range: 2 pt in from the left, 3 pt down, 4 pt
// narrower and lower, in whole points.
Rect Inset(const Rect& r) {
  return {std::trunc(r.left + 2), std::trunc(r.top + 3), std::trunc(r.width - 4), std::trunc(r.height - 4)};
}

std::string BitmapPath(const std::string& name) { return kTemplateDir + "/" + name; }

// --- Our reading of a package: content types and relationship targets.

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string ContentTypeOf(const std::map<std::string, std::string>& parts, const std::string& part) {
  pugi::xml_document doc;
  doc.load_string(parts.at("[Content_Types].xml").c_str());
  for (pugi::xml_node o : doc.document_element().children("Override"))
    if (SameNoCase(o.attribute("PartName").value(), "/" + part)) return o.attribute("ContentType").value();
  const std::string extension = part.substr(part.rfind('.') + 1);
  for (pugi::xml_node d : doc.document_element().children("Default"))
    if (SameNoCase(d.attribute("Extension").value(), extension)) return d.attribute("ContentType").value();
  return "";
}

// Relative to the source's folder, or from the root for "/..."; ".." steps up.
std::string Resolve(const std::string& source, const std::string& target) {
  std::string joined = target[0] == '/' ? target.substr(1) : source.substr(0, source.rfind('/') + 1) + target;
  std::vector<std::string> segments;
  std::size_t begin = 0;
  while (begin <= joined.size()) {
    std::size_t slash = joined.find('/', begin);
    if (slash == std::string::npos) slash = joined.size();
    const std::string segment = joined.substr(begin, slash - begin);
    if (segment == "..") segments.pop_back();
    else if (!segment.empty() && segment != ".") segments.push_back(segment);
    begin = slash + 1;
  }
  std::string out;
  for (const std::string& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

std::string RelsPartOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

struct Rel {
  std::string id, type, part;  // part: the resolved target
};

std::vector<Rel> RelsOf(const std::map<std::string, std::string>& parts, const std::string& source) {
  std::vector<Rel> out;
  const auto found = parts.find(RelsPartOf(source));
  if (found == parts.end()) return out;
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(found->second.c_str())) << found->first;
  for (pugi::xml_node r : doc.document_element().children("Relationship"))
    if (std::string(r.attribute("TargetMode").value()) != "External")
      out.push_back({r.attribute("Id").value(), r.attribute("Type").value(),
                     Resolve(source, r.attribute("Target").value())});
  return out;
}

// Every part has a content type, every override names a part, every internal
// relationship leads to a part, and relationship ids are unique per part.
void ExpectPackageResolves(const std::map<std::string, std::string>& parts) {
  for (const auto& [name, data] : parts)
    if (name != "[Content_Types].xml") {
      EXPECT_NE(ContentTypeOf(parts, name), "") << name << " has no content type";
    }
  pugi::xml_document types;
  ASSERT_TRUE(types.load_string(parts.at("[Content_Types].xml").c_str()));
  for (pugi::xml_node o : types.document_element().children("Override"))
    EXPECT_EQ(parts.count(std::string(o.attribute("PartName").value()).substr(1)), 1u)
        << "override without a part: " << o.attribute("PartName").value();
  for (const auto& [name, data] : parts) {
    const std::size_t at = name.find("_rels/");
    if (at == std::string::npos || name.size() < 5 || name.substr(name.size() - 5) != ".rels") continue;
    const std::string source = name.substr(0, at) + name.substr(at + 6, name.size() - at - 11);
    std::set<std::string> ids;
    for (const Rel& rel : RelsOf(parts, source)) {
      EXPECT_TRUE(ids.insert(rel.id).second) << name << " repeats " << rel.id;
      EXPECT_EQ(parts.count(rel.part), 1u) << name << " " << rel.id << " leads to missing " << rel.part;
    }
  }
}

// The text is the original with one piece inserted.
void ExpectOnlyInsertion(const std::string& before, const std::string& after, const std::string& what) {
  ASSERT_GT(after.size(), before.size()) << what;
  std::size_t head = 0;
  while (head < before.size() && before[head] == after[head]) ++head;
  EXPECT_EQ(after.substr(head + after.size() - before.size()), before.substr(head)) << what << " changed at " << head;
}

// Width and height from a PNG's IHDR chunk.
std::pair<int, int> PngSize(const std::string& png) {
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  auto be32 = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v * 256 + static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// --- openpyxl's reading of the drawings.

const char* const kDrawingScript = R"PY(
import os, sys, warnings
warnings.simplefilter("ignore")
try:
    import openpyxl
except ImportError:
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise
import zipfile
from openpyxl.xml.functions import fromstring
from openpyxl.drawing.spreadsheet_drawing import SpreadsheetDrawing
from openpyxl.packaging.relationship import get_dependents, get_rels_path

archive = zipfile.ZipFile(sys.argv[1])
names = archive.namelist()
def marker(m):
    return "%d,%d,%d,%d" % (m.col, m.colOff, m.row, m.rowOff)
for rels in sorted(n for n in names if n.startswith("xl/worksheets/_rels/")):
    sheet = "xl/worksheets/" + rels[len("xl/worksheets/_rels/"):-len(".rels")]
    for rel in get_dependents(archive, rels).Relationship:
        if not rel.Type.endswith("/drawing"):
            continue
        drawing = SpreadsheetDrawing.from_tree(fromstring(archive.read(rel.target)))
        drawing_rels = get_rels_path(rel.target)
        deps = get_dependents(archive, drawing_rels) if drawing_rels in names else None
        for kind in ("twoCellAnchor", "oneCellAnchor", "absoluteAnchor"):
            for a in getattr(drawing, kind):
                start = marker(a._from) if kind != "absoluteAnchor" else "-"
                end = marker(a.to) if kind == "twoCellAnchor" else "-"
                what, name, target = "other", "-", "-"
                if a.pic is not None:
                    what = "pic"
                    name = "%s:%s" % (a.pic.nvPicPr.cNvPr.id, a.pic.nvPicPr.cNvPr.name)
                    target = deps[a.pic.blipFill.blip.embed].target
                elif a.sp is not None:
                    what = "sp"
                print("\t".join([sheet, rel.target, kind, what, start, end, name, target]))
)PY";

struct AnchorLine {
  std::string sheet, drawing, kind, what, from, to, name, image;
  bool operator==(const AnchorLine& o) const {
    return sheet == o.sheet && drawing == o.drawing && kind == o.kind && what == o.what && from == o.from &&
           to == o.to && name == o.name && image == o.image;
  }
};

std::ostream& operator<<(std::ostream& os, const AnchorLine& a) {
  return os << a.sheet << " " << a.drawing << " " << a.kind << " " << a.what << " from " << a.from << " to " << a.to
            << " " << a.name << " " << a.image;
}

std::vector<AnchorLine> DrawingAnchors(const TempDir& dir, const std::string& file) {
  const std::string script = dir.File("drawings.py");
  std::ofstream(script) << kDrawingScript;
  const std::string command = "python3 '" + script + "' '" + file + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe.release()), 0) << "openpyxl could not read the drawings of " << file;
  std::vector<AnchorLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitTabs(line);
    if (f.size() == 8) lines.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
  }
  return lines;
}

std::vector<AnchorLine> OfSheet(const std::vector<AnchorLine>& all, const std::string& sheet) {
  std::vector<AnchorLine> out;
  for (const AnchorLine& a : all)
    if (a.sheet == sheet) out.push_back(a);
  return out;
}

// "col,colOff,row,rowOff" as openpyxl prints a marker.
std::string Marker(int column, double columnOffsetPoints, int row, double rowOffsetPoints) {
  return std::to_string(column) + "," + std::to_string(std::llround(columnOffsetPoints * kEmuPerPoint)) + "," +
         std::to_string(row) + "," + std::to_string(std::llround(rowOffsetPoints * kEmuPerPoint));
}

// --- A picture on every template.

struct TemplatePicture {
  std::string file;
  std::string sheetPart;   // of the active sheet
  std::string drawingPart;
  std::string cell1, cell2;
  Rect range;               // worked by hand, see below
  std::string from, to;     // the anchor's corners (zero-based cells)
};

void PrintTo(const TemplatePicture& c, std::ostream* os) { *os << c.file; }

// Rows 1-4 are 26, 22, 22, 32 pt and rows 5-32 18 pt in the frame templates,
// so row 10 starts at 102 + 5 * 18 = 192 pt and C10:F20 is 11 * 18 = 198 pt
// high. The picture is 4 pt lower, starting 3 pt into row 10 and ending at
// 195 + 194 = 389 pt, 17 pt into row 20 (372 .. 390).
//
// openpyxl (Calibri 11, widths 8 14 22 20 ...: 7w px): A+B = 154 px = 115.5 pt,
// C-F = 154+140+77+63 = 434 px = 325.5 pt. Picture 117 .. 438 pt; F starts at
// 115.5 + (154+140+77) * 0.75 = 393.75 pt: 44.25 pt into F.
//
// xlsxwriter (Calibri 11, widths w + 0.7109375: 7w + 5 px): A+B = 164 px = 123
// pt, C-F = 159+145+82+68 = 454 px = 340.5 pt. Picture 125 .. 461 pt; F starts
// at 123 + (159+145+82) * 0.75 = 412.5 pt: 48.5 pt into F. The offset copy has
// the frame one row and column further, after a default column A (64 px = 48
// pt) and row 1 (15 pt): D11:G21 starts at 171 pt, 207 pt.
//
// LibreOffice (宋体 10, widths 7.2 12.16 18.78 17.12 9.69 8.03: 50 85 131 120 68
// 56 px): A+B = 135 px = 101.25 pt, C-F = 375 px = 281.25 pt. Picture 103 ..
// 380 pt; F starts at 454 px = 340.5 pt: 39.5 pt into F. It stores rows in
// whole pixels: rows 1-4 are 25.5 21.75 21.75 31.5 pt, so row 10 starts at
// 100.5 + 5 * 18 = 190.5 pt; the picture starts at 193 pt (2.5 into row 10)
// and ends at 193 + 194 = 387 pt, 16.5 pt into row 20 (370.5 .. 388.5).
//
// Wide (宋体 10, A 39 px, B-BH 62 px = 46.5 pt; rows 27.75 15.75 19.5 36, then
// 15.75 pt): C10:F20 starts at 101 px = 75.75 pt, 99 + 5 * 15.75 = 177.75 pt,
// 4 * 46.5 = 186 pt wide, 11 * 15.75 = 173.25 pt high. Picture 77 .. 259 pt (F
// from 215.25: 43.75 in), 180 .. 349 pt (row 20 from 335.25: 13.75 in).
const std::vector<TemplatePicture> kTemplatePictures = {
    {"lo_frame_3sheets.xlsx", "xl/worksheets/sheet1.xml", "xl/drawings/drawing1.xml", "C10", "F20",
     {101.25, 190.5, 281.25, 198}, Marker(2, 1.75, 9, 2.5), Marker(5, 39.5, 19, 16.5)},
    {"xlsxwriter_frame_5sheets_active3.xlsx", "xl/worksheets/sheet3.xml", "xl/drawings/drawing3.xml", "C10", "F20",
     {123, 192, 340.5, 198}, Marker(2, 2, 9, 3), Marker(5, 48.5, 19, 17)},
    {"openpyxl_frame_1sheet.xlsx", "xl/worksheets/sheet1.xml", "xl/drawings/drawing1.xml", "C10", "F20",
     {115.5, 192, 325.5, 198}, Marker(2, 1.5, 9, 3), Marker(5, 44.25, 19, 17)},
    {"xlsxwriter_offset_b2.xlsx", "xl/worksheets/sheet1.xml", "xl/drawings/drawing1.xml", "$D$11", "G21",
     {171, 207, 340.5, 198}, Marker(3, 2, 10, 3), Marker(6, 48.5, 20, 17)},
    {"openpyxl_notempty_a5.xlsx", "xl/worksheets/sheet1.xml", "xl/drawings/drawing1.xml", "F20", "C10",
     {115.5, 192, 325.5, 198}, Marker(2, 1.5, 9, 3), Marker(5, 44.25, 19, 17)},
    {"lo_notempty_a5_a6.xlsx", "xl/worksheets/sheet1.xml", "xl/drawings/drawing1.xml", "C10", "F20",
     {101.25, 190.5, 281.25, 198}, Marker(2, 1.75, 9, 2.5), Marker(5, 39.5, 19, 16.5)},
    {"lo_wide_60cols.xlsx", "xl/worksheets/sheet1.xml", "xl/drawings/drawing1.xml", "C10", "F20",
     {75.75, 177.75, 186, 173.25}, Marker(2, 1.25, 9, 2.25), Marker(5, 43.75, 19, 13.75)},
};

class TemplatePictureTest : public ::testing::TestWithParam<TemplatePicture> {};

TEST_P(TemplatePictureTest, LandsOnTheRangeAndEveryOtherByteStays) {
  const TemplatePicture& c = GetParam();
  QY_NEEDS_FIXTURE(c.file);
  TempDir dir;
  const std::string file = CopyTemplate(dir, c.file);
  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
    const Rect range = Measure(SheetRange(sheet, c.cell1, c.cell2));
    ExpectRect(range, c.range);
    const Outcome added = AddPicture(sheet, BitmapPath("bmp24_bottomup_64x32.bmp"), Inset(range));
    ASSERT_FALSE(added.failed()) << added.reason;
    ASSERT_FALSE(Save(workbook).failed());
  }
  const auto before = ReadPackage(kTemplateDir + "/" + c.file);
  const auto after = ReadPackage(file);

  // One part added, the sheet's drawing and its relationships extended, every
  // other part (the shared image, the worksheet, the content types) as it was.
  std::vector<std::string> newParts, changed;
  for (const auto& [name, data] : after) {
    const auto old = before.find(name);
    if (old == before.end()) newParts.push_back(name);
    else if (old->second != data) changed.push_back(name);
  }
  EXPECT_EQ(newParts, std::vector<std::string>{"xl/media/image2.png"});
  EXPECT_EQ(changed, (std::vector<std::string>{RelsPartOf(c.drawingPart), c.drawingPart}));
  for (const auto& [name, data] : before) EXPECT_EQ(after.count(name), 1u) << name << " was lost";
  for (const std::string& name : changed) ExpectOnlyInsertion(before.at(name), after.at(name), name);
  EXPECT_EQ(PngSize(after.at("xl/media/image2.png")), std::make_pair(64, 32));
  EXPECT_EQ(ContentTypeOf(after, "xl/media/image2.png"), "image/png");
  ExpectPackageResolves(after);

  // openpyxl: every anchor of every sheet is still there, and one picture more
  // on the active sheet, over the cells worked out above, showing the new part.
  // (openpyxl lists anchors by kind, not in document order.)
  const std::vector<AnchorLine> old = DrawingAnchors(dir, kTemplateDir + "/" + c.file);
  const std::vector<AnchorLine> now = DrawingAnchors(dir, file);
  ASSERT_FALSE(old.empty());
  for (const AnchorLine& a : old) EXPECT_NE(std::find(now.begin(), now.end(), a), now.end()) << "lost: " << a;
  std::vector<AnchorLine> added;
  for (const AnchorLine& a : now)
    if (std::find(old.begin(), old.end(), a) == old.end()) added.push_back(a);
  ASSERT_EQ(now.size(), old.size() + 1);
  ASSERT_EQ(added.size(), 1u);
  const AnchorLine& picture = added[0];
  EXPECT_EQ(picture.sheet, c.sheetPart);
  EXPECT_EQ(picture.drawing, c.drawingPart);
  EXPECT_EQ(picture.kind, "twoCellAnchor");
  EXPECT_EQ(picture.what, "pic");
  EXPECT_EQ(picture.from, c.from);
  EXPECT_EQ(picture.to, c.to);
  EXPECT_EQ(picture.image, "xl/media/image2.png");
  // Its shape id is one no other shape of the drawing has.
  auto idOf = [](const AnchorLine& a) { return a.name.substr(0, a.name.find(':')); };
  for (const AnchorLine& a : OfSheet(old, c.sheetPart)) {
    if (a.what == "pic") {
      EXPECT_NE(idOf(a), idOf(picture)) << a;
    }
  }

  // The cells are all still read.
  EXPECT_EQ(ReadBack(file).cells, ReadBack(kTemplateDir + "/" + c.file).cells);
}

INSTANTIATE_TEST_SUITE_P(Templates, TemplatePictureTest, ::testing::ValuesIn(kTemplatePictures),
                         [](const ::testing::TestParamInfo<TemplatePicture>& info) {
                           std::string name = info.param.file.substr(0, info.param.file.find('.'));
                           return name;
                         });

TEST(Pictures, GoToTheSheetTheShapesBelongTo) {
  // Page4 comes after the active Page3: only its drawing takes the picture.
  TempDir dir;
  const std::string file = CopyTemplate(dir, "xlsxwriter_frame_5sheets_active3.xlsx");
  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    DispatchRef next = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kNext);
    ASSERT_FALSE(AddPicture(next, BitmapPath("bmp24_topdown_50x30.bmp"), {10, 10, 30, 20}).failed());
    ASSERT_FALSE(Save(workbook).failed());
  }
  const std::vector<AnchorLine> anchors = DrawingAnchors(dir, file);
  for (int sheet = 1; sheet <= 5; ++sheet) {
    const std::string part = "xl/worksheets/sheet" + std::to_string(sheet) + ".xml";
    EXPECT_EQ(OfSheet(anchors, part).size(), sheet == 4 ? 3u : 2u) << part;
  }
  EXPECT_EQ(OfSheet(anchors, "xl/worksheets/sheet4.xml").back().image, "xl/media/image2.png");
}

// --- Picture files.

TEST(PictureFiles, EveryTemplateBitmapIsStoredAsAPngOfItsSize) {
  QY_NEEDS_FIXTURE("lo_wide_60cols.xlsx");
  struct Case {
    const char* file;
    int width, height;
  };
  const Case cases[] = {{"bmp24_bottomup_64x32.bmp", 64, 32},
                        {"bmp24_topdown_50x30.bmp", 50, 30},
                        {"bmp32_bgrx_64x32.bmp", 64, 32},
                        {"bmp8_palette256_63x32.bmp", 63, 32}};
  TempDir dir;
  const std::string file = CopyTemplate(dir, "openpyxl_frame_1sheet.xlsx");
  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
    for (const Case& c : cases) {
      const Outcome added = AddPicture(sheet, BitmapPath(c.file), {20, 200, 60, 30});
      EXPECT_FALSE(added.failed()) << c.file << ": " << added.reason;
    }
    ASSERT_FALSE(Save(workbook).failed());
  }
  const auto parts = ReadPackage(file);
  // image1.png is the template's logo; the bitmaps follow in the order added.
  for (int i = 0; i < 4; ++i) {
    const std::string media = "xl/media/image" + std::to_string(i + 2) + ".png";
    ASSERT_EQ(parts.count(media), 1u) << media;
    EXPECT_EQ(PngSize(parts.at(media)), std::make_pair(cases[i].width, cases[i].height)) << cases[i].file;
  }
  std::vector<std::string> images;
  for (const AnchorLine& a : DrawingAnchors(dir, file)) images.push_back(a.image);
  std::sort(images.begin(), images.end());
  EXPECT_EQ(images, (std::vector<std::string>{"xl/media/image1.png", "xl/media/image2.png", "xl/media/image3.png",
                                              "xl/media/image4.png", "xl/media/image5.png"}));
  ExpectPackageResolves(parts);
}

TEST(PictureFiles, PngIsStoredAsItIs) {
  QY_NEEDS_FIXTURE("lo_wide_60cols.xlsx");
  TempDir dir;
  const std::string png = ReadPackage(kTemplateDir + "/openpyxl_frame_1sheet.xlsx").at("xl/media/image1.png");
  std::ofstream(dir.File("logo.png"), std::ios::binary) << png;
  const std::string file = CopyTemplate(dir, "lo_wide_60cols.xlsx");
  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    ASSERT_FALSE(AddPicture(GetObject(workbook, dispid::kActiveSheet), dir.File("logo.png"), {5, 5, 90, 30}).failed());
    ASSERT_FALSE(Save(workbook).failed());
  }
  EXPECT_EQ(ReadPackage(file).at("xl/media/image2.png"), png);
}

TEST(PictureRefusals, ReasonNamesTheFileAndTheCauseAndNothingChanges) {
  QY_NEEDS_FIXTURE("lo_frame_3sheets.xlsx");
  struct Case {
    const char* name;
    std::string file;
    Rect rect;
    Variant link, save;
    std::string reasonPart;
  };
  TempDir dir;
  const std::string noise = BitmapPath("not_a_picture.bmp");
  const std::string missing = dir.File("no_such_picture.bmp");
  const std::string good = BitmapPath("bmp24_bottomup_64x32.bmp");
  const Rect place{100, 100, 96, 9};
  const std::vector<Case> cases = {
      {"not a picture", noise, place, Variant::I4(0), Variant::I4(1), "not a picture"},
      {"missing file", missing, place, Variant::I4(0), Variant::I4(1), "No such file"},
      {"linked", good, place, Variant::I4(-1), Variant::I4(1), "linking to a picture file is not supported"},
      {"linked, as a flag", good, place, Variant::Bool(true), Variant::I4(1), "linking"},
      {"neither linked nor saved", good, place, Variant::I4(0), Variant::I4(0), "SaveWithDocument"},
      {"no width", good, {100, 100, 0, 9}, Variant::I4(0), Variant::I4(1), "positive width and height, not 0 x 9"},
      {"negative height", good, {100, 100, 96, -3}, Variant::I4(0), Variant::I4(1), "not 96 x -3 points"},
  };
  const std::string file = CopyTemplate(dir, "lo_frame_3sheets.xlsx");
  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
    for (const Case& c : cases) {
      const Outcome refused = AddPicture(sheet, c.file, c.rect, c.link, c.save);
      ASSERT_TRUE(refused.failed()) << c.name;
      EXPECT_NE(refused.reason.find(c.file), std::string::npos) << c.name << ": " << refused.reason;
      EXPECT_NE(refused.reason.find(c.reasonPart), std::string::npos) << c.name << ": " << refused.reason;
      EXPECT_EQ(refused.reason.find('\n'), std::string::npos) << c.name << ": one line";
    }
    // Too few arguments is a call of the wrong shape.
    DispatchRef shapes = GetObject(sheet, dispid::kShapes);
    EXPECT_EQ(Invoke(shapes, dispid::kAddPicture, InvokeKind::Method, {Variant::Text(good), Variant::I4(0)}).code,
              automation::kBadParamCount);
    ASSERT_FALSE(Save(workbook).failed());
  }
  EXPECT_EQ(ReadPackage(file), ReadPackage(kTemplateDir + "/lo_frame_3sheets.xlsx"));
}

TEST(PictureHandOver, AnAddedPictureIsAChangeARefusedOneIsNot) {
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "added" : "refused");
    TempDir dir, out;
    const std::string file = CopyTemplate(dir, "openpyxl_frame_1sheet.xlsx");
    auto log = std::make_shared<HandOverLog>();
    {
      DispatchRef app = StartEngine(out.path().string(), log, "selpost");
      DispatchRef workbook = OpenOrFail(app, file);
      ASSERT_FALSE(Save(workbook).failed());
      const Outcome outcome = AddPicture(GetObject(workbook, dispid::kActiveSheet),
                                         BitmapPath(succeeds ? "bmp32_bgrx_64x32.bmp" : "not_a_picture.bmp"),
                                         {10, 10, 40, 20});
      EXPECT_EQ(outcome.failed(), !succeeds);
    }
    EXPECT_TRUE(log->errors.empty());
    if (succeeds) {
      ASSERT_EQ(log->written, std::vector<std::string>{out.File("selpost_filled.xlsx")});
      EXPECT_EQ(ReadPackage(log->written[0]).count("xl/media/image2.png"), 1u);
    } else {
      EXPECT_TRUE(log->written.empty());
    }
  }
}

// --- A workbook that has no drawing yet.

// Calibri 11 (7 px digits). Sheet1: A 10 -> (2560 + 18) / 256 * 7 = 70.49 ->
// 70 px = 52.5 pt; B-C 20 -> 140.49 -> 140 px = 105 pt; D on the default 8
// digits: 8 * 7 + 5 = 61 -> 64 px = 48 pt. Rows 15 pt, row 2 30 pt.
// Sheet2: A 30 -> 210.49 -> 210 px = 157.5 pt, other columns 48 pt, rows 20 pt.
const std::string kSheet1 =
    std::string(kXmlDeclaration) + "<worksheet xmlns=\"" + kMainNamespace + "\" xmlns:r=\"" + kRelNamespace +
    "\"><sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"1\" width=\"10\" customWidth=\"1\"/>"
    "<col min=\"2\" max=\"3\" width=\"20\" customWidth=\"1\"/></cols>"
    "<sheetData><row r=\"2\" ht=\"30\" customHeight=\"1\"><c r=\"A2\" t=\"inlineStr\"><is><t>kept</t></is></c></row>"
    "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
    "</worksheet>";
const std::string kSheet2 = std::string(kXmlDeclaration) + "<worksheet xmlns=\"" + kMainNamespace +
                            "\"><sheetFormatPr defaultRowHeight=\"20\"/>"
                            "<cols><col min=\"1\" max=\"1\" width=\"30\" customWidth=\"1\"/></cols>"
                            "<sheetData/></worksheet>";

std::string GeneratedWorkbook(const TempDir& dir) {
  MinimalWorkbook book;
  book.sheets = {{"One", kSheet1}, {"Two", kSheet2}};
  book.styles = Stylesheet("<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>");
  const std::string file = dir.File("generated.xlsx");
  WritePackage(file, book.Parts());
  return file;
}

TEST(RangeGeometry, EachSheetMeasuresWithItsOwnSizes) {
  TempDir dir;
  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, GeneratedWorkbook(dir));
  DispatchRef one = GetObject(workbook, dispid::kActiveSheet);
  DispatchRef two = GetObject(one, dispid::kNext);
  ExpectRect(Measure(SheetRange(one, "B2", "C3")), {52.5, 15, 210, 45});
  ExpectRect(Measure(SheetRange(two, "B2", "C3")), {157.5, 20, 96, 40});
  ExpectRect(Measure(SheetRange(one, "D1", "D1")), {262.5, 0, 48, 15});
  // A range taken by Item has its own place too.
  ExpectRect(Measure(Item(SheetRange(two, "A1", "A1"), 3, 2)), {157.5, 40, 48, 20});
}

TEST(PictureOnNewDrawing, SheetGetsADrawingWithItsRelationshipsAndTypes) {
  TempDir dir;
  const std::string file = GeneratedWorkbook(dir);
  const auto before = ReadPackage(file);
  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
    DispatchRef origin = SheetRange(sheet, "A1", "A1");
    ASSERT_FALSE(PutText(origin, 4, 1, "before").failed());
    const Rect range = Measure(SheetRange(sheet, "B2", "C3"));
    const Outcome added = AddPicture(sheet, BitmapPath("bmp8_palette256_63x32.bmp"), Inset(range));
    ASSERT_FALSE(added.failed()) << added.reason;
    ASSERT_FALSE(PutText(origin, 5, 1, "after").failed());
    ASSERT_FALSE(Save(workbook).failed());
  }
  const auto parts = ReadPackage(file);
  ExpectPackageResolves(parts);
  EXPECT_EQ(parts.at("xl/worksheets/sheet2.xml"), before.at("xl/worksheets/sheet2.xml"));

  // worksheet <drawing r:id> -> sheet relationship -> drawing part -> image.
  pugi::xml_document sheet;
  ASSERT_TRUE(sheet.load_string(parts.at("xl/worksheets/sheet1.xml").c_str()));
  const pugi::xml_node root = sheet.document_element();
  ASSERT_EQ(std::distance(root.children("drawing").begin(), root.children("drawing").end()), 1);
  // After the page margins, where the element order puts it.
  EXPECT_STREQ(root.child("drawing").previous_sibling().name(), "pageMargins");
  const std::string drawingId = root.child("drawing").attribute("r:id").value();
  const std::vector<Rel> sheetRels = RelsOf(parts, "xl/worksheets/sheet1.xml");
  ASSERT_EQ(sheetRels.size(), 1u);
  EXPECT_EQ(sheetRels[0].id, drawingId);
  EXPECT_EQ(sheetRels[0].type, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing");
  EXPECT_EQ(sheetRels[0].part, "xl/drawings/drawing1.xml");
  EXPECT_EQ(ContentTypeOf(parts, "xl/drawings/drawing1.xml"), kDrawingType);
  const std::vector<Rel> drawingRels = RelsOf(parts, "xl/drawings/drawing1.xml");
  ASSERT_EQ(drawingRels.size(), 1u);
  EXPECT_EQ(drawingRels[0].part, "xl/media/image1.png");
  // The package had no png type: a default for the extension was added.
  EXPECT_EQ(ContentTypeOf(before, "x.png"), "");
  EXPECT_EQ(ContentTypeOf(parts, "xl/media/image1.png"), "image/png");
  EXPECT_EQ(PngSize(parts.at("xl/media/image1.png")), std::make_pair(63, 32));

  // Inset of B2:C3 (52.5, 15, 210, 45): 54 .. 260 pt, 18 .. 59 pt. B starts at
  // 52.5, C at 157.5; row 2 at 15, row 3 at 45.
  const std::vector<AnchorLine> anchors = DrawingAnchors(dir, file);
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_EQ(anchors[0].sheet, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(anchors[0].from, Marker(1, 1.5, 1, 3));
  EXPECT_EQ(anchors[0].to, Marker(2, 102.5, 2, 14));
  EXPECT_EQ(anchors[0].image, "xl/media/image1.png");

  const ReadWorkbook book = ReadBack(file);
  EXPECT_EQ(book.Value("One", "A2"), "kept");
  EXPECT_EQ(book.Value("One", "A4"), "before");
  EXPECT_EQ(book.Value("One", "A5"), "after");
}

TEST(PictureOnNewDrawing, TwoPicturesShareTheDrawingWithDistinctIdsNamesAndParts) {
  TempDir dir;
  const std::string file = GeneratedWorkbook(dir);
  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    DispatchRef sheet = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kNext);
    ASSERT_FALSE(AddPicture(sheet, BitmapPath("bmp24_bottomup_64x32.bmp"), {0, 0, 50, 25}).failed());
    ASSERT_FALSE(AddPicture(sheet, BitmapPath("bmp24_topdown_50x30.bmp"), {200, 100, 50, 25}).failed());
    ASSERT_FALSE(Save(workbook).failed());
  }
  const auto parts = ReadPackage(file);
  ExpectPackageResolves(parts);
  pugi::xml_document sheet;
  ASSERT_TRUE(sheet.load_string(parts.at("xl/worksheets/sheet2.xml").c_str()));
  // The sheet's root did not declare the relationships namespace: the element
  // brings its own declaration.
  const pugi::xml_node drawing = sheet.document_element().child("drawing");
  EXPECT_STREQ(drawing.attribute("xmlns:r").value(), kRelNamespace);
  EXPECT_EQ(std::distance(sheet.document_element().children("drawing").begin(),
                          sheet.document_element().children("drawing").end()),
            1);

  const std::vector<AnchorLine> anchors = DrawingAnchors(dir, file);
  ASSERT_EQ(anchors.size(), 2u);
  EXPECT_EQ(anchors[0].drawing, anchors[1].drawing);
  EXPECT_NE(anchors[0].name.substr(0, anchors[0].name.find(':')), anchors[1].name.substr(0, anchors[1].name.find(':')));
  EXPECT_NE(anchors[0].name.substr(anchors[0].name.find(':')), anchors[1].name.substr(anchors[1].name.find(':')));
  EXPECT_NE(anchors[0].image, anchors[1].image);
  EXPECT_EQ(PngSize(parts.at(anchors[0].image)), std::make_pair(64, 32));
  EXPECT_EQ(PngSize(parts.at(anchors[1].image)), std::make_pair(50, 30));
  // Column A is 157.5 pt wide, rows 20 pt: (200, 100) lies 42.5 pt into B and
  // at the top of row 6.
  EXPECT_EQ(anchors[1].from, Marker(1, 42.5, 5, 0));
  EXPECT_EQ(RelsOf(parts, anchors[0].drawing).size(), 2u);
}

// --- Range geometry of the templates (figures of tests/media/geometry_test.cpp).

struct RangeCase {
  const char* name;
  const char* workbook;
  const char* cell1;
  const char* cell2;
  Rect want;
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class TemplateRangeGeometry : public ::testing::TestWithParam<RangeCase> {};

TEST_P(TemplateRangeGeometry, LeftTopWidthHeightInPoints) {
  const RangeCase& c = GetParam();
  QY_NEEDS_FIXTURE(c.workbook);
  TempDir dir;
  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, CopyTemplate(dir, c.workbook));
  ExpectRect(Measure(SheetRange(GetObject(workbook, dispid::kActiveSheet), c.cell1, c.cell2)), c.want);
}

// openpyxl: H1:I2 is A-G = 665 px from the left, H+I = 189 px, rows 26 + 22;
// J has no width: 64 px. lo_frame: J40 lies past the stored rows, 100.5 + 28 *
// 18 + 19.5 + 6 * 12.75 = 700.5 pt down; J takes the sheet's default 8.59375
// -> 60 px. Wide: A5:BH20 is 39 + 59 * 62 = 3697 px wide, 16 rows of 15.75 pt.
// xlsxwriter_offset_b2: A1 has the default 64 px and 15 pt.
INSTANTIATE_TEST_SUITE_P(
    Templates, TemplateRangeGeometry,
    ::testing::Values(RangeCase{"openpyxl_logo_area", "openpyxl_frame_1sheet.xlsx", "H1", "I2", {498.75, 0, 141.75, 48}},
                      RangeCase{"openpyxl_default_column", "openpyxl_frame_1sheet.xlsx", "J1", "J1", {640.5, 0, 48, 26}},
                      RangeCase{"openpyxl_table", "openpyxl_frame_1sheet.xlsx", "A5", "I30", {0, 102, 640.5, 468}},
                      RangeCase{"lo_past_the_frame", "lo_frame_3sheets.xlsx", "J40", "J40", {557.25, 700.5, 45, 12.75}},
                      RangeCase{"wide_table", "lo_wide_60cols.xlsx", "A5", "BH20", {0, 99, 2772.75, 252}},
                      RangeCase{"offset_A1", "xlsxwriter_offset_b2.xlsx", "A1", "A1", {0, 0, 48, 15}},
                      RangeCase{"xlsxwriter_one_cell", "xlsxwriter_frame_5sheets_active3.xlsx", "B5", "B5",
                                {45.75, 102, 77.25, 18}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qy::test
