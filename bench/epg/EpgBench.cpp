// A 7-day guide of 100 services (schedule sections from the demo generator's event tables)
// collected and written, each beside a reference measured in the same run: collecting against
// a CRC check of the same sections, writing the pages against plain writes of the same bytes
// into as many files. The ratios and their targets are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "epg/EPG_Helper.h"
#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "platform/ts/Crc32.h"
#include "tools/demo/DvbTime.h"
#include "tools/demo/EventTables.h"

namespace fs = std::filesystem;

namespace {

constexpr int kServices = 100;
constexpr int kDays = 7;
constexpr uint16_t kFirstService = 0x2000;

// The collectors' services, of a settings object that main() makes and that is not the program's:
// the collectors tell no main window, as there is none.
CProgramServices* g_services = nullptr;

struct Guide {
  std::vector<std::vector<uint8_t>> sections;
  demo::MultiplexDef mux;
};

const Guide& TheGuide() {
  static const Guide guide = [] {
    Guide g;
    g.mux = demo::DemoSet()[0];
    const demo::ServiceDef model = g.mux.services[0];
    const int64_t firstDay = demo::StartOfDay(1900000000);  // 2030
    for (int s = 0; s < kServices; ++s) {
      demo::ServiceDef service = model;
      service.serviceId = static_cast<uint16_t>(kFirstService + s);
      for (int d = 0; d < kDays; ++d) {
        const int64_t day = firstDay + int64_t(d) * 86400;
        std::vector<demo::EventDef> plan = demo::DayPlan(service, day);
        // Event ids unique over the week, as a broadcast's are.
        for (size_t i = 0; i < plan.size(); ++i) {
          plan[i].eventId = static_cast<uint16_t>(d * 1000 + int(i) + 1);
        }
        for (auto& section : demo::BuildEitSchedule(g.mux, service, plan, day)) {
          g.sections.push_back(std::move(section));
        }
      }
    }
    return g;
  }();
  return guide;
}

std::string Folder(const char* name) {
  const std::string folder =
      (fs::temp_directory_path() / ("epg_bench_" + std::to_string(getpid()) + "_" + name))
          .string() +
      "/";
  fs::create_directories(folder);
  return folder;
}

void Collect(CEPG_Helper& helper) {
  const Guide& g = TheGuide();
  helper.Start(kFirstService, g.mux.originalNetworkId, g.mux.transportStreamId, 0, 0, nullptr, 1);
  for (const auto& s : g.sections) {
    helper.ProcessEPG(s.data(), static_cast<int>(s.size()), CEPG_Helper::kTableSchedule, nullptr);
  }
}

void BM_CrcCheckReference(benchmark::State& state) {
  const Guide& g = TheGuide();
  for (auto _ : state) {
    uint32_t bad = 0;
    for (const auto& s : g.sections) bad += platform::ts::Crc32Mpeg(s.data(), s.size()) != 0;
    benchmark::DoNotOptimize(bad);
  }
  state.counters["sections"] = static_cast<double>(g.sections.size());
}
BENCHMARK(BM_CrcCheckReference)->Unit(benchmark::kMillisecond);

void BM_Collect(benchmark::State& state) {
  CEPG_Helper helper(*g_services);
  size_t events = 0;
  for (auto _ : state) {
    Collect(helper);
    events = helper.CountEvents(kFirstService);
  }
  state.counters["events_per_service"] = static_cast<double>(events);
}
BENCHMARK(BM_Collect)->Unit(benchmark::kMillisecond);

// The pages as the writer makes them, for the reference.
const std::vector<std::pair<std::string, std::string>>& Pages() {
  static const std::vector<std::pair<std::string, std::string>> pages = [] {
    const std::string folder = Folder("pages");
    CEPG_Helper helper(*g_services);
    helper.SetFolder(folder);
    Collect(helper);
    helper.WriteAllFiles();
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& entry : fs::directory_iterator(folder)) {
      FILE* file = std::fopen(entry.path().c_str(), "rb");
      std::string bytes;
      char buffer[65536];
      for (size_t n; file && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.append(buffer, n);
      }
      if (file) std::fclose(file);
      all.emplace_back(entry.path().filename().string(), std::move(bytes));
    }
    fs::remove_all(folder);
    return all;
  }();
  return pages;
}

void BM_PlainWriteReference(benchmark::State& state) {
  const auto& pages = Pages();
  const std::string folder = Folder("plain");
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& [name, page] : pages) {
      FILE* file = std::fopen((folder + name).c_str(), "wb");
      if (!file) continue;
      bytes += std::fwrite(page.data(), 1, page.size(), file);
      std::fclose(file);
    }
  }
  state.counters["files"] = static_cast<double>(pages.size());
  state.counters["bytes"] = static_cast<double>(bytes);
  fs::remove_all(folder);
}
BENCHMARK(BM_PlainWriteReference)->Unit(benchmark::kMillisecond);

void BM_WritePages(benchmark::State& state) {
  Pages();
  const std::string folder = Folder("write");
  CEPG_Helper helper(*g_services);
  helper.SetFolder(folder);
  for (auto _ : state) {
    state.PauseTiming();
    Collect(helper);
    state.ResumeTiming();
    helper.WriteAllFiles();
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_WritePages)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Ratio(const char* what, const char* measured, const char* reference, double target) {
    if (!m_times.count(measured) || !m_times.count(reference) || m_times[reference] <= 0) return;
    const double ratio = m_times[measured] / m_times[reference];
    std::printf("%-32s %6.2f x reference (target at most %.0f): %s\n", what, ratio, target,
                ratio <= target ? "met" : "MISSED");
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  glbLangMaster.SetStringTable(TelvanaStringTable());  // the day headings' texts
  CBDASettings settings;
  g_services = &settings.ProgramServices();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Ratio("collection vs CRC check", "BM_Collect", "BM_CrcCheckReference", 4);
  reporter.Ratio("writing vs plain writes", "BM_WritePages", "BM_PlainWriteReference", 3);
  benchmark::Shutdown();
  return 0;
}
