// A 7-day guide of 100 services (schedule sections from the demo generator's event tables)
// collected and written, each beside a reference: collecting into a fresh collector against a
// CRC check of the same sections, writing the pages against plain writes of the same bytes into
// as many files. Each figure is the median of repeats within a process; each process runs one
// arm, the arms in turn. Printed: the medians with their spread, and the ratio of every round
// (the goals: collection at most 3 times the CRC check in every round, writing at most 3 times).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/InTurn.h"
#include "epg/EPG_Helper.h"
#include "foundation/LangMaster.h"
#include "platform/ts/Crc32.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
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

constexpr int kRepeats = 7;

double CrcCheckReference() {
  const Guide& g = TheGuide();
  uint32_t bad = 0;
  const double ms = bench_support::MedianTimeMs(kRepeats, [&] {
    for (const auto& s : g.sections) bad += platform::ts::Crc32Mpeg(s.data(), s.size()) != 0;
  });
  if (bad) std::fprintf(stderr, "%u sections fail the check\n", bad);
  return ms;
}

// Each repeat collects into a collector of its own, as a tune starts one.
double CollectGuide(size_t* events) {
  std::vector<std::unique_ptr<CEPG_Helper>> helpers;
  for (int i = 0; i < kRepeats; ++i) helpers.push_back(std::make_unique<CEPG_Helper>(*g_services));
  size_t next = 0;
  const double ms = bench_support::MedianTimeMs(kRepeats, [&] { Collect(*helpers[next++]); });
  *events = helpers.front()->CountEvents(kFirstService);
  return ms;
}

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

double PlainWriteReference() {
  const auto& pages = Pages();
  const std::string folder = Folder("plain");
  const double ms = bench_support::MedianTimeMs(kRepeats, [&] {
    for (const auto& [name, page] : pages) {
      FILE* file = std::fopen((folder + name).c_str(), "wb");
      if (!file) continue;
      (void)std::fwrite(page.data(), 1, page.size(), file);
      std::fclose(file);
    }
  });
  fs::remove_all(folder);
  return ms;
}

// Each repeat writes a freshly collected guide, as a collector writes its pages once.
double WritePages() {
  Pages();
  const std::string folder = Folder("write");
  std::vector<std::unique_ptr<CEPG_Helper>> helpers;
  for (int i = 0; i < kRepeats; ++i) {
    helpers.push_back(std::make_unique<CEPG_Helper>(*g_services));
    helpers.back()->SetFolder(folder);
    Collect(*helpers.back());
  }
  size_t next = 0;
  const double ms =
      bench_support::MedianTimeMs(kRepeats, [&] { helpers[next++]->WriteAllFiles(); });
  fs::remove_all(folder);
  return ms;
}

int RunArm(const std::string& arm) {
  size_t events = 0;
  double ms = 0;
  if (arm == "crc")
    ms = CrcCheckReference();
  else if (arm == "collect")
    ms = CollectGuide(&events);
  else if (arm == "plain-write")
    ms = PlainWriteReference();
  else if (arm == "write")
    ms = WritePages();
  else
    return 1;
  bench_support::Report(arm + ".ms", ms);
  if (events) bench_support::Report(arm + ".events_per_service", double(events));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  glbLangMaster.SetStringTable(TelvanaStringTable());  // the day headings' texts
  CBDASettings settings;
  g_services = &settings.ProgramServices();
  const std::string arm = bench_support::ArmOf(argc, argv);
  if (!arm.empty()) return RunArm(arm);
  const int rounds = bench_support::RoundsOf(argc, argv, 9);
  const std::vector<std::string> arms = {"crc", "collect", "plain-write", "write"};
  bench_support::Figures all;
  std::vector<double> collectRatios, writeRatios;
  for (int round = 0; round < rounds; ++round) {
    // One round at a time, so that each round's ratio is its own.
    std::vector<std::string> turn = arms;
    std::rotate(turn.begin(), turn.begin() + round % 2, turn.end());
    const bench_support::Figures f = bench_support::RunInTurn("/proc/self/exe", turn, 1);
    for (const auto& [key, values] : f)
      all[key].insert(all[key].end(), values.begin(), values.end());
    if (double r = bench_support::MedianRatio(f, "collect.ms", "crc.ms"); r > 0)
      collectRatios.push_back(r);
    if (double r = bench_support::MedianRatio(f, "write.ms", "plain-write.ms"); r > 0)
      writeRatios.push_back(r);
  }
  for (const std::string& a : arms)
    std::printf("%-12s %s ms\n", a.c_str(), bench_support::Spread(all, a + ".ms").c_str());
  auto worst = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
  };
  std::printf(
      "collection / CRC check, per round: %s; worst %.2f (goal: at most 3 in every round)\n",
      bench_support::Spread(collectRatios).c_str(), worst(collectRatios));
  std::printf("writing / plain writes, per round: %s; worst %.2f (goal: at most 3)\n",
              bench_support::Spread(writeRatios).c_str(), worst(writeRatios));
  return 0;
}
