// qyjob on inputs that are not what they should be: an output that names an
// input, files that are no files, and what it writes over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
      {"make over its JSON", {"make", spec.string(), "-o", spec.string()}, spec},
      {"make over its JSON, another spelling", {"make", spec.string(), "-o", dotted}, spec},
      {"make over its JSON through a link", {"make", spec.string(), "-o", Path("link.json").string()}, spec},
      {"make over its CSV", {"make", jobSpecHeader.string(), "--records", csv.string(), "-o", csv.string()}, csv},
      {"template over its JSON", {"template", templateSpec.string(), "-o", templateSpec.string()}, templateSpec},
      {"template over its JSON through a link",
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

// What is no regular file is refused before anything is read from it (a FIFO
// would block, a device never ends), saying what the path is; a file larger
// than qyjob reads is refused naming the limit. Each run is bounded in time.
TEST_F(QyjobInputs, InputsThatAreNoFilesOrTooLargeAreRefused) {
  const fs::path spec = Write("job.json", kJobSpec), header = Write("header.json", R"({"program": "multitab"})");
  fs::create_directory(Path("multitab_folder"));
  ASSERT_EQ(::mkfifo(Path("multitab.fifo").c_str(), 0600), 0);
  const fs::path large = Path("large.json");
  std::ofstream(large).close();
  fs::resize_file(large, (std::uintmax_t{256} << 20) + 1);  // sparse: nothing is written to disk
  const std::string folder = Path("multitab_folder").string(), fifo = Path("multitab.fifo").string();
  const std::string out = Path("out").string(), missing = Path("none.json").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"show", folder}, "cannot read " + folder + ": it is a folder, not a file"},
      {{"check", folder}, "cannot read " + folder + ": it is a folder, not a file"},
      {{"make", folder, "-o", out}, "cannot read " + folder + ": it is a folder, not a file"},
      {{"template", folder, "-o", out}, "cannot read " + folder + ": it is a folder, not a file"},
      {{"make", header.string(), "--records", folder, "-o", out}, "cannot read " + folder + ": it is a folder"},
      {{"make", fifo, "-o", out}, "cannot read " + fifo + ": it is a named pipe (FIFO), not a file"},
      {{"show", fifo}, "cannot read " + fifo + ": it is a named pipe (FIFO), not a file"},
      {{"make", header.string(), "--records", fifo, "-o", out}, "cannot read " + fifo + ": it is a named pipe (FIFO)"},
      {{"make", "/dev/zero", "-o", out}, "cannot read /dev/zero: it is a device, not a file"},
      {{"template", "/dev/urandom", "-o", out}, "cannot read /dev/urandom: it is a device, not a file"},
      {{"check", "/dev/zero", "--program", "selpost"}, "cannot read /dev/zero: it is a device, not a file"},
      {{"make", missing, "-o", out}, "cannot read " + missing + ": No such file or directory"},
      {{"make", large.string(), "-o", out}, "cannot read " + large.string() + ": it is larger than 256 MiB, the most qyjob reads"},
      {{"make", spec.string(), "--records", large.string(), "-o", out}, "cannot read " + large.string() + ": it is larger"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"10", QY_QYJOB_BIN};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunProgram("/usr/bin/timeout", args, {}, dir_.path());
    const std::string what = c.args[0] + " " + c.args[1];
    EXPECT_EQ(r.exitCode, 1) << what << (r.exitCode == 124 ? ": it waited" : "") << "; " << r.err;
    EXPECT_NE(r.err.find("qyjob: " + c.message), std::string::npos) << what << ": " << r.err;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_FALSE(fs::exists(out)) << what;
  }
}

// JSON nested 100,000 deep is refused while it is read: no value that deep is
// built, so nothing copies, prints or frees it level by level.
TEST_F(QyjobInputs, DeepJsonIsRefusedWhileRead) {
  const std::string deepArray = std::string(100000, '[') + std::string(100000, ']');
  std::string deepObject;
  for (int i = 0; i < 100000; ++i) deepObject += "{\"a\":";
  deepObject += "1" + std::string(100000, '}');
  const fs::path arrays = Write("arrays.json", R"({"program": "multitab", "header": )" + deepArray + "}");
  const fs::path objects = Write("objects.json", R"({"sheets": [{"name": "S", "cells": )" + deepObject + "}]}");
  const fs::path justDeep = Write("deep.json", deepArray);
  const std::string out = Path("out").string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"make", arrays.string(), "-o", out},
           {"make", justDeep.string(), "-o", out},
           {"template", objects.string(), "-o", out},
           {"template", justDeep.string(), "-o", out}}) {
    const RunResult r = Qyjob(args);
    EXPECT_EQ(r.exitCode, 1) << args[0] << " " << args[1] << ": " << r.err;
    EXPECT_NE(r.err.find("the JSON nests arrays and objects deeper than 64 levels"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// An output written over keeps its permissions; a new one is rw-r--r--.
TEST_F(QyjobInputs, OutputWrittenOverKeepsItsMode) {
  const fs::path spec = Write("job.json", kJobSpec), templateSpec = Write("template.json", kTemplateSpec);
  struct Case {
    std::vector<std::string> args;
    int before;  // -1: no file yet
    int after;
  };
  const std::string job = Path("job.dat").string(), book = Path("t.xlsx").string();
  const std::vector<Case> cases = {
      {{"make", spec.string(), "-o", job}, -1, 0644},
      {{"make", spec.string(), "-o", job}, 0600, 0600},
      {{"make", spec.string(), "-o", job}, 0664, 0664},
      {{"template", templateSpec.string(), "-o", book}, 0640, 0640},
      {{"template", templateSpec.string(), "-o", book}, 0755, 0755},
  };
  for (const Case& c : cases) {
    const std::string& out = c.args.back();
    fs::remove(out);
    if (c.before >= 0) {
      Write(fs::path(out).filename().string(), "old");
      ASSERT_EQ(::chmod(out.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    const RunResult r = Qyjob(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(c.after)) << c.args[0] << " over mode " << std::oct << c.before;
  }
}

// A name as long as the file system takes (255 bytes) is written: the
// temporary file beside it gets a name that fits too, and goes.
TEST_F(QyjobInputs, LongestOutputNamesAreWritten) {
  const fs::path spec = Write("job.json", kJobSpec);
  std::string chinese;  // three bytes a character: a long name cut on a character
  for (int i = 0; i < 83; ++i) chinese += "表";
  for (const std::string& name : {std::string(241, 'j'), std::string(248, 'j'), std::string(255, 'j'), chinese + "a.d",
                                  chinese + ".d"}) {
    ASSERT_LE(name.size(), 255u);
    const RunResult r = Qyjob({"make", spec.string(), "-o", Path(name).string()});
    EXPECT_EQ(r.exitCode, 0) << name.size() << " bytes: " << r.err;
    EXPECT_TRUE(fs::exists(Path(name))) << name.size();
    EXPECT_EQ(Listing().size(), 2u) << name.size() << " bytes: a file was left";
    fs::remove(Path(name));
  }
}

}  // namespace
}  // namespace qy::test
