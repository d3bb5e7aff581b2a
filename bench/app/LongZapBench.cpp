// A long evening of zapping on the virtual receivers: the channel keys' commands, up and down
// in turn, 1 000 times after a start, each next switch only once the last one showed a picture
// (a new frame painted in the video window), as a viewer zaps. A switch that shows none in
// 20 s ends the run with an error. The time per switch is from the command to that picture. The resident memory and the open descriptors after the
// 1 000th switch against those after the 10th (goal: ratio at most 1.05); nothing a switch
// makes may stay behind. The memory after the 100th shows what is only the caches filling.
//
// The resident memory is read after malloc_trim has given the allocator's free pages back, so
// that both readings count alike; the figure as read is kept beside it (rss_untrimmed_ratio).
// The memory in use stays the same from the 10th switch on. What the resident figure still
// gains is a bounded reserve: the arenas of the streaming threads keep their free tops (which a
// trim does not give back) and settle within some 1 500 switches, and the section queue's ring
// is touched page by page as sections arrive, up to its size.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/app/BenchApp.h"
#include "bench/support/InTurn.h"
#include "foundation/MessageWait.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"

namespace {

constexpr const char* kTerrestrialStick = "010301";
constexpr int kPictureTimeoutMs = 20000;
constexpr int kEarly = 10;
constexpr int kWarm = 100;  // the caches of the decoders and the lists have filled by then
int gSwitches = 1000;  // "--switches=N" makes a shorter run, to try the bench out

double ResidentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The resident memory as read, and then with the allocator's free pages given back.
struct Resident {
  double untrimmedMB = 0, MB = 0;
  static Resident Now() {
    Resident r;
    r.untrimmedMB = ResidentMB();
    malloc_trim(0);
    r.MB = ResidentMB();
    return r;
  }
};

double OpenDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (!folder) return 0;
  int count = 0;
  while (dirent* entry = readdir(folder))
    if (entry->d_name[0] != '.') ++count;
  closedir(folder);
  return count - 1;  // the listing's own
}

void BM_LongZap(benchmark::State& state) {
  appbench::PrepareFirstStart(std::string(LUMIVOX_PROGRAM_DIR) + "/");
  appbench::BenchApp app(kTerrestrialStick);
  if (!app.InitInstance() || !appbench::WaitForPicture(kPictureTimeoutMs)) {
    state.SkipWithError("no picture");
    (void)app.ExitInstance(0);
    return;
  }
  IMainFrame* frame = glbSettings->ProgramServices().GetMainWnd();
  Resident early, warm, late;
  double earlyFds = 0, lateFds = 0;
  std::vector<double> switchMs;
  const auto run = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int n = 1; n <= gSwitches; ++n) {
      const qint64 shown = appbench::PictureKey();
      const auto start = std::chrono::steady_clock::now();
      frame->ExecCommand(n % 2 ? CMD_SETNEXTITEM : CMD_SETPREVITEM);
      if (!appbench::WaitForNewPicture(shown, kPictureTimeoutMs)) {
        state.SkipWithError(("no picture after switch " + std::to_string(n)).c_str());
        break;
      }
      switchMs.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      if (n == kEarly) {
        early = Resident::Now();
        earlyFds = OpenDescriptors();
      }
      if (n == kWarm) warm = Resident::Now();
    }
    late = Resident::Now();
    lateFds = OpenDescriptors();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - run).count());
  }
  // The anchors: the readings after the 10th switch, in this same process.
  state.counters["switches_pictured"] = double(switchMs.size());
  state.counters["switch_to_picture_median_ms"] = bench_support::Median(switchMs);
  state.counters["switch_to_picture_p90_ms"] = bench_support::Percentile(switchMs, 0.9);
  state.counters["rss_10_MB"] = early.MB;
  state.counters["rss_100_MB"] = warm.MB;
  state.counters["rss_1000_MB"] = late.MB;
  state.counters["rss_ratio"] = early.MB > 0 ? late.MB / early.MB : 0;
  state.counters["rss_untrimmed_ratio"] =
      early.untrimmedMB > 0 ? late.untrimmedMB / early.untrimmedMB : 0;
  state.counters["fds_10"] = earlyFds;
  state.counters["fds_1000"] = lateFds;
  state.counters["fds_ratio"] = earlyFds > 0 ? lateFds / earlyFds : 0;
  (void)app.ExitInstance(0);
  glbSettings->DeleteDevices();
}

BENCHMARK(BM_LongZap)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  std::printf("machine load (1, 5, 15 min): %s\n", bench_support::MachineLoad().c_str());
  std::printf("anchor: the resident memory (after malloc_trim) and the open descriptors after the "
              "10th switch of this same run; the ratios divide the readings after the 1 000th "
              "by them\n");
  for (int i = 1; i < argc; ++i)
    if (std::sscanf(argv[i], "--switches=%d", &gSwitches) == 1) {
      std::copy(argv + i + 1, argv + argc, argv + i);
      --argc;
      break;
    }
  return appbench::AppBenchMain(argc, argv, [&] {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  });
}
