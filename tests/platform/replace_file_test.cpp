// The one way files are replaced: the sweep of killed writers' leftovers,
// the lock that keeps it off a replacement in progress, and the target left
// whole when a replacement fails.
#include "platform/replace_file.h"

#include "platform/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/program_runner.h"

namespace qy::platform {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0u;
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  test::ScratchDir scratch{"replace"};
  const fs::path folder = scratch.path();
  const fs::path target = folder / "t.xlsx";
};

TEST_F(ReplaceFileTest, CommitPutsTheNewContentInPlaceAndLeavesNoTemporary) {
  WriteText(target, "old");
  FileReplacement replacement;
  ASSERT_EQ(replacement.Begin(target.string(), ReplacedFileMode::TargetsOrUsual), "");
  EXPECT_EQ(fs::path(replacement.temporaryPath()).parent_path(), folder);
  WriteText(replacement.temporaryPath(), "new");
  EXPECT_EQ(ReadText(target), "old") << "the target changes only at the commit";
  ASSERT_EQ(replacement.Commit(), "");
  EXPECT_EQ(ReadText(target), "new");
  EXPECT_EQ(Listing(folder), std::vector<std::string>{"t.xlsx"});
}

TEST_F(ReplaceFileTest, WhatTheStreamHoldsUnflushedIsInPlaceAfterTheCommit) {
  WriteText(target, "old");
  FileReplacement replacement;
  ASSERT_EQ(replacement.Begin(target.string(), ReplacedFileMode::TargetsOrUsual), "");
  std::string error;
  std::FILE* stream = replacement.Stream(error);
  ASSERT_NE(stream, nullptr) << error;
  EXPECT_EQ(replacement.Stream(error), stream) << "one stream for the replacement's life";
  // Written in two pieces, the first overwritten after a seek: the commit
  // flushes what is still buffered.
  ASSERT_GE(std::fputs("xxxx and more", stream), 0);
  ASSERT_TRUE(SeekStream(stream, 0, SEEK_SET));
  std::fputs("new!", stream);
  EXPECT_EQ(TellStream(stream), 4);
  EXPECT_EQ(ReadText(target), "old");
  ASSERT_EQ(replacement.Commit(), "");
  EXPECT_EQ(ReadText(target), "new! and more");
  EXPECT_EQ(Listing(folder), std::vector<std::string>{"t.xlsx"});
}

TEST_F(ReplaceFileTest, AnUnfinishedReplacementLeavesTheOldFileWholeAndRemovesItsTemporary) {
  WriteText(target, "old");
  {
    FileReplacement replacement;
    ASSERT_EQ(replacement.Begin(target.string(), ReplacedFileMode::TargetsOrUsual), "");
    WriteText(replacement.temporaryPath(), "half a wor");
  }
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(Listing(folder), std::vector<std::string>{"t.xlsx"});
}

TEST_F(ReplaceFileTest, AFailedCommitLeavesTheTargetAsItWas) {
  // A folder with content cannot be renamed over.
  fs::create_directory(target);
  WriteText(target / "inside", "kept");
  FileReplacement replacement;
  ASSERT_EQ(replacement.Begin(target.string(), ReplacedFileMode::TargetsOrUsual), "");
  WriteText(replacement.temporaryPath(), "new");
  EXPECT_NE(replacement.Commit(), "");
  EXPECT_EQ(ReadText(target / "inside"), "kept");
}

TEST_F(ReplaceFileTest, ATargetInAMissingFolderIsRefusedWithTheFolderNamed) {
  FileReplacement replacement;
  const std::string why = replacement.Begin((folder / "no" / "t.xlsx").string(), ReplacedFileMode::TargetsOrUsual);
  EXPECT_EQ(why.rfind("cannot create a file in folder '" + (folder / "no").string() + "': ", 0), 0u) << why;
}

TEST_F(ReplaceFileTest, TheSweepLeavesALockedTemporaryAlone) {
  FileReplacement inProgress;
  ASSERT_EQ(inProgress.Begin(target.string(), ReplacedFileMode::TargetsOrUsual), "");
  WriteText(inProgress.temporaryPath(), "new");
  {
    // Another replacement in the same folder sweeps it first.
    FileReplacement other;
    ASSERT_EQ(other.Begin((folder / "other.xlsx").string(), ReplacedFileMode::TargetsOrUsual), "");
  }
  EXPECT_TRUE(fs::exists(inProgress.temporaryPath()));
  ASSERT_EQ(inProgress.Commit(), "");
  EXPECT_EQ(ReadText(target), "new");
}

TEST_F(ReplaceFileTest, AKilledWritersLeftoverIsSweptAndOtherNamesStay) {
  WriteText(target, "old");
  WriteText(folder / "notes.saving-Ab12Cd", "not ours");
  WriteText(folder / ".t.xlsx.saving-Ab12", "not ours either");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileReplacement replacement;
    if (!replacement.Begin(target.string(), ReplacedFileMode::TargetsOrUsual).empty()) ::_exit(1);
    WriteText(replacement.temporaryPath(), "half");
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(Listing(folder).size(), 4u) << "the killed writer left its temporary file";

  FileReplacement next;
  ASSERT_EQ(next.Begin(target.string(), ReplacedFileMode::TargetsOrUsual), "");
  std::vector<std::string> left = Listing(folder);
  left.erase(std::remove(left.begin(), left.end(), fs::path(next.temporaryPath()).filename().string()), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".t.xlsx.saving-Ab12", "notes.saving-Ab12Cd", "t.xlsx"}));
  EXPECT_EQ(ReadText(target), "old");
}

// A replacement that sweeps at the moment another creates its temporary file
// must never take that file from under it.
TEST_F(ReplaceFileTest, ConcurrentSweepsNeverTakeAFileInUse) {
  // Sweeps (by the replacements of another target) as fast as they go, until
  // the test ends whichever way.
  struct Sweeper {
    explicit Sweeper(const fs::path& other)
        : thread([this, other] {
            while (!done) {
              FileReplacement sweep;
              sweep.Begin(other.string(), ReplacedFileMode::TargetsOrUsual);
            }
          }) {}
    ~Sweeper() {
      done = true;
      thread.join();
    }
    std::atomic<bool> done{false};
    std::thread thread;
  } sweeper(folder / "other.xlsx");
  for (int i = 0; i < 300; ++i) {
    FileReplacement replacement;
    ASSERT_EQ(replacement.Begin(target.string(), ReplacedFileMode::TargetsOrUsual), "");
    WriteText(replacement.temporaryPath(), std::to_string(i));
    ASSERT_EQ(replacement.Commit(), "") << "replacement " << i;
    ASSERT_EQ(ReadText(target), std::to_string(i));
  }
}

struct ModeCase {
  const char* name;
  ReplacedFileMode mode;
  int targetMode;  // -1: no target yet
  unsigned expected;
};

TEST_F(ReplaceFileTest, EachCallerGetsItsFileMode) {
  const mode_t mask = ::umask(027);
  const ModeCase cases[] = {
      {"workbook over a file", ReplacedFileMode::TargetsOrUsual, 0604, 0604},
      {"new workbook", ReplacedFileMode::TargetsOrUsual, -1, 0640},
      {"conversion over a file", ReplacedFileMode::TargetsOrPrivate, 0664, 0664},
      {"new conversion", ReplacedFileMode::TargetsOrPrivate, -1, 0600},
      {"job file over a private file", ReplacedFileMode::ReadableByAll, 0600, 0644},
      {"new job file", ReplacedFileMode::ReadableByAll, -1, 0644},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(target);
    if (c.targetMode >= 0) {
      WriteText(target, "old");
      ::chmod(target.c_str(), static_cast<mode_t>(c.targetMode));
    }
    FileReplacement replacement;
    ASSERT_EQ(replacement.Begin(target.string(), c.mode), "");
    WriteText(replacement.temporaryPath(), "new");
    ASSERT_EQ(replacement.Commit(), "");
    EXPECT_EQ(ModeOf(target), c.expected);
  }
  ::umask(mask);
}

TEST(ReplacementTemporaryName, OnlyTheMarkAndSixLettersOrDigitsCount) {
  const std::pair<const char*, bool> cases[] = {
      {".t.xlsx.saving-Ab12Cd", true},  {".x.saving-000000", true},  {"t.xlsx.saving-Ab12Cd", false},
      {".t.xlsx.saving-Ab12C", false},  {".t.xlsx.saving-Ab12C-", false}, {".t.xlsx.saving-Ab12Cd.tmp", false},
      {".saving-Ab12Cd", false},        {".t.xlsx.Ab12Cd", false},
  };
  for (const auto& [name, ours] : cases) EXPECT_EQ(IsReplacementTemporaryName(name), ours) << name;
}

}  // namespace
}  // namespace qy::platform
