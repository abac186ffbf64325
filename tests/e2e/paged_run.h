// A run of one of the paged-table programs in a scratch folder: its job file at
// the fixed path under the mapped drive D:, its template, its output.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testkit/paged_job_writer.h"
#include "tests/support/program_runner.h"
#include "testkit/template_writer.h"
#include "tests/support/workbook_reader.h"
#include "tests/support/fixture_files.h"

namespace qy::test {

struct PagedProgram {
  std::string name;
  std::string binary;
  std::string jobFileName;
  std::map<char, FieldSlot> fields;  // paged-table programs only
  std::size_t recordSize = 0;
};

inline void PrintTo(const PagedProgram& p, std::ostream* os) { *os << p.name; }

inline PagedProgram Multitab() {
  return {"multitab", QY_MULTITAB_BIN, "multitab_temp.dat", MultitabFields(), kMultitabRecordSize};
}
inline PagedProgram Monotab() {
  return {"monotab", QY_MONOTAB_BIN, "monotab_temp.dat", MonotabFields(), kMonotabRecordSize};
}
inline PagedProgram Selpost() { return {"selpost", QY_SELPOST_BIN, "selpost.dat", {}, 0}; }

inline std::string SharedTemplate(const std::string& name) { return fixtures::FixturePath(name); }

class PagedRun {
 public:
  explicit PagedRun(PagedProgram program) : program_(std::move(program)), scratch_(program_.name) {
    fs::create_directories(TempDir());
    fs::create_directories(Drives() / "d" / "tpl");
  }

  fs::path Drives() const { return scratch_.path() / "drives"; }
  fs::path TempDir() const { return Drives() / "d" / "qy_conf" / "temp"; }
  fs::path JobPath() const { return TempDir() / program_.jobFileName; }
  fs::path OutputPath(const std::string& ext = ".xlsx") const { return TempDir() / (program_.name + "_filled" + ext); }
  fs::path TemplateFile(const std::string& name = "t.xlsx") const { return Drives() / "d" / "tpl" / name; }
  static std::string TemplateHostPath(const std::string& name = "t.xlsx") { return "D:\\tpl\\" + name; }

  // A generated template at D:\tpl\t.xlsx.
  void MakeTemplate(const TemplateSpec& spec) { WriteTemplate(TemplateFile().string(), spec); }
  void CopyTemplate(const std::string& source, const std::string& name = "t.xlsx") {
    fs::copy_file(source, TemplateFile(name), fs::copy_options::overwrite_existing);
    fs::permissions(TemplateFile(name), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  }

  void WriteJob(PagedJob job) {
    if (job.templatePath.empty()) job.templatePath = TemplateHostPath();
    WriteFile(JobPath().string(), PagedJobBytes(job, program_.fields, program_.recordSize));
  }
  void WriteJobBytes(const std::vector<std::uint8_t>& bytes) { WriteFile(JobPath().string(), bytes); }

  RunResult Run(std::map<std::string, std::string> env = {}) {
    env.emplace("QY_DRIVES", Drives().string());
    return RunProgram(program_.binary, {}, env, scratch_.path());
  }

  ReadWorkbook Output() const { return ReadWorkbookFile(QY_READ_XLSX, OutputPath().string()); }
  ReadWorkbook Read(const fs::path& file) const { return ReadWorkbookFile(QY_READ_XLSX, file.string()); }

  const std::string& name() const { return program_.name; }

 private:
  PagedProgram program_;
  ScratchDir scratch_;
};

// The message line a program writes for a message box.
inline std::string MessageLine(const std::string& program, const std::string& text) {
  return program + ": " + text + "\n";
}

inline const char* kThinBox = "thin/thin/thin/thin";
inline const char* kNoBorder = "none/none/none/none";

}  // namespace qy::test
