// The project's SI path beside libdvbpsi on the same PSI/SI stream: MB/s of each and their
// ratio (project / libdvbpsi; above 1 the project is faster). Two streams: one whose tables
// change version every second round (every table is decoded once per version by both:
// libdvbpsi drops the first round of a new version of a table of several sections), and one
// whose tables change every sixteenth round, closer to a broadcast, where most sections are
// repeats.
//
// Every run is a process of its own (this program started again with --si_run), so that one
// decoder's memory and threads do not slow the other down; the runs take turns (a round runs
// every decoder and mode once, the order rotating from round to round), SI_BENCH_RUNS rounds
// (at least and by default 5), and the table gives the medians with their spread. The
// project's path runs in two modes: paced, as a file source pushes (the input waits for
// room), and unpaced, as a live source pushes (a full queue drops). Only the paced mode handles every section, as libdvbpsi does: it alone is compared;
// the unpaced mode's speed is shown with the sections it dropped. Its path runs on two
// threads (the demultiplexer on the streaming thread, the collector and table classes on the
// section source's delivery thread), libdvbpsi on one: beside the MB/s of elapsed time the
// table gives the MB/s of the run's processor time, all threads together.
// The stream size is 200 MB, or SI_BENCH_MB megabytes when set.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/si/ProjectPath.h"
#include "bench/si/ReferencePath.h"
#include "bench/si/SiStream.h"
#include "bench/support/InTurn.h"

extern char** environ;

namespace si_bench {
namespace {

constexpr const char* kRunOption = "--si_run=";

size_t StreamBytes() {
  const char* mb = std::getenv("SI_BENCH_MB");
  long n = mb ? std::atol(mb) : 0;
  return static_cast<size_t>(n > 0 ? n : 200) * 1000 * 1000;
}

int Runs() {
  const char* runs = std::getenv("SI_BENCH_RUNS");
  return std::max(5, runs ? std::atoi(runs) : 0);
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One run of a decoder over a stream, as its process reports it.
struct RunFigures {
  double elapsed = 0, processor = 0;  // seconds
  unsigned long long tables = 0, dropped = 0, sections = 0, newVersions = 0;
  int ok = 0;
};

// The run's key: decoder ("project" or "libdvbpsi"), mode ("paced", "unpaced", or "" for
// libdvbpsi, which has none) and rounds per version.
struct Key {
  std::string decoder, mode;
  int rounds;
  bool operator<(const Key& o) const {
    return std::tie(decoder, mode, rounds) < std::tie(o.decoder, o.mode, o.rounds);
  }
};

std::map<Key, std::vector<RunFigures>>& AllRuns() {
  static std::map<Key, std::vector<RunFigures>> runs;
  return runs;
}

std::string Spec(const Key& k) { return k.decoder + ":" + k.mode + ":" + std::to_string(k.rounds); }

// Starts this program again for one run and reads its figures.
bool RunInOwnProcess(const Key& key, RunFigures& figures, std::string& error) {
  int out[2];
  if (pipe(out) != 0) {
    error = "no pipe";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string option = kRunOption + Spec(key);
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), option.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    error = "the run's process failed";
    return false;
  }
  if (std::sscanf(text.c_str(),
                  "elapsed=%lf processor=%lf ok=%d tables=%llu dropped=%llu "
                  "sections=%llu new=%llu",
                  &figures.elapsed, &figures.processor, &figures.ok, &figures.tables,
                  &figures.dropped, &figures.sections, &figures.newVersions) != 7) {
    error = "the run's process reported nothing";
    return false;
  }
  if (!figures.ok) {
    error = "sections left undelivered";
    return false;
  }
  return true;
}

std::vector<Key> Keys() {
  std::vector<Key> keys;
  for (int rounds : {2, 16}) {
    keys.push_back(Key{"libdvbpsi", "", rounds});
    for (const char* mode : {"paced", "unpaced"}) keys.push_back(Key{"project", mode, rounds});
  }
  return keys;
}

// Runs every key once per round, in turn.
void RunAll() {
  const std::vector<Key> keys = Keys();
  for (int round = 0; round < Runs(); ++round) {
    for (size_t i = 0; i < keys.size(); ++i) {
      const Key& key = keys[(i + size_t(round)) % keys.size()];
      RunFigures figures;
      std::string error;
      if (!RunInOwnProcess(key, figures, error)) {
        std::fprintf(stderr, "%s: %s\n", Spec(key).c_str(), error.c_str());
        continue;
      }
      AllRuns()[key].push_back(figures);
    }
  }
}

// Medians of MB/s of elapsed and of processor time, with the spread of the elapsed one.
struct Speed {
  double elapsed = 0, processor = 0, low = 0, high = 0;
  size_t runs = 0;
  unsigned long long dropped = 0, sections = 0;
};
Speed MedianSpeed(const std::vector<RunFigures>& runs) {
  std::vector<double> elapsed, processor;
  const double mb = static_cast<double>(StreamBytes()) / 1e6;
  Speed s;
  for (const RunFigures& r : runs) {
    elapsed.push_back(mb / r.elapsed);
    processor.push_back(mb / r.processor);
    s.dropped = std::max(s.dropped, r.dropped);
    s.sections = r.sections;
  }
  if (runs.empty()) return {};
  s.elapsed = bench_support::Median(elapsed);
  s.processor = bench_support::Median(processor);
  s.low = *std::min_element(elapsed.begin(), elapsed.end());
  s.high = *std::max_element(elapsed.begin(), elapsed.end());
  s.runs = runs.size();
  return s;
}

void PrintRatios() {
  const auto& all = AllRuns();
  if (all.empty()) return;
  std::printf(
      "\nMedian MB/s (10^6 bytes) of elapsed time [lowest-highest], and of processor time\n"
      "in brackets; each run in a process of its own, the runs in turn\n");
  std::printf("%-18s %-9s %5s %30s %30s %14s\n", "new version every", "mode", "runs", "project",
              "libdvbpsi", "ratio");
  for (int rounds : {2, 16}) {
    auto reference = all.find(Key{"libdvbpsi", "", rounds});
    if (reference == all.end()) continue;
    const Speed r = MedianSpeed(reference->second);
    for (const char* mode : {"paced", "unpaced"}) {
      auto project = all.find(Key{"project", mode, rounds});
      if (project == all.end()) continue;
      const Speed p = MedianSpeed(project->second);
      std::printf("%-18s %-9s %2zu/%-2zu %7.1f [%6.1f-%6.1f] (%6.1f) %7.1f [%6.1f-%6.1f] (%6.1f) ",
                  (std::to_string(rounds) + " rounds").c_str(), mode, p.runs, r.runs, p.elapsed,
                  p.low, p.high, p.processor, r.elapsed, r.low, r.high, r.processor);
      if (p.dropped == 0)
        std::printf("%5.2f (%5.2f)\n", p.elapsed / r.elapsed, p.processor / r.processor);
      else
        std::printf("not compared: %llu of %llu sections dropped\n", p.dropped, p.sections);
    }
  }
}

}  // namespace

namespace {
// A run's process: one decoder over one stream; prints its figures for the parent.
int RunOnce(const char* spec) {
  char decoder[16] = {}, mode[16] = {};
  int rounds = 0;
  if (std::sscanf(spec, "%15[a-z]:%15[a-z]:%d", decoder, mode, &rounds) != 3 &&
      std::sscanf(spec, "%15[a-z]::%d", decoder, &rounds) != 2)
    return 2;
  const SiStream stream = BuildSiStream(StreamBytes(), rounds);
  RunFigures f;
  f.sections = stream.sections;
  f.newVersions = stream.newVersions;
  const bool project = std::strcmp(decoder, "project") == 0;
  std::unique_ptr<ProjectPath> path;
  if (project) path = std::make_unique<ProjectPath>();  // its threads before the clock
  const double cpuStart = ProcessSeconds();
  const auto start = std::chrono::steady_clock::now();
  if (project) {
    const ProjectPath::Result r =
        path->Run(stream.bytes.data(), stream.bytes.size(), std::strcmp(mode, "paced") == 0);
    f.ok = r.ok;
    f.tables = r.tables;
    f.dropped = r.dropped;
  } else {
    const ReferenceResult r = RunReference(stream.bytes.data(), stream.bytes.size());
    f.ok = 1;
    f.tables = r.tables;
  }
  f.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.processor = ProcessSeconds() - cpuStart;
  std::printf("elapsed=%.9f processor=%.9f ok=%d tables=%llu dropped=%llu sections=%llu new=%llu\n",
              f.elapsed, f.processor, f.ok, f.tables, f.dropped, f.sections, f.newVersions);
  return 0;
}
}  // namespace
}  // namespace si_bench

int main(int argc, char** argv) {
  const std::string run = bench_support::OptionOf(argc, argv, si_bench::kRunOption);
  if (!run.empty()) return si_bench::RunOnce(run.c_str());
  // The section benchmarks of this program (SiSectionBench.cpp), then the comparison.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  si_bench::RunAll();
  si_bench::PrintRatios();
  return 0;
}
