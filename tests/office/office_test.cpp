// The workbooks the three programs write, opened by a real office suite:
// headless LibreOffice reads every output without a complaint, shows every
// cell the run wrote as the user expects it under the template's number
// formats and every other cell as the template shows it, prints the table
// with its borders (and selpost's picture), and the package keeps every
// feature of the template, reachable from the part that owns it.
#define STB_IMAGE_IMPLEMENTATION
#include "tests/office/page_image.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/e2e/paged_run.h"
#include "tests/office/filled_jobs.h"
#include "tests/office/office_convert.h"
#include "tests/office/package_features.h"

namespace qy::test {
namespace {

struct OfficeCase {
  std::string program;  // multitab, monotab or selpost
  TemplateCase tmpl;
  // The job file lacks its last record: the workbook handed over after the
  // read error must open as well as a finished one.
  bool recordMissing = false;
  // The template's sheet loses its drawing (the logo) first, so that the
  // picture gets a drawing part of its own.
  bool withoutDrawing = false;
};

void PrintTo(const OfficeCase& c, std::ostream* os) {
  *os << c.program << " on " << c.tmpl.file << (c.recordMissing ? ", a record missing" : "")
      << (c.withoutDrawing ? ", without its drawing" : "");
}

std::vector<OfficeCase> AllCases() {
  std::vector<OfficeCase> cases;
  for (const char* program : {"multitab", "monotab", "selpost"})
    for (const TemplateCase& t : Templates()) cases.push_back({program, t});
  auto named = [](const std::string& file) {
    for (const TemplateCase& t : Templates())
      if (t.file == file) return t;
    throw std::logic_error("no template " + file);
  };
  cases.push_back({"multitab", named("lo_frame_3sheets.xlsx"), true});
  cases.push_back({"monotab", named("openpyxl_notempty_a5.xlsx"), true});
  cases.push_back({"selpost", named("xlsxwriter_frame_5sheets_active3.xlsx"), true});
  TemplateCase bare = named("openpyxl_frame_1sheet.xlsx");
  bare.counts.pictures = 0;
  cases.push_back({"selpost", bare, false, true});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<OfficeCase>& info) {
  std::string name = info.param.program + "_" + info.param.tmpl.file.substr(0, info.param.tmpl.file.find('.')) +
                     (info.param.recordMissing ? "_record_missing" : "") +
                     (info.param.withoutDrawing ? "_without_drawing" : "");
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The value of attribute `name` in the element text `element`.
std::string AttributeIn(const std::string& element, const std::string& name) {
  std::smatch m;
  const std::regex pattern(" " + name + "=\"([^\"]*)\"");
  return std::regex_search(element, m, pattern) ? m[1].str() : "";
}

// Writes `source` without the drawing of its first sheet: the drawing part,
// its relationships and pictures, the sheet's reference and content type.
void WriteWithoutDrawing(const fs::path& source, const fs::path& target) {
  std::map<std::string, std::string> parts = ReadPackage(source.string());
  const std::string sheet = "xl/worksheets/sheet1.xml", sheetRels = "xl/worksheets/_rels/sheet1.xml.rels";
  const std::regex drawingRel(R"(<Relationship [^>]*relationships/drawing"[^>]*/>)");
  std::smatch rel;
  if (!std::regex_search(parts.at(sheetRels), rel, drawingRel))
    throw std::runtime_error(source.string() + ": the first sheet has no drawing");
  const std::string id = AttributeIn(rel.str(), "Id"), drawing = ResolvePart(sheet, AttributeIn(rel.str(), "Target"));
  const std::string drawingRels = RelsPartOf(drawing);
  const std::regex relElement("<Relationship [^>]*>");
  const std::string pictures = parts.count(drawingRels) ? parts[drawingRels] : "";
  for (std::sregex_iterator m(pictures.begin(), pictures.end(), relElement), end; m != end; ++m)
    parts.erase(ResolvePart(drawing, AttributeIn(m->str(), "Target")));
  parts.erase(drawing);
  parts.erase(drawingRels);
  parts[sheetRels] = std::regex_replace(parts[sheetRels], drawingRel, "");
  parts[sheet] = std::regex_replace(parts[sheet], std::regex("<drawing [^>]*r:id=\"" + id + "\"[^>]*/>"), "");
  parts["[Content_Types].xml"] = std::regex_replace(
      parts["[Content_Types].xml"], std::regex("<Override PartName=\"/" + drawing + "\"[^>]*/>"), "");
  WritePackage(target.string(), PackageParts(parts.begin(), parts.end()));
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "  " + l + "\n";
  return out;
}

class OfficeTest : public ::testing::TestWithParam<OfficeCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::InitCodePage()) << "no code page 936 converter"; }

  // QY_OFFICE_KEEP=<folder> keeps each test's workbooks, CSV files and pages
  // in <folder>/<test name>, to look at what a run produced.
  void TearDown() override {
    const char* keep = std::getenv("QY_OFFICE_KEEP");
    if (!keep || !*keep || work_.empty() || !fs::exists(work_)) return;
    const fs::path target = fs::path(keep) / CaseName({GetParam(), 0});
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::create_directories(target);
    for (const char* entry : {"reference.xlsx", "filled.xlsx", "csv", "pages"})
      if (fs::exists(work_ / entry)) fs::copy(work_ / entry, target / entry, fs::copy_options::recursive);
  }

  // Runs the program on a copy of the template; leaves the written workbook
  // and a pristine copy of the template side by side for the conversions.
  void RunProgramOnTemplate() {
    const OfficeCase& c = GetParam();
    run_ = std::make_unique<PagedRun>(c.program == "multitab"  ? Multitab()
                                      : c.program == "monotab" ? Monotab()
                                                               : Selpost());
    work_ = run_->Drives().parent_path() / "office";
    fs::create_directories(work_);
    if (c.withoutDrawing) {
      WriteWithoutDrawing(SharedTemplate(c.tmpl.file), work_ / "reference.xlsx");
      run_->CopyTemplate((work_ / "reference.xlsx").string());
    } else {
      run_->CopyTemplate(SharedTemplate(c.tmpl.file));
      fs::copy_file(SharedTemplate(c.tmpl.file), work_ / "reference.xlsx");
    }

    fs::path output = run_->OutputPath();
    const std::string readError = c.recordMissing ? MessageLine(c.program, "读表体信息错误!") : "";
    if (c.program == "selpost") {
      const SelpostPlan plan = PlanSelpost(c.tmpl, PagedRun::TemplateHostPath(), c.recordMissing);
      expected_ = plan.expected;
      run_->WriteJobBytes(SelpostJobBytes(plan.header, plan.records));
      fs::copy_file(SharedTemplate("bmp24_bottomup_64x32.bmp"), run_->TempDir() / "post_excel_sheet_pictrue.bmp");
      result_ = run_->Run();
      if (c.recordMissing) {
        EXPECT_EQ(result_.err, readError);
        EXPECT_EQ(result_.out, output.string() + "\n");
        EXPECT_EQ(ReadText(run_->TemplateFile()), ReadText(SharedTemplate(c.tmpl.file))) << "the template is kept";
      } else {
        output = run_->TemplateFile();
        EXPECT_EQ(result_.err, "");
        EXPECT_EQ(result_.out, output.string() + "\n") << "selpost saves over its template and prints its path";
      }
    } else {
      const PagedPlan plan = PlanPaged(c.tmpl, c.program == "monotab", c.recordMissing);
      expected_ = plan.expected;
      run_->WriteJob(plan.job);
      result_ = run_->Run();
      EXPECT_EQ(result_.err, readError);
      EXPECT_EQ(result_.out, output.string() + "\n");
    }
    ASSERT_EQ(result_.exitCode, 0) << result_.err;
    ASSERT_TRUE(fs::exists(output)) << "no workbook written; stderr: " << result_.err;
    fs::copy_file(output, work_ / "filled.xlsx");
  }

  // One CSV and one PDF conversion of both workbooks.
  void Convert() {
    const std::vector<fs::path> books = {work_ / "reference.xlsx", work_ / "filled.xlsx"};
    // A crash of the office on its way out is retried once; a workbook that
    // makes it fail fails again.
    RunResult csv = ConvertToCsv(books, work_ / "csv", work_ / "lo-profile", work_);
    if (csv.exitCode != 0) csv = ConvertToCsv(books, work_ / "csv", work_ / "lo-profile", work_);
    ASSERT_EQ(csv.exitCode, 0) << "CSV conversion failed:\n" << csv.out << csv.err;
    const auto csvReports = OfficeReports(csv.out + csv.err);
    EXPECT_TRUE(csvReports.empty()) << "LibreOffice reported while reading:\n" << Joined(csvReports);
    RunResult pages = RenderWorkbooks(books, work_ / "pages", work_);
    if (pages.exitCode != 0) pages = RenderWorkbooks(books, work_ / "pages", work_);
    ASSERT_EQ(pages.exitCode, 0) << "rendering failed:\n" << pages.out << pages.err;
    const auto pageReports = OfficeReports(pages.out + pages.err);
    EXPECT_TRUE(pageReports.empty()) << "LibreOffice reported while printing:\n" << Joined(pageReports);
  }

  std::unique_ptr<PagedRun> run_;
  fs::path work_;
  RunResult result_;
  Expected expected_;
};

// Every cell of every sheet as LibreOffice displays it.
void CheckCells(const TemplateCase& t, const Expected& expected, const fs::path& csvDir) {
  const auto tmpl = CsvSheets(csvDir, "reference"), filled = CsvSheets(csvDir, "filled");
  ASSERT_EQ(tmpl.size(), t.sheets.size()) << "sheets of the template as LibreOffice reads it";
  ASSERT_EQ(filled.size(), t.sheets.size()) << "sheets of the filled workbook as LibreOffice reads it";
  for (std::size_t s = 0; s < t.sheets.size(); ++s) {
    SCOPED_TRACE("sheet " + t.sheets[s]);
    ASSERT_TRUE(tmpl.count(t.sheets[s]) && filled.count(t.sheets[s])) << "sheet missing from the CSV export";
    const CsvSheet &before = tmpl.at(t.sheets[s]), &after = filled.at(t.sheets[s]);
    const auto sheetCells = expected.cells.find(static_cast<int>(s));
    std::size_t rows = std::max(before.size(), after.size()), columns = 0;
    for (const auto& r : before) columns = std::max(columns, r.size());
    for (const auto& r : after) columns = std::max(columns, r.size());
    if (sheetCells != expected.cells.end())
      for (const auto& [key, text] : sheetCells->second) {
        rows = std::max<std::size_t>(rows, key.first);
        columns = std::max<std::size_t>(columns, key.second);
      }
    std::vector<std::string> wrong;
    for (int r = 1; r <= static_cast<int>(rows); ++r)
      for (int col = 1; col <= static_cast<int>(columns); ++col) {
        std::string want = CsvCell(before, r, col);
        if (sheetCells != expected.cells.end()) {
          auto it = sheetCells->second.find({r, col});
          if (it != sheetCells->second.end()) want = it->second;
        }
        const std::string shown = CsvCell(after, r, col);
        if (shown != want)
          wrong.push_back(ColumnName(col) + std::to_string(r) + " shows \"" + shown + "\", expected \"" + want + "\"");
      }
    if (wrong.size() > 20) wrong.resize(20);
    EXPECT_TRUE(wrong.empty()) << Joined(wrong);
  }
}

// The template's features, still there and still reachable.
void CheckFeatures(const OfficeCase& c, const fs::path& reference, const fs::path& filled, bool pictureAdded) {
  PackageFeatures before = PackageInspector(reference.string()).Inspect();
  PackageFeatures after = PackageInspector(filled.string()).Inspect();
  ASSERT_TRUE(before.problems.empty()) << "the template itself:\n" << Joined(before.problems);
  EXPECT_TRUE(after.problems.empty()) << "the filled workbook:\n" << Joined(after.problems);

  // The counter agrees with the template manifest.
  const FeatureCounts& n = c.tmpl.counts;
  EXPECT_EQ(before.Total(&SheetFeatures::pictures), n.pictures);
  EXPECT_EQ(before.Total(&SheetFeatures::shapes), n.shapes);
  EXPECT_EQ(before.Total(&SheetFeatures::comments), n.comments);
  EXPECT_EQ(before.Total(&SheetFeatures::mergeCells), n.mergeCells);
  EXPECT_EQ(before.Total(&SheetFeatures::validations), n.validations);
  EXPECT_EQ(before.Total(&SheetFeatures::cfRules), n.cfRules);
  EXPECT_EQ(before.Total(&SheetFeatures::frozenPanes), n.frozenPanes);
  EXPECT_EQ(static_cast<int>(before.definedNames.size()), n.definedNames);

  // Every XML part is well formed (VML too, where the template's was).
  const auto partsBefore = ReadPackage(reference.string()), partsAfter = ReadPackage(filled.string());
  auto wellFormed = [](const std::string& text) {
    pugi::xml_document doc;
    return static_cast<bool>(doc.load_buffer(text.data(), text.size()));
  };
  for (const auto& [name, text] : partsAfter) {
    const std::string ext = name.substr(name.rfind('.') + 1);
    if (ext != "xml" && ext != "rels" && ext != "vml") continue;
    const auto old = partsBefore.find(name);
    if (old != partsBefore.end() && !wellFormed(old->second)) continue;
    EXPECT_TRUE(wellFormed(text)) << name << " is not well formed";
  }

  EXPECT_EQ(after.definedNames, before.definedNames);
  EXPECT_EQ(after.activeTab, before.activeTab) << "the workbook opens on the sheet it opened on";
  ASSERT_EQ(after.sheets.size(), before.sheets.size());
  for (std::size_t s = 0; s < before.sheets.size(); ++s) {
    const SheetFeatures &b = before.sheets[s], &a = after.sheets[s];
    SCOPED_TRACE("sheet " + b.name);
    EXPECT_EQ(a.name, b.name);
    const bool pictureSheet = pictureAdded && static_cast<int>(s) == c.tmpl.active;
    EXPECT_EQ(a.pictures, b.pictures + (pictureSheet ? 1 : 0));
    EXPECT_EQ(a.shapes, b.shapes);
    EXPECT_EQ(a.comments, b.comments);
    EXPECT_EQ(a.mergeCells, b.mergeCells);
    EXPECT_EQ(a.validations, b.validations);
    EXPECT_EQ(a.cfRules, b.cfRules);
    EXPECT_EQ(a.frozenPanes, b.frozenPanes);
    EXPECT_EQ(a.tabSelected, b.tabSelected);
    EXPECT_TRUE(b.landscape && b.fitToPage);
    EXPECT_EQ(a.landscape, b.landscape);
    EXPECT_EQ(a.fitToPage, b.fitToPage);
    EXPECT_FALSE(b.columns.empty());
    EXPECT_EQ(a.columns, b.columns);
    EXPECT_FALSE(b.rowHeights.empty());
    EXPECT_EQ(a.rowHeights, b.rowHeights);
  }
}

// The printed pages: one per sheet as the template's; a filled sheet shows a
// ruled line across the table and new text for every record row; a sheet the
// run did not use prints as the template does.
void CheckPages(const TemplateCase& t, const Expected& expected, const fs::path& pageDir, bool pictureAdded) {
  const auto tmplPages = RenderedPages(pageDir, "reference"), filledPages = RenderedPages(pageDir, "filled");
  ASSERT_EQ(tmplPages.size(), t.sheets.size()) << "the template prints one page per sheet";
  ASSERT_EQ(filledPages.size(), tmplPages.size());
  for (std::size_t s = 0; s < tmplPages.size(); ++s) {
    SCOPED_TRACE("page of sheet " + t.sheets[s] + ": " + filledPages[s].string());
    const PageImage before(tmplPages[s].string()), after(filledPages[s].string());
    ASSERT_EQ(after.width(), before.width());
    ASSERT_EQ(after.height(), before.height());
    const auto rows = expected.recordRows.find(static_cast<int>(s));
    if (rows == expected.recordRows.end()) {
      EXPECT_NEAR(after.DarkPixels(), before.DarkPixels(), before.DarkPixels() / 500 + 5) << "an unused sheet";
      continue;
    }
    const Frame frame = FrameOf(before);
    ASSERT_GT(frame.width(), before.width() / 2) << "the template's frame was not found";
    const int ruleLength = frame.width() * 9 / 10;
    const std::vector<Rule> added = AddedRules(after, before, ruleLength);
    ASSERT_GE(static_cast<int>(added.size()), rows->second) << "record rows ruled across the whole table";

    // Bands between ruled lines that carry new text.
    const std::vector<Rule> rules = Rules(after, ruleLength);
    int withText = 0, tableTop = 0;
    for (std::size_t i = 1; i < rules.size(); ++i) {
      if (rules[i].top == added.front().top) tableTop = rules[i - 1].top;
      const int top = rules[i - 1].bottom + 1, bottom = rules[i].top - 1;
      if (bottom - top < 3) continue;
      const int ink = TextInk(after, top, bottom, frame.left, frame.right) -
                      TextInk(before, top, bottom, frame.left, frame.right);
      if (ink >= 20) ++withText;
    }
    EXPECT_GE(withText, rows->second) << "record rows whose text prints";
    // The title block keeps its logo and stamp.
    EXPECT_GE(KeptColour(after, before, tableTop), 0.97) << "the template's pictures and shapes print as before";

    if (!pictureAdded || static_cast<int>(s) != expected.pictureSheet) continue;
    // The test picture's quadrants: red top left, green top right, blue bottom
    // left, yellow bottom right, below the table, in the columns of its cells.
    const Patch red = NewPatch(after, before, Hue::Red), green = NewPatch(after, before, Hue::Green),
                blue = NewPatch(after, before, Hue::Blue), yellow = NewPatch(after, before, Hue::Yellow);
    for (const Patch* p : {&red, &green, &blue, &yellow}) ASSERT_GE(p->count, 20) << "a quadrant of the picture";
    EXPECT_LT(red.x, green.x);
    EXPECT_LT(blue.x, yellow.x);
    EXPECT_LT(red.y, blue.y);
    EXPECT_LT(green.y, yellow.y);
    const int top = std::min(red.top, green.top), bottom = std::max(blue.bottom, yellow.bottom);
    const int left = std::min(red.left, blue.left), right = std::max(green.right, yellow.right);
    EXPECT_GT(top, added.back().bottom) << "the picture lies below the table";
    EXPECT_GT(bottom - top, 10);
    // The borders of a record row mark where LibreOffice draws the columns.
    const std::vector<int> columns = VerticalLines(after, added[0].bottom + 1, added[1].top - 1);
    ASSERT_EQ(static_cast<int>(columns.size()), FrameColumns(t) + 1) << "column borders of a record row";
    const auto [first, last] = expected.pictureColumns;
    EXPECT_GE(left, columns[first]) << "the picture starts in column " << first + 1 << " of the frame";
    EXPECT_LT(left, columns[first + 1]) << "the picture starts in column " << first + 1 << " of the frame";
    EXPECT_GT(right, columns[last]) << "the picture ends in column " << last + 1 << " of the frame";
    EXPECT_LE(right, columns[last + 1]) << "the picture ends in column " << last + 1 << " of the frame";
  }
}

TEST_P(OfficeTest, OpensShowsAndPrintsTheFilledTemplate) {
  const OfficeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(RunProgramOnTemplate());
  ASSERT_NO_FATAL_FAILURE(Convert());

  // selpost's picture: a picture part the template does not have.
  const auto templateParts = ReadPackage((work_ / "reference.xlsx").string());
  bool pictureAdded = false;
  for (const auto& [name, data] : ReadPackage((work_ / "filled.xlsx").string()))
    pictureAdded = pictureAdded || (name.rfind("xl/media/", 0) == 0 && !templateParts.count(name));
  EXPECT_EQ(pictureAdded, c.program == "selpost" && !c.recordMissing);

  {
    SCOPED_TRACE("cells as LibreOffice shows them");
    CheckCells(c.tmpl, expected_, work_ / "csv");
  }
  {
    SCOPED_TRACE("template features in the package");
    CheckFeatures(c, work_ / "reference.xlsx", work_ / "filled.xlsx", pictureAdded);
  }
  {
    SCOPED_TRACE("printed pages");
    CheckPages(c.tmpl, expected_, work_ / "pages", pictureAdded);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, OfficeTest, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace qy::test
