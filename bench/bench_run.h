// Running the programs for the benchmarks: each comparison runs its programs
// in turn, round after round (interleaved, so a busy moment of the machine hits
// both sides alike), and takes the median wall time, peak memory (the child's
// maximum resident set) and output size of each side.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qy::bench {

namespace fs = std::filesystem;

struct Figures {
  double seconds = 0;
  double peakMB = 0;
  double outputMB = 0;
  bool ok = false;
};

// A program run: its command line, what it adds to the environment, and the
// file it writes (none: the exit code alone tells that it succeeded).
struct Run {
  std::string label;
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;
  fs::path output;
  bool outputIsInput = false;  // saved over its input: not removed before the run
  long cells = 0;
};

inline Figures Measure(const Run& run) {
  if (!run.outputIsInput && !run.output.empty()) fs::remove(run.output);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [key, value] : run.env) setenv(key.c_str(), value.c_str(), 1);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : run.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Figures f;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.peakMB = usage.ru_maxrss / 1024.0;
  std::error_code ec;
  const auto size = run.output.empty() ? 0 : fs::file_size(run.output, ec);
  f.outputMB = ec ? 0.0 : static_cast<double>(size) / 1e6;
  f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && (run.output.empty() || f.outputMB > 0);
  return f;
}

// Makes the job in a process of its own: a child forked from a parent that
// still held the records would count them in its peak memory.
inline void InChild(const std::function<void()>& work) {
  std::fflush(stdout);
  pid_t maker = fork();
  if (maker == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(maker, &status, 0);
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Summary {
  Figures median;
  bool ok = true;
};

// Runs every side once per round, in turn, and returns each side's medians.
// `beforeEach` restores what a run changes (selpost saves over its template).
inline std::vector<Summary> Interleave(const std::vector<Run>& runs, int rounds,
                                const std::function<void(const Run&)>& beforeEach = nullptr) {
  std::vector<std::vector<Figures>> all(runs.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (beforeEach) beforeEach(runs[i]);
      all[i].push_back(Measure(runs[i]));
    }
  }
  std::vector<Summary> out(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::vector<double> t, m, s;
    for (const Figures& f : all[i]) {
      t.push_back(f.seconds);
      m.push_back(f.peakMB);
      s.push_back(f.outputMB);
      out[i].ok = out[i].ok && f.ok;
    }
    out[i].median = Figures{Median(t), Median(m), Median(s), out[i].ok};
  }
  return out;
}

// One line per side; returns how many sides had a run that failed.
inline int PrintSides(const std::vector<Run>& runs, const std::vector<Summary>& sums) {
  int failed = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Figures& f = sums[i].median;
    std::printf("  %-20s %9.3f s %9.1f MB %9.2f MB%s\n", runs[i].label.c_str(), f.seconds, f.peakMB, f.outputMB,
                sums[i].ok ? "" : "  (run failed)");
    if (!sums[i].ok) ++failed;
  }
  return failed;
}

}  // namespace qy::bench
