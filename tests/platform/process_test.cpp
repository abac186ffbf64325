// Running a helper program: its environment, its log, its exit, and the time
// limit, which ends the helper together with every process it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.h"

namespace qy::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Running: it exists and is no zombie waiting to be reaped by whoever adopted it.
bool Alive(pid_t pid) {
  const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(folder_.Create("qy-process-test-"), ""); }
  fs::path Folder() const { return folder_.path(); }
  ProcessRequest Shell(const std::string& script) const {
    ProcessRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", script};
    request.logFile = (Folder() / "log").string();
    request.timeLimitSeconds = 30;
    return request;
  }

 private:
  PrivateFolder folder_;
};

TEST_F(ProcessTest, PrivateFolderIsOwnersOnlyAndGoesWithTheObject) {
  std::string path;
  {
    PrivateFolder folder;
    ASSERT_EQ(folder.Create("qy-process-test-"), "");
    path = folder.path();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(MakeFolder(path + "/inner"), "");
    EXPECT_EQ(MakeFolder(path + "/inner"), "") << "an existing folder is fine";
    ASSERT_EQ(WriteWholeFile(path + "/inner/file", "x"), "");
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ProcessTest, EnvironmentIsSetAndRemovedAndOutputLogged) {
  ::setenv("QY_PROCESS_TEST_DROPPED", "present", 1);
  ::setenv("QY_PROCESS_TEST_KEPT", "kept", 1);
  ProcessRequest request = Shell(
      "echo \"set=$QY_PROCESS_TEST_SET dropped=${QY_PROCESS_TEST_DROPPED-none} kept=$QY_PROCESS_TEST_KEPT\"; "
      "echo to-stderr >&2; read line && echo read-something; exit 3");
  request.environment = {{"QY_PROCESS_TEST_SET", "value"}};
  request.removed = {"QY_PROCESS_TEST_DROPPED"};
  const ProcessOutcome outcome = RunProcess(request);
  ::unsetenv("QY_PROCESS_TEST_DROPPED");
  ::unsetenv("QY_PROCESS_TEST_KEPT");
  EXPECT_EQ(outcome.kind, ProcessOutcome::Kind::Exited);
  EXPECT_EQ(outcome.code, 3);
  EXPECT_EQ(ReadAll(request.logFile), "set=value dropped=none kept=kept\nto-stderr\n") << "input is empty";
}

TEST_F(ProcessTest, ProgramThatCannotRunExitsWith127) {
  ProcessRequest request = Shell("");
  request.program = (Folder() / "no-such-program").string();
  const ProcessOutcome outcome = RunProcess(request);
  EXPECT_EQ(outcome.kind, ProcessOutcome::Kind::Exited);
  EXPECT_EQ(outcome.code, 127);
}

// The helper starts a grandchild that would outlive it; the time limit kills
// both, and the leftover file named for a kill is removed.
TEST_F(ProcessTest, TimeLimitKillsTheHelpersWholeGroup) {
  const fs::path grandchild = Folder() / "grandchild.pid";
  const fs::path leftover = Folder() / "leftover.socket";
  std::ofstream(leftover) << "";
  ProcessRequest request = Shell("sleep 60 & echo $! > '" + grandchild.string() + "'; wait");
  request.timeLimitSeconds = 1;
  request.leftoversOfKill = {leftover.string()};
  const auto started = std::chrono::steady_clock::now();
  const ProcessOutcome outcome = RunProcess(request);
  EXPECT_EQ(outcome.kind, ProcessOutcome::Kind::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  const pid_t pid = std::stoi(ReadAll(grandchild));
  for (int i = 0; i < 50 && Alive(pid); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(Alive(pid)) << "the helper's child outlived the time limit";
  EXPECT_FALSE(fs::exists(leftover));
}

// A helper that ends but leaves a process running in its group: that one goes too.
TEST_F(ProcessTest, WhatAHelperLeftRunningIsEnded) {
  const fs::path grandchild = Folder() / "grandchild.pid";
  ProcessRequest request = Shell("sleep 60 > /dev/null 2>&1 & echo $! > '" + grandchild.string() + "'; exit 0");
  const ProcessOutcome outcome = RunProcess(request);
  EXPECT_EQ(outcome.kind, ProcessOutcome::Kind::Exited);
  EXPECT_EQ(outcome.code, 0);
  const pid_t pid = std::stoi(ReadAll(grandchild));
  for (int i = 0; i < 50 && Alive(pid); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(Alive(pid));
}

TEST(OfficeNames, FileUrlEscapesAndPipeFileIsNamedByTheProfile) {
  EXPECT_EQ(FileUrl("/tmp/a b/%x"), "file:///tmp/a%20b/%25x");
  // The digest the office itself uses: MD5 of the URL's UTF-16 code units,
  // each byte in hex without leading zeros.
  EXPECT_EQ(OfficePipeFile("file:///tmp/ofx/q/profile2"),
            "/tmp/OSL_PIPE_" + std::to_string(::geteuid()) + "_SingleOfficeIPC_29848d3efe4fb271219f2e6672d5e41");
}

}  // namespace
}  // namespace qy::platform
