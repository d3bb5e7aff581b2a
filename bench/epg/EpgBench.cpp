// A 7-day guide of 100 services (schedule sections from the demo generator's event tables)
// collected and written, each beside a reference: collecting as a tune does (the program's one
// collector starts again and takes the sections in) against a CRC check of the same sections,
// writing the pages against plain writes of the same bytes into as many files. Each round is a
// process that runs both sides of a comparison in turn, pair by pair, after one untimed run of
// each (the guide made, the code and the files warm), so that a busy machine weighs on both
// alike; a round's ratio is the median of its pairs' ratios. Printed: the medians with their
// spread (90th percentile), the machine's load, and the ratios of the rounds (the goals:
// collection at most 3 times the CRC check in every round, writing at most 3 times).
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

constexpr int kRepeats = 15;

// The time of one call of `work`, in milliseconds.
template <class Work>
double TimeMs(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// A comparison's figures in one process: the two sides timed in turn, pair by pair (which goes
// first alternates), so that both meet the same machine; each pair's ratio is its own.
struct Paired {
  std::vector<double> referenceMs, projectMs, ratios;
  void Add(double reference, double project) {
    referenceMs.push_back(reference);
    projectMs.push_back(project);
    ratios.push_back(project / reference);
  }
  void Report(const std::string& reference, const std::string& project) const {
    bench_support::Report(reference + ".ms", bench_support::Median(referenceMs));
    bench_support::Report(project + ".ms", bench_support::Median(projectMs));
    bench_support::Report(project + ".ratio", bench_support::Median(ratios));
  }
};

void CrcCheck(uint32_t& bad) {
  for (const auto& s : TheGuide().sections) bad += platform::ts::Crc32Mpeg(s.data(), s.size()) != 0;
}

// The CRC check of the sections against collecting them as the program does on every tune: its
// one collector starts again (dropping the guide it held) and takes the sections in. The guide
// is made and both sides run once before the timing.
Paired CompareCollection(size_t* events) {
  uint32_t bad = 0;
  CrcCheck(bad);
  CEPG_Helper helper(*g_services);
  // The first collection of a process also takes its memory from the system (page by page);
  // shown beside, without a goal.
  bench_support::Report("collect-first.ms", TimeMs([&] { Collect(helper); }));
  *events = helper.CountEvents(kFirstService);
  Paired paired;
  for (int i = 0; i < kRepeats; ++i) {
    double crc = 0, collect = 0;
    if (i % 2) collect = TimeMs([&] { Collect(helper); });
    crc = TimeMs([&] { CrcCheck(bad); });
    if (i % 2 == 0) collect = TimeMs([&] { Collect(helper); });
    paired.Add(crc, collect);
  }
  if (bad) std::fprintf(stderr, "%u sections fail the check\n", bad);
  return paired;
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

void PlainWrites(const std::string& folder) {
  for (const auto& [name, page] : Pages()) {
    FILE* file = std::fopen((folder + name).c_str(), "wb");
    if (!file) continue;
    (void)std::fwrite(page.data(), 1, page.size(), file);
    std::fclose(file);
  }
}

// Plain writes of the pages' bytes into as many files against the collector writing its pages,
// each repeat a freshly collected guide, as a collector writes its pages once. Both sides write
// once before the timing.
Paired CompareWriting() {
  Pages();
  const std::string plain = Folder("plain"), folder = Folder("write");
  std::vector<std::unique_ptr<CEPG_Helper>> helpers;
  for (int i = 0; i <= kRepeats; ++i) {
    helpers.push_back(std::make_unique<CEPG_Helper>(*g_services));
    helpers.back()->SetFolder(folder);
    Collect(*helpers.back());
  }
  PlainWrites(plain);
  helpers[kRepeats]->WriteAllFiles();
  Paired paired;
  for (int i = 0; i < kRepeats; ++i) {
    double reference = 0, project = 0;
    if (i % 2) project = TimeMs([&] { helpers[i]->WriteAllFiles(); });
    reference = TimeMs([&] { PlainWrites(plain); });
    if (i % 2 == 0) project = TimeMs([&] { helpers[i]->WriteAllFiles(); });
    paired.Add(reference, project);
  }
  fs::remove_all(plain);
  fs::remove_all(folder);
  return paired;
}

int RunArm(const std::string& arm) {
  if (arm == "collection") {
    size_t events = 0;
    CompareCollection(&events).Report("crc", "collect");
    bench_support::Report("collect.events_per_service", double(events));
  } else if (arm == "writing") {
    CompareWriting().Report("plain-write", "write");
  } else {
    return 1;
  }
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
  const bench_support::Figures f =
      bench_support::RunInTurn("/proc/self/exe", {"collection", "writing"}, rounds);
  for (const char* key : {"crc", "collect", "collect-first", "plain-write", "write"})
    std::printf("%-12s %s ms\n", key, bench_support::Spread(f, std::string(key) + ".ms").c_str());
  auto worst = [&](const std::string& key) {
    auto it = f.find(key);
    return it == f.end() || it->second.empty()
               ? 0.0
               : *std::max_element(it->second.begin(), it->second.end());
  };
  std::printf("machine load (1, 5, 15 min): %s\n", bench_support::MachineLoad().c_str());
  std::printf(
      "collection / CRC check, per round: %s; worst %.2f (goal: at most 3 in every round)\n",
      bench_support::Spread(f, "collect.ratio").c_str(), worst("collect.ratio"));
  std::printf("writing / plain writes, per round: %s; worst %.2f (goal: at most 3)\n",
              bench_support::Spread(f, "write.ratio").c_str(), worst("write.ratio"));
  return 0;
}
