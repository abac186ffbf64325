// Helpers for driving the engine through its automation interface in tests:
// calls by DISPID, a temporary folder, template copies and read-back.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "automation/dispatch.h"
#include "automation/excel_dispids.h"
#include "tests/support/workbook_reader.h"
#include "testkit/xlsx_package_writer.h"
#include "workbook/engine.h"
#include "tests/support/fixture_files.h"

namespace qy::test {

using automation::ArgList;
using automation::DispatchRef;
using automation::DispId;
using automation::InvokeKind;
using automation::Outcome;
using automation::Variant;
using automation::VarType;
namespace dispid = qy::dispid;

// Templates are opened from this folder directly, or copied out of it by CopyTemplate before a
// test writes to them.
inline const std::string kTemplateDir = QY_FIXTURE_DIR;

inline const std::vector<std::string> kTemplates = fixtures::MadeFixtures({
    "lo_frame_3sheets.xlsx",      "xlsxwriter_frame_5sheets_active3.xlsx", "openpyxl_frame_1sheet.xlsx",
    "xlsxwriter_offset_b2.xlsx",  "openpyxl_notempty_a5.xlsx",             "lo_notempty_a5_a6.xlsx",
    "lo_wide_60cols.xlsx"});

// A folder of its own under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  // The folder name ends in a number from std::random_device, so tests running side by side work
  // in separate folders.
  TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("engine_test_" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor; anything
  // left behind stays on disk.
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // This only builds the path; nothing is created.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A writable copy of a template in `dir`.
inline std::string CopyTemplate(const TempDir& dir, const std::string& name) {
  const std::string target = dir.File(name);
  // overwrite_existing lets the same template be copied twice into one folder. Owner write is then
  // added so the engine can save over the copy, whatever permissions it was given.
  std::filesystem::copy_file(kTemplateDir + "/" + name, target, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  return target;
}

// Reads through the separate reader program named by QY_READ_XLSX, so the saved files are checked
// independently of the engine.
inline ReadWorkbook ReadBack(const std::string& file) { return ReadWorkbookFile(QY_READ_XLSX, file); }

// `args` is taken by value and lent to Invoke as a pointer and count, so the variants live until
// the call returns. Arguments are passed in the order given.
inline Outcome Invoke(const DispatchRef& object, DispId id, InvokeKind kind, std::vector<Variant> args,
                      Variant& result) {
  return object->Invoke(id, kind, ArgList{args.data(), args.size()}, result);
}

// Calls that need only the outcome; the result is dropped.
inline Outcome Invoke(const DispatchRef& object, DispId id, InvokeKind kind, std::vector<Variant> args = {}) {
  Variant ignored;
  return Invoke(object, id, kind, std::move(args), ignored);
}

// A property get or method call that must succeed and yield an object.
inline DispatchRef GetObject(const DispatchRef& object, DispId id, std::vector<Variant> args = {},
                             InvokeKind kind = InvokeKind::PropertyGet) {
  Variant result;
  Outcome outcome = Invoke(object, id, kind, std::move(args), result);
  EXPECT_FALSE(outcome.failed()) << outcome.reason;
  EXPECT_EQ(result.type(), VarType::Object);
  return result.TakeObject();
}

inline Variant GetValue(const DispatchRef& object, DispId id, std::vector<Variant> args = {}) {
  Variant result;
  Outcome outcome = Invoke(object, id, InvokeKind::PropertyGet, std::move(args), result);
  EXPECT_FALSE(outcome.failed()) << outcome.reason;
  return result;
}

// "<not text>" matches none of the tests' expected texts, so a non-text result fails the
// comparison and shows up in its message.
inline std::string TextOf(const DispatchRef& range) {
  Variant text = GetValue(range, dispid::kText);
  return text.type() == VarType::Text ? text.AsText() : "<not text>";
}

// Item(row, column) of a range.
inline DispatchRef Item(const DispatchRef& range, int row, int column) {
  return GetObject(range, dispid::kItem, {Variant::I4(row), Variant::I4(column)});
}

// The value goes after the row and column indices, as the last argument of the property put.
inline Outcome PutItem(const DispatchRef& range, int row, int column, Variant value) {
  return Invoke(range, dispid::kItem, InvokeKind::PropertyPut, {Variant::I4(row), Variant::I4(column), std::move(value)});
}

inline Outcome PutText(const DispatchRef& range, int row, int column, const std::string& text) {
  return PutItem(range, row, column, Variant::Text(text));
}

// The border call the programs make: continuous, weight as a 16-bit value.
inline Outcome Border(const DispatchRef& range, Variant weight) {
  return Invoke(range, dispid::kBorderAround, InvokeKind::Method,
                {Variant::I2(1), std::move(weight), Variant::I2(1), Variant::UI4(0)});
}

inline DispatchRef SheetRange(const DispatchRef& sheet, const std::string& cell1, const std::string& cell2) {
  return GetObject(sheet, dispid::kRange, {Variant::Text(cell1), Variant::Text(cell2)});
}

// An application with its hand-over going to `dir`, recording what it reports.
struct HandOverLog {
  std::vector<std::string> written;
  std::vector<std::string> errors;
};

// With an empty handOverDir, no hand-over is written (see HandOver tests). Callbacks are installed
// only when a log is given.
inline DispatchRef StartEngine(const std::string& handOverDir = "", std::shared_ptr<HandOverLog> log = nullptr,
                               const std::string& stem = "test") {
  workbook::EngineOptions options;
  options.handOverDir = handOverDir;
  options.handOverStem = stem;
  if (log) {
    options.onHandOver = [log](const std::string& path) { log->written.push_back(path); };
    options.onHandOverError = [log](const std::string& reason) { log->errors.push_back(reason); };
  }
  return workbook::CreateApplication(std::move(options));
}

// Workbooks.Open the way the programs call it: Filename, ReadOnly 0, the rest omitted.
inline Outcome OpenWorkbook(const DispatchRef& app, const std::string& path, DispatchRef& workbook) {
  DispatchRef books = GetObject(app, dispid::kWorkbooks);
  std::vector<Variant> args = {Variant::Text(path), Variant::I2(0)};
  while (args.size() < static_cast<std::size_t>(dispid::kOpenArgCount)) args.push_back(Variant::Omitted());
  Variant result;
  Outcome outcome = Invoke(books, dispid::kOpen, InvokeKind::Method, std::move(args), result);
  if (!outcome.failed()) workbook = result.TakeObject();
  return outcome;
}

inline DispatchRef OpenOrFail(const DispatchRef& app, const std::string& path) {
  DispatchRef workbook;
  Outcome outcome = OpenWorkbook(app, path, workbook);
  EXPECT_FALSE(outcome.failed()) << outcome.reason;
  return workbook;
}

inline Outcome Save(const DispatchRef& workbook) { return Invoke(workbook, dispid::kSave, InvokeKind::Method); }

// "A1", "AB7", "XFD1": written out here independently of the engine.
inline std::string CellRefForTest(int row, int column) {
  std::string letters;
  for (int c = column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

// Count of non-overlapping occurrences of `needle` in `text`.
inline int CountOf(const std::string& text, const std::string& needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

}  // namespace qy::test
