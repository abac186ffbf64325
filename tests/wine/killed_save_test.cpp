// selpost's save over its template, killed at random moments while it writes:
// the embedded engine under Wine leaves the template as it was, byte for byte,
// or the whole new workbook, never a file in between; and the next run clears
// away what a killed save left beside the template.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "tests/wine/jobs.h"
#include "tests/wine/workbook_parts.h"

namespace qy::test::wine {
namespace {

using Clock = std::chrono::steady_clock;

// A template of some megabytes, so that the save takes long enough for kills
// to land inside it (some tens of milliseconds under Wine).
constexpr int kFormattedRows = 150000;
constexpr int kRecords = 300;
constexpr int kKills = 6;

TemplateSpec BigTemplate() {
  TemplateSpec spec;
  for (int r = 2000; r < 2000 + kFormattedRows; ++r)
    spec.firstSheetTrailingRows +=
        "<row r=\"" + std::to_string(r) + "\" s=\"1\" customFormat=\"1\" ht=\"18\" customHeight=\"1\"/>";
  return spec;
}

Bytes Job() {
  SelpostHeaderFields h;
  h.templatePath = kTemplateHostPath;
  h.columnLayout = "abcl";
  h.firstRow = 5;
  h.borderWeight = 2;
  std::vector<SelpostRecordFields> records;
  for (int i = 0; i < kRecords; ++i) {
    SelpostRecordFields r;
    r.groupKey = "G" + std::to_string(i / 7);
    r.textC = "C" + std::to_string(i);
    r.numL = i * 0.25;
    records.push_back(r);
  }
  return SelpostJobBytes(h, records);
}

class KilledSaveTest : public WineTest {
 protected:
  fs::path Template() const { return WindowsDrive() / "tpl" / "t.xlsx"; }

  // Files beside the template: what a save in progress writes.
  std::set<std::string> Others() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Template().parent_path(), ec))
      if (entry.path().filename() != "t.xlsx") names.insert(entry.path().filename().string());
    return names;
  }
  static bool HasNew(const std::set<std::string>& now, const std::set<std::string>& before) {
    return std::any_of(now.begin(), now.end(), [&](const std::string& n) { return !before.count(n); });
  }

  // Starts selpost on the embedded engine without waiting for it.
  pid_t Start() {
    std::map<std::string, std::string> env;
    const std::vector<std::string> args = WindowsCommand(Selpost(), env, {"--engine", "embedded"});
    const std::string log = (WindowsDrive().parent_path() / "output.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(127);
      std::vector<char*> argv = {const_cast<char*>("/usr/bin/timeout")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  static bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

  // Waits until a file not in `before` appears beside the template: the save
  // has begun. False when the program ended first.
  bool AwaitSave(pid_t pid, const std::set<std::string>& before = {}) {
    while (!HasNew(Others(), before)) {
      if (!Running(pid)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The program dies at once, as at a power cut: /usr/bin/timeout leads a
  // process group of its own, the Wine process of the program in it.
  static void Kill(pid_t pid) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    Shell("WINEPREFIX='" + std::string(QY_WINE_PREFIX) + "' wineserver -k >/dev/null 2>&1; WINEPREFIX='" +
          QY_WINE_PREFIX + "' wineserver -w");
  }
};

TEST_F(KilledSaveTest, TemplateIsTheOldOrTheNewWorkbookNeverABrokenOne) {
  Book book;
  book.spec = BigTemplate();
  Prepare(Selpost(), book, Job());
  const std::string original = ReadText(Template());
  ASSERT_EQ(RunLinux(Selpost()).err, "");
  const WorkbookParts saved = ReadWorkbookParts((LinuxDrive() / "tpl" / "t.xlsx").string());
  ASSERT_EQ(saved.error, "");

  // A whole run: how long its save's files stand beside the template.
  const pid_t whole = Start();
  ASSERT_TRUE(AwaitSave(whole)) << "no file appeared beside the template: the save writes elsewhere";
  const auto saveStart = Clock::now();
  while (!Others().empty() && Running(whole)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double saveMs = std::chrono::duration<double, std::milli>(Clock::now() - saveStart).count();
  int status = 0;
  waitpid(whole, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(WindowsDrive().parent_path() / "output.txt");
  for (const std::string& d : PartDifferences(ReadWorkbookParts(Template().string()), saved)) ADD_FAILURE() << d;
  ASSERT_TRUE(Others().empty()) << "a whole save left " << *Others().begin();

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  // The first kill comes as the save begins; the others anywhere in it or
  // just after.
  std::uniform_real_distribution<double> moment(0.0, saveMs * 1.2);
  int untouched = 0, replaced = 0, leftBehind = 0;
  for (int attempt = 0; attempt < kKills; ++attempt) {
    const double delayMs = attempt == 0 ? 0.0 : moment(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(attempt) + " " + std::to_string(delayMs) +
                 " ms into a save of " + std::to_string(saveMs) + " ms");
    std::ofstream(Template(), std::ios::binary | std::ios::trunc) << original;
    // What earlier kills left stays: the next save clears it away.
    const std::set<std::string> before = Others();
    const pid_t pid = Start();
    if (AwaitSave(pid, before)) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delayMs));
    Kill(pid);

    if (HasNew(Others(), before)) ++leftBehind;
    if (ReadText(Template()) == original) {
      ++untouched;
      continue;
    }
    const std::vector<std::string> diffs = PartDifferences(ReadWorkbookParts(Template().string()), saved);
    for (const std::string& d : diffs) ADD_FAILURE() << "the template is neither the old nor the new one: " << d;
    if (diffs.empty()) ++replaced;
  }
  RecordProperty("save_ms", static_cast<int>(saveMs));
  RecordProperty("untouched", untouched);
  RecordProperty("replaced", replaced);
  RecordProperty("left_behind", leftBehind);
  // A kill that never met a save in progress tests nothing.
  EXPECT_GT(leftBehind, 0) << "no kill landed inside the save (seed " << seed << ")";

  // The next run ends with the new workbook and clears what the killed ones left.
  std::ofstream(Template(), std::ios::binary | std::ios::trunc) << original;
  RunResult again = RunWindows(Selpost(), {}, {"--engine", "embedded"});
  EXPECT_EQ(again.err, "");
  for (const std::string& d : PartDifferences(ReadWorkbookParts(Template().string()), saved)) ADD_FAILURE() << d;
  EXPECT_TRUE(Others().empty()) << "left beside the template: " << (Others().empty() ? "" : *Others().begin());
}

}  // namespace
}  // namespace qy::test::wine
