// Headless LibreOffice as the reader a user has: workbooks converted to CSV
// (one file per sheet, cells as displayed) and rendered to PNG pages through
// tools/render_workbook.sh, each conversion bounded in time and in a profile
// of its own so that tests running side by side do not share an office.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"

namespace qy::test {

// Every sheet to a file of its own, UTF-8, cells as displayed under their
// number formats ("save cell contents as shown").
inline const char* kCsvFilter = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1";
constexpr int kConversionSeconds = 180;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The lines of LibreOffice's output that are not its ordinary progress lines:
// a load error, a repair, a warning. Java is not installed; that warning is
// no report on the workbook.
inline std::vector<std::string> OfficeReports(const std::string& output) {
  std::vector<std::string> reports;
  for (const std::string& line : Lines(output)) {
    if (line.rfind("convert ", 0) == 0 && line.find(" using filter : ") != std::string::npos &&
        line.find("Error") == std::string::npos)
      continue;
    if (line.rfind("Writing sheet ", 0) == 0) continue;
    if (line.rfind("Warning: failed to launch javaldx", 0) == 0) continue;
    // tools/render_workbook.sh prints the pages it made.
    if (line.size() > 4 && line.compare(line.size() - 4, 4, ".png") == 0) continue;
    reports.push_back(line);
  }
  return reports;
}

// A folder holding an `soffice` that never finishes, for a PATH that puts it
// before LibreOffice: a time limit then ends the conversion on any machine
// (a real office may refuse or convert a small file within a second). The
// shell stays the process, so its command line keeps the run's arguments.
inline std::filesystem::path HangingOfficeFolder(const std::filesystem::path& parent) {
  const std::filesystem::path folder = parent / "hanging-office";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "soffice") << "#!/bin/sh\nwhile :; do sleep 1; done\n";
  std::filesystem::permissions(folder / "soffice", std::filesystem::perms::owner_all);
  return folder;
}

// Converts `source` with an office of the test's own (not the route under
// test) to `format` ("xls", or "extension:filter") in `outDir`; returns the
// converted file. Throws when no file was made.
inline std::filesystem::path ConvertWithPlainOffice(const std::filesystem::path& source, const std::string& format,
                                                    const std::filesystem::path& outDir,
                                                    const std::filesystem::path& scratch) {
  std::vector<std::string> args = {"timeout", "-k", "10", std::to_string(kConversionSeconds), "soffice",
                                   "-env:UserInstallation=file://" + (scratch / "fixture-profile").string(),
                                   "--headless", "--norestore", "--convert-to", format, "--outdir",
                                   outDir.string(), source.string()};
  RunResult r = RunProgram("/usr/bin/env", args, {}, scratch);
  std::filesystem::path made = outDir / source.filename();
  made.replace_extension("." + format.substr(0, format.find(':')));
  if (r.exitCode != 0 || !std::filesystem::exists(made))
    throw std::runtime_error("cannot make the fixture: " + r.out + r.err);
  return made;
}

// Converts `files` with the CSV filter into `outDir`; `profile` is a folder
// for LibreOffice's user profile.
inline RunResult ConvertToCsv(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outDir,
                              const std::filesystem::path& profile, const std::filesystem::path& scratch) {
  std::vector<std::string> args = {"LC_ALL=C.UTF-8", "timeout",  "-k",         "10",
                                   std::to_string(kConversionSeconds),
                                   "soffice",        "-env:UserInstallation=file://" + profile.string(),
                                   "--headless",     "--norestore", "--nolockcheck",
                                   "--convert-to",   kCsvFilter,  "--outdir", outDir.string()};
  for (const auto& f : files) args.push_back(f.string());
  return RunProgram("/usr/bin/env", args, {}, scratch);
}

// Renders `files` into PDF and PNG pages in `outDir` with the project's script.
inline RunResult RenderWorkbooks(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outDir,
                                 const std::filesystem::path& scratch) {
  std::vector<std::string> args = {QY_RENDER_SCRIPT};
  for (const auto& f : files) args.push_back(f.string());
  args.push_back(outDir.string());
  return RunProgram("/bin/bash", args,
                    {{"QY_RENDER_DPI", "100"},
                     {"QY_RENDER_TIMEOUT", std::to_string(kConversionSeconds)},
                     {"TMPDIR", scratch.string()}},
                    scratch);
}

// The PNG pages that the script made of a workbook named <stem>.*, in page order.
inline std::vector<std::filesystem::path> RenderedPages(const std::filesystem::path& outDir, const std::string& stem) {
  std::vector<std::filesystem::path> pages;
  for (const auto& entry : std::filesystem::directory_iterator(outDir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem + "-", 0) == 0 && entry.path().extension() == ".png") pages.push_back(entry.path());
  }
  // pdftoppm pads page numbers to one width, so names sort in page order.
  std::sort(pages.begin(), pages.end());
  return pages;
}

// ---- CSV

using CsvSheet = std::vector<std::vector<std::string>>;

// RFC 4180 fields: quoted fields may hold commas, doubled quotes and line ends.
inline CsvSheet ParseCsv(const std::string& text) {
  CsvSheet rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  if (any) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

inline std::string CsvCell(const CsvSheet& sheet, int row, int column) {
  if (row < 1 || static_cast<std::size_t>(row) > sheet.size()) return "";
  const auto& r = sheet[row - 1];
  if (column < 1 || static_cast<std::size_t>(column) > r.size()) return "";
  return r[column - 1];
}

// The sheets that the CSV filter wrote for a workbook named <stem>.*, by sheet name.
inline std::map<std::string, CsvSheet> CsvSheets(const std::filesystem::path& outDir, const std::string& stem) {
  std::map<std::string, CsvSheet> sheets;
  for (const auto& entry : std::filesystem::directory_iterator(outDir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem + "-", 0) != 0 || entry.path().extension() != ".csv") continue;
    const std::string sheet = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - 4);
    sheets[sheet] = ParseCsv(ReadText(entry.path()));
  }
  return sheets;
}

}  // namespace qy::test
