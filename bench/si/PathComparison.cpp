// The project's SI path beside libdvbpsi on the same PSI/SI stream, in the same run: MB/s of
// each and their ratio (project / libdvbpsi; above 1 the project is faster). Two streams: one
// whose tables change version every second round (every table is decoded once per version by
// both: libdvbpsi drops the first round of a new version of a table of several sections), and
// one whose tables change every sixteenth round, closer to a broadcast, where most sections
// are repeats.
// The project's path runs on two threads (the demultiplexer on the streaming thread, the
// collector and table classes on the section source's delivery thread), libdvbpsi on one:
// beside the MB/s of elapsed time the table also gives MB/s of the process's processor time.
// The stream size is 200 MB, or SI_BENCH_MB megabytes when set.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/si/ProjectPath.h"
#include "bench/si/ReferencePath.h"
#include "bench/si/SiStream.h"

namespace si_bench {
namespace {

size_t StreamBytes() {
  const char* mb = std::getenv("SI_BENCH_MB");
  long n = mb ? std::atol(mb) : 0;
  return static_cast<size_t>(n > 0 ? n : 200) * 1000 * 1000;
}

const SiStream& Stream(int roundsPerVersion) {
  static std::map<int, SiStream> streams;
  auto it = streams.find(roundsPerVersion);
  if (it == streams.end())
    it = streams.emplace(roundsPerVersion, BuildSiStream(StreamBytes(), roundsPerVersion)).first;
  return it->second;
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Best MB/s of each path per stream, of elapsed and of processor time.
struct Speed {
  double elapsed = 0, processor = 0;
};
std::map<std::pair<std::string, int>, Speed>& Best() {
  static std::map<std::pair<std::string, int>, Speed> best;
  return best;
}

template <class Run>
void Measure(benchmark::State& state, const char* path, Run run) {
  const int rounds = static_cast<int>(state.range(0));
  const SiStream& stream = Stream(rounds);
  Speed& best = Best()[{path, rounds}];
  const double mb = static_cast<double>(stream.bytes.size()) / 1e6;
  for (auto _ : state) {
    const double cpuStart = ProcessSeconds();
    auto start = std::chrono::steady_clock::now();
    std::string error = run(stream);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessSeconds() - cpuStart;
    state.SetIterationTime(seconds);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    best.elapsed = std::max(best.elapsed, mb / seconds);
    best.processor = std::max(best.processor, mb / cpu);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.bytes.size()));
  state.counters["sections"] = static_cast<double>(stream.sections);
  state.counters["new"] = static_cast<double>(stream.newVersions);
}

void BM_Libdvbpsi(benchmark::State& state) {
  Measure(state, "libdvbpsi", [&](const SiStream& s) {
    ReferenceResult r = RunReference(s.bytes.data(), s.bytes.size());
    state.counters["tables"] = static_cast<double>(r.tables);
    state.counters["pmts"] = static_cast<double>(r.pmts);
    return std::string();
  });
}

void BM_Project(benchmark::State& state) {
  static ProjectPath path;
  Measure(state, "project", [&](const SiStream& s) {
    ProjectPath::Result r = path.Run(s.bytes.data(), s.bytes.size());
    state.counters["tables"] = static_cast<double>(r.tables);
    state.counters["dropped"] = static_cast<double>(r.dropped);
    return r.ok ? std::string() : std::string("sections left undelivered");
  });
}

// Rounds per version: 2 and 16.
BENCHMARK(BM_Libdvbpsi)->Arg(2)->Arg(16)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Project)->Arg(2)->Arg(16)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintRatios() {
  std::map<int, std::pair<Speed, Speed>> byStream;  // project, libdvbpsi
  for (const auto& [key, speed] : Best()) {
    auto& pair = byStream[key.second];
    (key.first == "project" ? pair.first : pair.second) = speed;
  }
  if (byStream.empty()) return;
  std::printf("\nMB/s (10^6 bytes) of elapsed time, and of processor time in brackets\n");
  std::printf("%-30s %20s %20s %14s\n", "stream: new version every", "project", "libdvbpsi",
              "ratio");
  for (const auto& [rounds, pair] : byStream) {
    const Speed& p = pair.first;
    const Speed& r = pair.second;
    if (p.elapsed <= 0 || r.elapsed <= 0) continue;
    std::string name = std::to_string(rounds) + " rounds";
    std::printf("%-30s %9.1f (%8.1f) %9.1f (%8.1f) %5.2f (%5.2f)\n", name.c_str(), p.elapsed,
                p.processor, r.elapsed, r.processor, p.elapsed / r.elapsed,
                p.processor / r.processor);
  }
}

}  // namespace
}  // namespace si_bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  si_bench::PrintRatios();
  return 0;
}
