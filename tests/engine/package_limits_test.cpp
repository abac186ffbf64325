// What a template's zip may inflate to: a part and the whole package are
// bounded by absolute sizes, whatever their compression ratio. Sheets that
// compress a thousand times are real (formatted empty rows, blanks between
// elements) and are filled; zip bombs end at Workbooks.Open, refused from the
// sizes they declare or where they outgrow them, never inflated in full.
#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <fstream>

#include "tests/engine/engine_session.h"
#include "workbook/package/zip_package.h"
#include "workbook/parts/workbook_document.h"

namespace qy::test {
namespace {

// One zip entry given compressed: its deflated bytes and what it declares.
struct DeflatedEntry {
  std::string name;
  std::string deflated;
  std::uint32_t size = 0;  // declared; packages here stay below 4 GiB
  std::uint32_t crc = 0;
};

// Deflates `text` on `stream` up to a full flush (or the end), so that what
// follows may be repeated or appended without reference to it.
std::string DeflatePiece(z_stream& stream, const std::string& text, int flush) {
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  char buffer[1 << 16];
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    deflate(&stream, flush);
    out.append(buffer, sizeof buffer - stream.avail_out);
  } while (stream.avail_out == 0);
  return out;
}

// `head`, then `chunk` `count` times, then `tail`, deflated. The chunk is
// compressed once and its bytes repeated, so gigabytes cost milliseconds.
DeflatedEntry Repeating(const std::string& name, const std::string& head, const std::string& chunk, std::uint32_t count,
                        const std::string& tail) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  DeflatedEntry entry;
  entry.name = name;
  entry.deflated = DeflatePiece(stream, head, Z_FULL_FLUSH);
  const std::string block = DeflatePiece(stream, chunk, Z_FULL_FLUSH);
  for (std::uint32_t i = 0; i < count; ++i) entry.deflated += block;
  entry.deflated += DeflatePiece(stream, tail, Z_FINISH);
  deflateEnd(&stream);
  auto crcOf = [](const std::string& text) {
    return crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  };
  uLong crc = crcOf(head);
  const uLong chunkCrc = crcOf(chunk);
  for (std::uint32_t i = 0; i < count; ++i) crc = crc32_combine(crc, chunkCrc, static_cast<z_off_t>(chunk.size()));
  crc = crc32_combine(crc, crcOf(tail), static_cast<z_off_t>(tail.size()));
  entry.crc = static_cast<std::uint32_t>(crc);
  entry.size = static_cast<std::uint32_t>(head.size() + std::uint64_t{chunk.size()} * count + tail.size());
  return entry;
}

void AppendLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip archive of deflated entries, written field by field so that an entry
// may declare what it likes.
void WriteZip(const std::string& path, const std::vector<DeflatedEntry>& entries) {
  std::string file, directory;
  for (const DeflatedEntry& e : entries) {
    const auto offset = static_cast<std::uint32_t>(file.size());
    auto common = [&](std::string& out) {
      AppendLe(out, 20, 2);  // version needed
      AppendLe(out, 0, 2);   // flags
      AppendLe(out, 8, 2);   // deflated
      AppendLe(out, 0, 4);   // time and date
      AppendLe(out, e.crc, 4);
      AppendLe(out, static_cast<std::uint32_t>(e.deflated.size()), 4);
      AppendLe(out, e.size, 4);
      AppendLe(out, static_cast<std::uint32_t>(e.name.size()), 2);
      AppendLe(out, 0, 2);  // extra field
    };
    file += "PK\x03\x04";
    common(file);
    file += e.name + e.deflated;
    directory += "PK\x01\x02";
    AppendLe(directory, 20, 2);  // made by
    common(directory);
    AppendLe(directory, 0, 2);  // comment
    AppendLe(directory, 0, 2);  // disk
    AppendLe(directory, 0, 2);  // internal attributes
    AppendLe(directory, 0, 4);  // external attributes
    AppendLe(directory, offset, 4);
    directory += e.name;
  }
  const auto directoryAt = static_cast<std::uint32_t>(file.size());
  file += directory + "PK\x05\x06";
  AppendLe(file, 0, 4);  // disks
  AppendLe(file, static_cast<std::uint32_t>(entries.size()), 2);
  AppendLe(file, static_cast<std::uint32_t>(entries.size()), 2);
  AppendLe(file, static_cast<std::uint32_t>(directory.size()), 4);
  AppendLe(file, directoryAt, 4);
  AppendLe(file, 0, 2);  // comment
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
}

constexpr std::uint32_t kMiB = 1024 * 1024;
const std::string kBlankMiB(kMiB, ' ');
const char* const kSheetPart = "xl/worksheets/sheet1.xml";

// A minimal workbook whose sheets are `sheets` (the first is named
// "Sheet1", the rest follow) and whose other parts are deflated as they are.
std::vector<DeflatedEntry> Workbook(std::vector<DeflatedEntry> sheets) {
  MinimalWorkbook book;
  book.sheets.clear();
  for (std::size_t i = 0; i < sheets.size(); ++i) book.sheets.push_back({"Sheet" + std::to_string(i + 1), ""});
  std::vector<DeflatedEntry> entries;
  for (const auto& [name, text] : book.Parts()) {
    if (name.rfind("xl/worksheets/", 0) == 0) continue;
    entries.push_back(Repeating(name, text, "", 0, ""));
  }
  entries.insert(entries.end(), sheets.begin(), sheets.end());
  return entries;
}

// A sheet with one cell in A1 and `blankMiB` mebibytes of blanks after its row.
DeflatedEntry BlankPaddedSheet(const std::string& name, std::uint32_t blankMiB) {
  return Repeating(name,
                   std::string(kXmlDeclaration) + "<worksheet xmlns=\"" + kMainNamespace +
                       "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                   kBlankMiB, blankMiB, "</sheetData></worksheet>");
}

TEST(PackageLimits, ASheetThatCompressesAThousandTimesIsFilled) {
  TempDir dir;
  const std::string file = dir.File("compressed.xlsx");
  WriteZip(file, Workbook({BlankPaddedSheet(kSheetPart, 40)}));
  ASSERT_LT(std::filesystem::file_size(file), 100u * 1024);  // 40 MiB in less than 100 KiB

  {
    DispatchRef app = StartEngine();
    DispatchRef workbook = OpenOrFail(app, file);
    ASSERT_TRUE(workbook);
    DispatchRef used = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange);
    EXPECT_EQ(TextOf(Item(used, 1, 1)), "1");
    ASSERT_FALSE(PutText(used, 2, 1, "filled").failed());
    ASSERT_FALSE(Save(workbook).failed());
  }
  DispatchRef app = StartEngine();
  DispatchRef workbook = OpenOrFail(app, file);
  ASSERT_TRUE(workbook);
  DispatchRef used = GetObject(GetObject(workbook, dispid::kActiveSheet), dispid::kUsedRange);
  EXPECT_EQ(TextOf(Item(used, 2, 1)), "filled");
}

// Each bomb is a few megabytes on disk and would take gigabytes inflated.
TEST(PackageLimits, ZipBombsEndAtOpenWithTheirReason) {
  using workbook::StatusKind;
  struct BombCase {
    std::string name;
    std::function<std::vector<DeflatedEntry>()> entries;
    StatusKind kind;
    std::string says;
  };
  const std::vector<BombCase> cases = {
      {"declares3GiB", [] { return Workbook({BlankPaddedSheet(kSheetPart, 3072)}); }, StatusKind::Unsupported,
       "part 'xl/worksheets/sheet1.xml' inflates to 3221225679 bytes, more than the limit of 536870912 bytes"},
      // Declares 1 MiB and holds 3 GiB: inflating stops where it outgrows what it declared.
      {"hides3GiB",
       [] {
         std::vector<DeflatedEntry> entries = Workbook({BlankPaddedSheet(kSheetPart, 3072)});
         entries.back().size = kMiB;
         return entries;
       },
       StatusKind::Damaged,
       "part 'xl/worksheets/sheet1.xml' is damaged: it inflates to more than the 1048576 bytes it declares"},
      // Three sheets of 400 MiB, each within the limit of a part.
      {"package1200MiB",
       [] {
         return Workbook({BlankPaddedSheet(kSheetPart, 400), BlankPaddedSheet("xl/worksheets/sheet2.xml", 400),
                          BlankPaddedSheet("xl/worksheets/sheet3.xml", 400)});
       },
       StatusKind::Unsupported, "its parts inflate to more than the limit of 1073741824 bytes for a whole package"},
  };
  static_assert(workbook::kMaxPartBytes == 512ULL * kMiB && workbook::kMaxPackageBytes == 1024ULL * kMiB,
                "the cases are sized for these limits");
  TempDir dir;
  for (const BombCase& c : cases) {
    const std::string path = dir.File(c.name + ".xlsx");
    WriteZip(path, c.entries());
    EXPECT_LT(std::filesystem::file_size(path), 8u * kMiB) << c.name;
    std::unique_ptr<workbook::WorkbookDocument> document;
    const std::clock_t began = std::clock();
    const workbook::Status opened = workbook::WorkbookDocument::Open(path, false, document);
    // Inflating a gigabyte takes the best part of a second of processor time.
    EXPECT_LT(static_cast<double>(std::clock() - began) / CLOCKS_PER_SEC, 0.3) << c.name << " was inflated";
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(opened.kind(), c.kind) << opened.reason();
    EXPECT_NE(opened.reason().find(c.says), std::string::npos) << opened.reason();
    EXPECT_NE(opened.reason().find("'" + path + "'"), std::string::npos) << opened.reason();
  }
}

}  // namespace
}  // namespace qy::test
