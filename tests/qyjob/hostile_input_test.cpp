// qyjob on inputs that are not what they should be: an output that names an
// input, files that are no files, and what it writes over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/program_runner.h"

namespace qy::test {
namespace {

const char* kJobSpec = R"({"program": "multitab", "header": {"columnLayout": "ab"}, "records": [{"a": "1"}]})";
const char* kTemplateSpec = R"({"sheets": [{"name": "S", "cells": {"A1": "x"}}]})";

class QyjobInputs : public ::testing::Test {
 protected:
  RunResult Qyjob(const std::vector<std::string>& args) { return RunProgram(QY_QYJOB_BIN, args, {}, dir_.path()); }
  fs::path Path(const std::string& name) const { return dir_.path() / name; }
  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  // The folder's files but the runner's own captures.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "stdout.txt" && name != "stderr.txt") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDir dir_{"qyjob-inputs"};
};

// -o naming an input would overwrite what is being read: a usage error, and
// the input stays as it was, whichever spelling or link names it.
TEST_F(QyjobInputs, OutputThatIsAnInputIsAUsageError) {
  const fs::path spec = Write("job.json", kJobSpec), csv = Write("records.csv", "a\n1\n");
  const fs::path templateSpec = Write("template.json", kTemplateSpec);
  const fs::path jobSpecHeader = Write("header.json", R"({"program": "multitab", "header": {"columnLayout": "a"}})");
  fs::create_symlink(spec, Path("link.json"));
  fs::create_directory(Path("sub"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    fs::path input;  // what must stay as it was
  };
  const std::string dotted = (dir_.path() / "sub" / ".." / "job.json").string();
  const std::vector<Case> cases = {
      {"make over its spec", {"make", spec.string(), "-o", spec.string()}, spec},
      {"make over its spec, another spelling", {"make", spec.string(), "-o", dotted}, spec},
      {"make over its spec through a link", {"make", spec.string(), "-o", Path("link.json").string()}, spec},
      {"make over its CSV", {"make", jobSpecHeader.string(), "--records", csv.string(), "-o", csv.string()}, csv},
      {"template over its spec", {"template", templateSpec.string(), "-o", templateSpec.string()}, templateSpec},
      {"template over its spec through a link",
       {"template", Path("link.json").string(), "-o", spec.string()},
       spec},
  };
  for (const Case& c : cases) {
    const std::string before = ReadText(c.input);
    const std::vector<std::string> listed = Listing();
    const RunResult r = Qyjob(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("is also an input"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(ReadText(c.input), before) << c.name;
    EXPECT_EQ(Listing(), listed) << c.name << ": a file was left";
  }
}

}  // namespace
}  // namespace qy::test
