// Opening refuses what is no workbook and says what it is; saving goes through
// a temporary file so a failure leaves the old file whole; workbooks still
// open when the application goes are handed over.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>

#include "tests/engine/engine_session.h"
#include "tests/support/hostile_files.h"
#include "workbook/parts/workbook_document.h"

namespace qy::test {
namespace {

// The temporary stream writes in binary, so no newline translation happens, and it is closed at
// the end of the statement. An empty `bytes` leaves an empty file.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sorted file names in the folder's top level, so the test can compare them with an exact list.
std::vector<std::string> FilesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A package that differs from the minimal workbook only in the content type declared for its main
// part.
PackageParts WithMainType(const std::string& type) {
  MinimalWorkbook book;
  book.mainContentType = type;
  return book.Parts();
}

// Each case makes a file, opens it through Workbooks.Open and expects three things: a failure, an
// empty workbook reference, and a reason that quotes the path and contains the case's phrase.
TEST(OpenFailures, ReasonNamesTheFileAndWhatItIs) {
  TempDir dir;
  struct Refusal {
    std::string name;
    std::function<void(const std::string&)> make;
    std::string says;
  };
  // Eight header bytes padded with zeros to 512 bytes. The test expects the engine to name this
  // file as a legacy .xls workbook.
  const std::string xls = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
  // The noise literal passes its length 8 because it contains a zero byte, which would end a plain
  // C string early.
  const std::vector<Refusal> kRefusals = {
      {"missing.xlsx", [](const std::string&) {}, "No such file"},
      {"folder.xlsx", [](const std::string& p) { std::filesystem::create_directory(p); }, "folder"},
      {"empty.xlsx", [](const std::string& p) { WriteBytes(p, ""); }, "empty"},
      {"table.csv", [](const std::string& p) { WriteBytes(p, "a,b,c\n1,2,3\n"); }, "text file"},
      {"legacy.xls", [&](const std::string& p) { WriteBytes(p, xls); }, "a legacy Excel workbook (.xls)"},
      {"page.xml", [](const std::string& p) { WriteBytes(p, "<?xml version=\"1.0\"?><Workbook/>"); }, "XML"},
      {"noise.bin", [](const std::string& p) { WriteBytes(p, std::string("\x01\x02\xFF\x00\x7F\x80\x00\x13", 8)); },
       "not a spreadsheet file"},
      {"plain.zip", [](const std::string& p) { WritePackage(p, {{"hello.txt", "hi"}}); }, "not a workbook package"},
      {"sheet.ods",
       [](const std::string& p) {
         WritePackage(p, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<x/>"}});
       },
       ".ods"},
      // A binary main part in a package named .xlsx is refused; a file named
      // .xlsb goes to LibreOffice (tests/office).
      {"binary.xlsx",
       [](const std::string& p) { WritePackage(p, WithMainType("application/vnd.ms-excel.sheet.binary.macroEnabled.main")); },
       ".xlsb"},
      {"letter.docx",
       [](const std::string& p) {
         WritePackage(p, WithMainType("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"));
       },
       ".docx"},
      {"cut.xlsx",
       [](const std::string& p) { WriteBytes(p, ReadBytes(kTemplateDir + "/openpyxl_frame_1sheet.xlsx").substr(0, 300)); },
       "damaged zip"},
  };
  // One application serves every case, so a refused open must not disturb the next one.
  DispatchRef app = StartEngine();
  for (const Refusal& refusal : kRefusals) {
    const std::string path = dir.File(refusal.name);
    refusal.make(path);
    DispatchRef workbook;
    Outcome outcome = OpenWorkbook(app, path, workbook);
    EXPECT_TRUE(outcome.failed()) << refusal.name;
    EXPECT_FALSE(workbook);
    EXPECT_NE(outcome.reason.find("'" + path + "'"), std::string::npos) << outcome.reason;
    EXPECT_NE(outcome.reason.find(refusal.says), std::string::npos) << outcome.reason;
  }
}

// The kind of a refusal, for callers that act on the difference; the reason
// names the part once.
TEST(OpenFailures, TheKindTellsWhatWentWrong) {
  // Opens through WorkbookDocument directly, below the automation layer, to read the StatusKind of
  // each refusal.
  TempDir dir;
  using workbook::StatusKind;
  struct KindCase {
    std::string name;
    std::function<void(const std::string&)> make;
    StatusKind kind;
  };
  const std::vector<KindCase> cases = {
      {"missing.xlsx", [](const std::string&) {}, StatusKind::Io},
      {"folder.xlsx", [](const std::string& p) { std::filesystem::create_directory(p); }, StatusKind::NotAFile},
      {"empty.xlsx", [](const std::string& p) { WriteBytes(p, ""); }, StatusKind::NotAFile},
      {"plain.zip", [](const std::string& p) { WritePackage(p, {{"hello.txt", "hi"}}); }, StatusKind::NotAFile},
      {"cut.xlsx", [](const std::string& p) { WriteBytes(p, std::string("PK\x03\x04", 4) + "cut"); },
       StatusKind::Damaged},
      {"crc.xlsx", [](const std::string& p) { WriteBadCrcTemplate(p); }, StatusKind::Damaged},
      {"method.xlsx", [](const std::string& p) { WriteUnsupportedMethodTemplate(p, 14); }, StatusKind::Unsupported},
  };
  for (const KindCase& c : cases) {
    const std::string path = dir.File(c.name);
    c.make(path);
    std::unique_ptr<workbook::WorkbookDocument> document;
    const workbook::Status opened = workbook::WorkbookDocument::Open(path, false, document);
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(opened.kind(), c.kind) << opened.reason();
    // This looks for a second "damaged" after the first one. With no match at all, npos + 1 wraps
    // to 0, the second search finds nothing either, and the check passes. So zero or one
    // occurrence passes, and two fail.
    EXPECT_EQ(opened.reason().find("damaged", opened.reason().find("damaged") + 1), std::string::npos)
        << "said once: " << opened.reason();
  }
}

// A workbook or worksheet part in another namespace than SpreadsheetML's
// (a pre-release one, none at all): readers would show none of the cells
// written into it, so it is refused with the namespace named. The workbook
// part is checked at Workbooks.Open, a worksheet part when it is first used.
TEST(OpenFailures, PartsInANamespaceTheEngineDoesNotReadAreRefused) {
  using workbook::StatusKind;
  // A namespace other than SpreadsheetML's; the engine must refuse parts that use it.
  const std::string preRelease = "http://schemas.microsoft.com/office/excel/2006/2";
  const std::string mainRoot = "<workbook xmlns=\"" + std::string(kMainNamespace) + "\"";
  struct NamespaceCase {
    std::string name;
    std::string workbookRoot;  // replaces mainRoot
    std::string sheetNamespace;
    std::string says;  // empty: the workbook is filled as usual
    bool atOpen = true;
  };
  // The "prefixed" case puts the root element in urn:elsewhere through its prefix even though the
  // default namespace is SpreadsheetML's. "prefixedMain" is the reverse and is accepted, as are
  // the strict namespace and the usual one. "sheet" moves only the worksheet part, so the refusal
  // comes at first use.
  const std::vector<NamespaceCase> cases = {
      {"prerelease", "<workbook xmlns=\"" + preRelease + "\"", kMainNamespace,
       "workbook part 'xl/workbook.xml' is in the XML namespace '" + preRelease + "'"},
      {"prefixed", "<x:workbook xmlns:x=\"urn:elsewhere\" xmlns=\"" + std::string(kMainNamespace) + "\"",
       kMainNamespace, "workbook part 'xl/workbook.xml' is in the XML namespace 'urn:elsewhere'"},
      {"none", "<workbook", kMainNamespace, "workbook part 'xl/workbook.xml' is in no XML namespace"},
      {"sheet", mainRoot, preRelease, "part 'xl/worksheets/sheet1.xml' is in the XML namespace '" + preRelease + "'",
       false},
      {"strict", "<workbook xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"", kMainNamespace, ""},
      {"prefixedMain", "<x:workbook xmlns:x=\"" + std::string(kMainNamespace) + "\" xmlns=\"urn:elsewhere\"",
       kMainNamespace, ""},
  };
  TempDir dir;
  DispatchRef app = StartEngine();
  for (const NamespaceCase& c : cases) {
    MinimalWorkbook book;
    book.sheets = {{"S", "<worksheet xmlns=\"" + c.sheetNamespace + "\"><sheetData/></worksheet>"}};
    PackageParts parts = book.Parts();
    for (auto& [name, xml] : parts) {
      if (name != "xl/workbook.xml") continue;
      xml.replace(xml.find(mainRoot), mainRoot.size(), c.workbookRoot);
      // This is a starts-with test. With a prefixed root, the closing tag and the sheets elements
      // get the same prefix, so the XML stays well formed and those elements share the root's
      // namespace.
      if (c.workbookRoot.rfind("<x:", 0) == 0) {
        // 11 is the length of "</workbook>".
        xml.replace(xml.find("</workbook>"), 11, "</x:workbook>");
        for (auto [from, to] : {std::pair<std::string, std::string>{"<sheets>", "<x:sheets>"},
                                {"</sheets>", "</x:sheets>"},
                                {"<sheet ", "<x:sheet "}})
          xml.replace(xml.find(from), from.size(), to);
      }
    }
    const std::string path = dir.File(c.name + ".xlsx");
    WritePackage(path, parts);

    std::unique_ptr<workbook::WorkbookDocument> document;
    workbook::Status status = workbook::WorkbookDocument::Open(path, false, document);
    workbook::WorksheetPart* part = nullptr;
    // Asking for worksheet 0 makes the document read the sheet part, where the "sheet" case is
    // refused.
    if (status.ok()) status = document->Worksheet(0, part);
    DispatchRef workbook;
    Outcome outcome = OpenWorkbook(app, path, workbook);
    // Accepted namespaces must open through automation and take a written cell.
    if (c.says.empty()) {
      EXPECT_TRUE(status.ok()) << status.reason();
      ASSERT_FALSE(outcome.failed()) << outcome.reason;
      DispatchRef used = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange);
      EXPECT_FALSE(PutText(used, 1, 1, "filled").failed()) << c.name;
      continue;
    }
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.kind(), StatusKind::Unsupported) << status.reason();
    // Workbook-part cases fail at Open. In the sheet case the open succeeds and getting UsedRange
    // fails instead.
    EXPECT_EQ(outcome.failed(), c.atOpen) << c.name << ": " << outcome.reason;
    if (!c.atOpen) {
      ASSERT_TRUE(workbook);
      outcome = Invoke(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange, InvokeKind::PropertyGet);
      EXPECT_TRUE(outcome.failed()) << c.name;
    }
    // Both layers must name the namespace problem and the quoted path.
    for (const std::string& reason : {status.reason(), outcome.reason}) {
      EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
      EXPECT_NE(reason.find("'" + path + "'"), std::string::npos) << reason;
    }
  }
}

TEST(Saving, AFailedSaveLeavesTheOldFileWhole) {
  QY_NEEDS_FIXTURE("lo_frame_3sheets.xlsx");
  TempDir dir;
  const std::string file = CopyTemplate(dir, "lo_frame_3sheets.xlsx");
  const std::string before = ReadBytes(file);
  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef used = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange);
  // 1000 rows of 9 texts, so writing the workbook passes the 16 KiB limit set below.
  for (int row = 40; row < 1040; ++row)
    for (int column = 1; column <= 9; ++column)
      ASSERT_FALSE(PutText(used, row, column, "v" + std::to_string(row * 10 + column)).failed());

  // The disk "fills up" in the middle of the write.
  struct rlimit saved;
  // RLIMIT_FSIZE caps how large a file this process may write. Going past it raises SIGXFSZ, which
  // is ignored here so that the write fails instead of the process ending.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, to 16 * 1024 = 16384 bytes, so it can be raised back.
  small.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Outcome failed = Save(workbook);
  // The limits and the signal handler are restored before any assertion, because an early return
  // from a failed ASSERT would leave every later write capped.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_TRUE(failed.failed());
  EXPECT_NE(failed.reason.find("'" + file + "'"), std::string::npos) << failed.reason;
  // The file's bytes are unchanged, and the folder holds only the original, with no temporary file
  // left behind.
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"lo_frame_3sheets.xlsx"});  // no temporary file left

  // The workbook is still open and the next save succeeds.
  ASSERT_FALSE(Save(workbook).failed());
  // Row 40, column 1 received "v" + (40 * 10 + 1), which is "v401".
  EXPECT_EQ(ReadBack(file).Value("第1页", "A40"), "v401");
}

TEST(Saving, FailuresSayWhy) {
  TempDir dir;
  const std::string file = CopyTemplate(dir, "openpyxl_frame_1sheet.xlsx");
  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef used = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange);
  ASSERT_FALSE(PutText(used, 6, 3, "kept").failed());

  // Into a folder that does not exist: the workbook stays open.
  const std::string nowhere = dir.File("missing/out.xlsx");
  // Close takes SaveChanges true, a Filename and an omitted third argument. The target folder does
  // not exist, so the close fails, and the reason must name that folder.
  Outcome closed = Invoke(workbook, dispid::kClose, InvokeKind::Method,
                          {Variant::Bool(true), Variant::Text(nowhere), Variant::Omitted()});
  EXPECT_TRUE(closed.failed());
  EXPECT_NE(closed.reason.find(dir.File("missing")), std::string::npos) << closed.reason;
  // The cell is still readable, so the workbook stayed open after the failed close.
  EXPECT_EQ(TextOf(Item(used, 6, 3)), "kept");

  // Over a folder.
  std::filesystem::create_directory(dir.File("taken.xlsx"));
  closed = Invoke(workbook, dispid::kClose, InvokeKind::Method,
                  {Variant::Bool(true), Variant::Text(dir.File("taken.xlsx")), Variant::Omitted()});
  EXPECT_TRUE(closed.failed());
  EXPECT_NE(closed.reason.find("taken.xlsx"), std::string::npos) << closed.reason;

  // Close with SaveChanges writes where it is told and closes.
  ASSERT_FALSE(Invoke(workbook, dispid::kClose, InvokeKind::Method,
                      {Variant::Bool(true), Variant::Text(dir.File("copy.xlsx")), Variant::Omitted()}).failed());
  EXPECT_EQ(ReadBack(dir.File("copy.xlsx")).Value("材料表", "C6"), "kept");
  EXPECT_EQ(ReadBytes(file), ReadBytes(kTemplateDir + "/openpyxl_frame_1sheet.xlsx"));

  // A workbook opened read-only is not saved over its file.
  DispatchRef books = GetObject(app, dispid::kWorkbooks);
  Variant result;
  // This Open passes ReadOnly true and no padding. Save on the result must then fail with a reason
  // that says "read-only".
  ASSERT_FALSE(Invoke(books, dispid::kOpen, InvokeKind::Method, {Variant::Text(file), Variant::Bool(true)}, result).failed());
  Outcome readOnly = Save(result.TakeObject());
  EXPECT_TRUE(readOnly.failed());
  EXPECT_NE(readOnly.reason.find("read-only"), std::string::npos) << readOnly.reason;
}

TEST(Saving, SavingThroughALinkReplacesTheFileItNames) {
  TempDir dir;
  const std::string file = CopyTemplate(dir, "openpyxl_frame_1sheet.xlsx");
  const std::string link = dir.File("link.xlsx");
  // The workbook is opened through a symbolic link. After the save the link must still be a link,
  // and the file it names must hold the new value.
  std::filesystem::create_symlink(file, link);
  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, link);
  ASSERT_FALSE(PutText(GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange), 6, 3, "linked").failed());
  ASSERT_FALSE(Save(workbook).failed());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBack(file).Value("材料表", "C6"), "linked");
}

// Saved over its own file, a workbook reads what it has not read yet from
// the saved file, where a dropped part moved every later one: a sheet first
// touched after the save, and the parts a second save and a copy written on
// closing copy through, come out whole.
TEST(Saving, SavedOverItsFileTheWorkbookGoesOnFromTheSavedFile) {
  TempDir dir;
  MinimalWorkbook book;
  book.sheets = {{"Calc", "<row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f>A1*2</f><v>4</v></c></row>"},
                 {"Later", "<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>"}};
  const std::string chain = std::string(kXmlDeclaration) + "<calcChain xmlns=\"" + kMainNamespace + "\"><c r=\"B1\" i=\"1\"/></calcChain>";
  const std::string kept = "<Properties>kept byte for byte</Properties>";
  book.extraParts = {{"docProps/custom.xml", kept}};
  book.extraWorkbookRels = "<Relationship Id=\"rIdC\" Type=\"" + std::string(kRelNamespace) +
                           "/calcChain\" Target=\"calcChain.xml\"/>";
  book.extraContentTypes = "<Override PartName=\"/xl/calcChain.xml\" "
                           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/>";
  // The calculation chain first, so that dropping it moves every other part.
  PackageParts parts = book.Parts();
  // The calculation chain is placed first in the zip, so removing it on save shifts the position
  // of every later part in the saved file.
  parts.insert(parts.begin(), {"xl/calcChain.xml", chain});
  const std::string file = dir.File("calc.xlsx");
  WritePackage(file, parts);

  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef calc = GetObject(workbook, dispid::kActiveSheet);
  // Writing over B1, which holds a formula, makes the engine drop the calculation chain.
  ASSERT_FALSE(PutText(SheetRange(calc, "B1", "B1"), 1, 1, "9").failed());  // drops the chain
  ASSERT_FALSE(Save(workbook).failed());
  // The "Later" sheet, reached through Next, is first touched only after the save. Its cells must
  // therefore be read correctly from the saved file, where its part has moved.
  ASSERT_FALSE(PutText(SheetRange(GetObject(calc, dispid::kNext), "A2", "A2"), 1, 1, "after").failed());
  ASSERT_FALSE(Save(workbook).failed());
  ASSERT_FALSE(Invoke(workbook, dispid::kClose, InvokeKind::Method,
                      {Variant::Bool(true), Variant::Text(dir.File("copy.xlsx")), Variant::Omitted()}).failed());

  // The file saved twice and the copy written on close must both be whole. The custom properties
  // part must be kept byte for byte, and the chain must be gone.
  for (const std::string& saved : {file, dir.File("copy.xlsx")}) {
    ReadWorkbook back = ReadBack(saved);
    EXPECT_EQ(back.Value("Calc", "B1"), "9") << saved;
    EXPECT_EQ(back.Value("Later", "A1"), "7") << saved;
    EXPECT_EQ(back.Value("Later", "A2"), "after") << saved;
    auto written = ReadPackage(saved);
    EXPECT_EQ(written["docProps/custom.xml"], kept) << saved;
    EXPECT_FALSE(written.count("xl/calcChain.xml")) << saved;
  }
}

// Four workbooks. The untouched one was never saved and is handed over. The saved one was changed
// and then saved, so it is not. The third was saved and then changed, so it is handed over. The
// closed one was closed without saving, so it is not. Hand-over happens only when the application
// scope ends.
TEST(HandOver, WritesExactlyTheWorkbooksNotSavedSinceOpenedOrChanged) {
  QY_NEEDS_FIXTURE("lo_frame_3sheets.xlsx");
  TempDir dir;
  TempDir out;
  const std::string untouched = CopyTemplate(dir, "openpyxl_frame_1sheet.xlsx");
  const std::string saved = CopyTemplate(dir, "lo_notempty_a5_a6.xlsx");
  const std::string changedAfterSave = CopyTemplate(dir, "lo_frame_3sheets.xlsx");
  const std::string closed = CopyTemplate(dir, "xlsxwriter_offset_b2.xlsx");
  const std::string savedBytesBefore = ReadBytes(changedAfterSave);
  auto log = std::make_shared<HandOverLog>();
  {
    DispatchRef app = StartEngine(out.path().string(), log, "multitab");
    // The returned reference is dropped at once, yet the workbook stays open in the application
    // and is handed over later.
    OpenOrFail(app, untouched);
    DispatchRef savedBook = OpenOrFail(app, saved);
    ASSERT_FALSE(PutText(GetObject(GetObject(savedBook, dispid::kActiveSheet), dispid::kUsedRange), 9, 1, "s").failed());
    ASSERT_FALSE(Save(savedBook).failed());
    DispatchRef changedBook = OpenOrFail(app, changedAfterSave);
    ASSERT_FALSE(Save(changedBook).failed());
    ASSERT_FALSE(PutText(GetObject(GetObject(changedBook, dispid::kActiveSheet), dispid::kUsedRange), 9, 2, "late").failed());
    DispatchRef closedBook = OpenOrFail(app, closed);
    ASSERT_FALSE(PutText(GetObject(GetObject(closedBook, dispid::kActiveSheet), dispid::kUsedRange), 9, 2, "gone").failed());
    // Close with no arguments closes without writing, so the "gone" workbook appears in neither
    // the log nor its file.
    ASSERT_FALSE(Invoke(closedBook, dispid::kClose, InvokeKind::Method).failed());
    EXPECT_TRUE(log->written.empty());
  }
  EXPECT_TRUE(log->errors.empty());
  // Files are named from the stem: the first is "multitab_filled.xlsx" and the next gets "_2". The
  // untouched workbook comes first, then the one changed after saving.
  ASSERT_EQ(log->written, (std::vector<std::string>{out.File("multitab_filled.xlsx"), out.File("multitab_filled_2.xlsx")}));
  EXPECT_EQ(ReadBack(log->written[0]).sheets, std::vector<std::string>{"材料表"});
  EXPECT_EQ(ReadBack(log->written[1]).Value("第1页", "B9"), "late");
  // The file changed through the save before "late" was written. It does not contain "late", which
  // reached only the hand-over copy.
  EXPECT_NE(ReadBytes(changedAfterSave), savedBytesBefore);  // saved once, before "late"
  EXPECT_EQ(ReadBack(changedAfterSave).Value("第1页", "B9"), "");
}

// The run names the hand-over as a step; the application's end then writes
// nothing again.
TEST(HandOver, TheNamedStepWritesOnceAndTheEndNothingMore) {
  TempDir dir;
  const std::string file = CopyTemplate(dir, "openpyxl_notempty_a5.xlsx");
  auto log = std::make_shared<HandOverLog>();
  workbook::EngineOptions options;
  options.handOverDir = dir.path().string();
  options.handOverStem = "multitab";
  options.onHandOver = [log](const std::string& path) { log->written.push_back(path); };
  // Engine::Start gives direct access to the hand-over step and to the application reference.
  workbook::Engine engine = workbook::Engine::Start(std::move(options));
  {
    DispatchRef workbook = OpenOrFail(engine.application, file);
    EXPECT_TRUE(log->written.empty());
    engine.HandOverOpenWorkbooks();
    ASSERT_EQ(log->written, std::vector<std::string>{dir.File("multitab_filled.xlsx")});
    // A second call writes nothing, and neither does the release of the application on the next
    // line; the log stays at one entry.
    engine.HandOverOpenWorkbooks();
    engine.application.Reset();
  }
  EXPECT_EQ(log->written.size(), 1u);
  engine.HandOverOpenWorkbooks();  // the application is gone: nothing to do
  EXPECT_EQ(log->written.size(), 1u);
}

// The hand-over waits for the last engine object to be released, in whatever order the references
// are dropped.
TEST(HandOver, HappensWhenTheLastObjectGoesWhateverTheOrder) {
  QY_NEEDS_FIXTURE("lo_wide_60cols.xlsx");
  TempDir dir;
  const std::string file = CopyTemplate(dir, "lo_wide_60cols.xlsx");
  const std::string templateBytes = ReadBytes(file);
  auto log = std::make_shared<HandOverLog>();
  DispatchRef app = StartEngine(dir.path().string(), log, "monotab");
  DispatchRef workbook = OpenOrFail(app, file);
  DispatchRef sheet = GetObject(workbook, dispid::kActiveSheet);
  // Column 55 is "BC": (54 % 26) gives 'C', then 54 / 26 = 2 gives 'B'. This cell reference is
  // kept after every other reference is released.
  DispatchRef cell = Item(GetObject(sheet, dispid::kUsedRange), 5, 55);
  ASSERT_FALSE(PutText(GetObject(sheet, dispid::kUsedRange), 5, 55, "BC5").failed());
  app.Reset();
  workbook.Reset();
  sheet.Reset();
  EXPECT_TRUE(log->written.empty());
  // The application, workbook and sheet references are gone, but the cell object still reads the
  // workbook, and nothing has been written yet.
  EXPECT_EQ(TextOf(cell), "BC5");  // the objects still work
  cell.Reset();
  ASSERT_EQ(log->written, std::vector<std::string>{dir.File("monotab_filled.xlsx")});
  EXPECT_EQ(ReadBack(log->written[0]).Value("宽表", "BC5"), "BC5");
  EXPECT_EQ(ReadBytes(file), templateBytes);  // the template itself is never written
}

// Default stem "test", so the hand-over target in `dir` is "test_filled.xlsx".
TEST(HandOver, NothingAfterQuitOrWithoutAFolderAndFailuresAreReported) {
  TempDir dir;
  const std::string file = CopyTemplate(dir, "openpyxl_notempty_a5.xlsx");
  auto log = std::make_shared<HandOverLog>();
  {
    DispatchRef app = StartEngine(dir.path().string(), log);
    OpenOrFail(app, file);
    // After Quit, releasing the application writes nothing.
    ASSERT_FALSE(Invoke(app, dispid::kQuit, InvokeKind::Method).failed());
  }
  {
    // With no folder given, there is no hand-over and no error.
    DispatchRef app = StartEngine("", log);
    OpenOrFail(app, file);
  }
  EXPECT_TRUE(log->written.empty());
  EXPECT_TRUE(log->errors.empty());

  // A folder already takes the target name. The hand-over must report one error naming that path
  // and write nothing.
  std::filesystem::create_directory(dir.File("test_filled.xlsx"));  // the target is taken by a folder
  {
    DispatchRef app = StartEngine(dir.path().string(), log);
    OpenOrFail(app, file);
  }
  EXPECT_TRUE(log->written.empty());
  ASSERT_EQ(log->errors.size(), 1u);
  EXPECT_NE(log->errors[0].find(dir.File("test_filled.xlsx")), std::string::npos) << log->errors[0];
  {
    // A hand-over folder that does not exist gives a second error, and that error names the
    // folder.
    DispatchRef app = StartEngine(dir.File("no/such/folder"), log);
    OpenOrFail(app, file);
  }
  ASSERT_EQ(log->errors.size(), 2u);
  EXPECT_NE(log->errors[1].find("no/such/folder"), std::string::npos) << log->errors[1];
}

}  // namespace
}  // namespace qy::test
