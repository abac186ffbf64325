// Benchmark of the Windows programs under Wine (bench/wine.sh builds and runs
// it). For 10,000 and 100,000 records of ten columns, multitab fills the same
// job three ways, round after round:
//
//  - on Windows through the automation path, the stand-in server registered
//    as the spreadsheet application (--engine application);
//  - on Windows with the embedded engine (--engine embedded), which then hands
//    the written workbook to the same stand-in;
//  - on Linux with the embedded engine;
//
// and prints each side's median wall time, peak memory and output size, the
// calls the stand-in answered (it counts them), and the ratios: application
// against embedded on Windows, Windows embedded against Linux. Wine's own
// start, a `--version` run, is printed as the floor of every Windows figure.
//
//   wine_bench --windows DIR --linux DIR --prefix DIR --locale DIR
//              [--rounds N] [--quick]
// DIR of --windows and --linux: build folders holding multitab/multitab(.exe).
// --quick leaves out the 100,000 records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_jobs.h"
#include "bench/bench_run.h"

using namespace qy::bench;

namespace {

struct Setup {
  fs::path windowsBuild, linuxBuild, prefix, locale;
  int rounds = 3;
  bool quick = false;
};

int failures = 0;

std::map<std::string, std::string> WineEnvironment(const Setup& setup, const std::string& report) {
  return {{"WINEPREFIX", setup.prefix.string()},
          {"WINEDEBUG", "-all"},
          {"WINEDLLOVERRIDES", "mscoree,mshtml="},
          {"LOCPATH", setup.locale.string()},
          {"LANG", "zh_CN.UTF-8"},
          {"LC_ALL", "zh_CN.UTF-8"},
          {"DISPLAY", ""},
          {"QY_MESSAGES", "stderr"},
          {"QY_STANDIN_FIXTURE", "D:\\standin\\fixture.txt"},
          {"QY_STANDIN_REPORT", "D:\\standin\\" + report},
          {"QY_STANDIN_CALLS", "count"}};
}

// Drive D: of the prefix is the scenario's folder.
void MapDriveD(const Setup& setup, const fs::path& drives) {
  const fs::path link = setup.prefix / "dosdevices" / "d:";
  fs::remove(link);
  fs::create_directory_symlink(drives / "d", link);
}

// The calls the stand-in counted in its report ("count <member> <kind> <n>"),
// -1 when there is no report.
long CountedCalls(const fs::path& report) {
  std::ifstream in(report);
  if (!in) return -1;
  long total = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("count\t", 0) != 0) continue;
    total += std::atol(line.substr(line.rfind('\t') + 1).c_str());
  }
  return total;
}

void Ratio(const char* what, double value) { std::printf("  %-48s %7.2f\n", what, value); }

void Compare(const Setup& setup, const fs::path& root, int records) {
  const fs::path drives = root / ("r" + std::to_string(records));
  PreparePagedJob("multitab", drives, records, 1, 0);
  fs::create_directories(drives / "d" / "standin");
  std::ofstream(drives / "d" / "standin" / "fixture.txt") << "sheet\tP1\nactive\t0\n";
  MapDriveD(setup, drives);
  const std::string exe = (setup.windowsBuild / "multitab" / "multitab.exe").string();
  const fs::path filled = TempFolder(drives) / "multitab_filled.xlsx";

  Run application{"Windows application", {"/usr/bin/wine", exe, "--engine", "application"},
                  WineEnvironment(setup, "application.txt"), "", false, records * 10L};
  Run embedded{"Windows embedded", {"/usr/bin/wine", exe, "--engine", "embedded"},
               WineEnvironment(setup, "embedded.txt"), filled, false, records * 10L};
  Run linuxRun{"Linux embedded", {(setup.linuxBuild / "multitab" / "multitab").string()},
               {{"QY_DRIVES", drives.string()}}, filled, false, records * 10L};
  std::printf("\n%d records x 10 columns, one sheet, %d round(s):\n", records, setup.rounds);
  const std::vector<Run> runs = {application, embedded, linuxRun};
  const std::vector<Summary> sums = Interleave(runs, setup.rounds);
  failures += PrintSides(runs, sums);
  const long appCalls = CountedCalls(drives / "d" / "standin" / "application.txt");
  const long engineCalls = CountedCalls(drives / "d" / "standin" / "embedded.txt");
  std::printf("  calls answered by the stand-in: application %ld, embedded %ld (the hand-over)\n", appCalls,
              engineCalls);
  if (appCalls <= 0) ++failures;
  Ratio("wall time, application / embedded (Windows)", sums[0].median.seconds / sums[1].median.seconds);
  Ratio("wall time, Windows embedded / Linux embedded", sums[1].median.seconds / sums[2].median.seconds);
}

// Wine's start and end around a program that does nothing: the floor under
// every Windows figure.
void WineFloor(const Setup& setup) {
  const std::string exe = (setup.windowsBuild / "multitab" / "multitab.exe").string();
  const std::vector<Run> runs = {
      {"wine --version", {"/usr/bin/wine", exe, "--version"}, WineEnvironment(setup, "none.txt"), "", false, 0}};
  Measure(runs[0]);  // the first start of all loads Wine's files from disk
  std::printf("\nWine's start (multitab.exe --version):\n");
  failures += PrintSides(runs, Interleave(runs, setup.rounds));
}

bool ParseArguments(int argc, char** argv, Setup& setup) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--quick") setup.quick = true;
    else if (arg == "--rounds" && hasValue) setup.rounds = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--windows" && hasValue) setup.windowsBuild = argv[++i];
    else if (arg == "--linux" && hasValue) setup.linuxBuild = argv[++i];
    else if (arg == "--prefix" && hasValue) setup.prefix = argv[++i];
    else if (arg == "--locale" && hasValue) setup.locale = argv[++i];
    else return false;
  }
  return !setup.windowsBuild.empty() && !setup.linuxBuild.empty() && !setup.prefix.empty() && !setup.locale.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  if (!ParseArguments(argc, argv, setup)) {
    std::fprintf(stderr,
                 "usage: wine_bench --windows DIR --linux DIR --prefix DIR --locale DIR [--rounds N] [--quick]\n");
    return 2;
  }
  char pattern[] = "/tmp/qy-wine-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  // One Wine server for all runs, so that no run pays for starting it.
  const std::string server = "WINEPREFIX='" + setup.prefix.string() + "' wineserver";
  if (std::system((server + " -p").c_str()) != 0) return 1;
  std::printf("median of %d interleaved round(s); wall time, peak memory, output size\n", setup.rounds);
  WineFloor(setup);
  Compare(setup, root, 10000);
  if (!setup.quick) Compare(setup, root, 100000);
  std::system((server + " -k").c_str());
  fs::remove(setup.prefix / "dosdevices" / "d:");
  fs::remove_all(root);
  return failures == 0 ? 0 : 1;
}
