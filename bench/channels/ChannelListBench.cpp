// Save and load of a 5 000-service channel list (what every start and exit does) against
// storing and loading the same 5 000 service records alone. Both write and read their file, on
// a memory file system where there is one (/dev/shm), so that the program's work is timed and
// not the disk's flush that each save asks for. Each run is a process of its own (the median
// of five saves and loads), the two in turn; printed: the medians with their spread and their
// ratio (list / records; the goal: at most 2).
// Beside them, a scan of the same 5 000 services merged into the channel tree transponder by
// transponder, and merged again as a rescan finds them; and a media folder of 2 000 recordings
// read into the media library.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/support/InTurn.h"
#include "channels/ChannelScanTree.h"
#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "channels/MediaLibrary.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"

namespace {

constexpr int kServices = 5000;
constexpr int kProviders = 40;

std::string BenchFile(const char* name) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
  return (folder / ("channels-bench-" + std::to_string(::getpid()) + "-" + name)).string();
}

std::shared_ptr<CDigitalItem> MakeService(int n) {
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_S);
  record.m_eServiceType = n % 4 ? CBdaProgItem::SERVICE_TV : CBdaProgItem::SERVICE_RADIO;
  record.m_wServiceID = WORD(n + 1);
  record.m_wVideoPID = WORD(0x100 + n % 0x1000);
  record.m_wAudioPID = WORD(0x101 + n % 0x1000);
  for (int t = 0; t < 2; ++t) {
    record.m_pAudioTracks.push_back(std::make_unique<CTypeAudio>());
    record.m_pAudioTracks.back()->m_wPID = WORD(0x200 + t);
  }
  record.m_strServiceName = "Service " + std::to_string(n);
  record.m_strProviderName = "Provider " + std::to_string(n % kProviders);
  record.m_DVBParam.lFrequency = 10700000 + (n % 300) * 6000;
  record.m_DVBParam.lPolarisation = 1 + n % 2;
  record.m_DVBParam.lSymbolRate = 27500;
  auto item = std::make_shared<CDigitalItem>(n % 4 ? BMP_DIGITAL_TV : BMP_DIGITAL_RADIO, record);
  item->SetName(record.m_strServiceName.c_str());
  return item;
}

// Digital root > 40 providers > 5 000 services, as a scan leaves them.
void BuildList(CChannelTree& tree) {
  tree.InitTreeCtrl();
  CTreeNode* root = tree.NewDigitalRootHidden();
  std::vector<CTreeNode*> providers;
  for (int p = 0; p < kProviders; ++p) {
    auto provider = std::make_shared<CDigitalItem>();
    provider->SetName(("Provider " + std::to_string(p)).c_str());
    provider->SetImage(BMP_FOLDER);
    providers.push_back(tree.InsertHidden(root, provider));
  }
  for (int n = 0; n < kServices; ++n)
    tree.InsertHidden(providers[size_t(n % kProviders)], MakeService(n));
}

// The median of five runs, in milliseconds; 0 when one failed.
template <class Run>
double MedianMs(Run run) {
  bool ok = true;
  const double ms = bench_support::MedianTimeMs(5, [&] { ok = ok && run(); });
  return ok ? ms : 0;
}

double ChannelListMs() {
  CChannelTree tree{glbSettings->ProgramServices()};
  BuildList(tree);
  const std::string file = BenchFile("list.bda");
  const double ms = MedianMs([&] {
    CChannelTree loaded{glbSettings->ProgramServices()};
    return tree.SaveListFile(file) && loaded.LoadListFile(file) &&
           loaded.Hidden().Count() == tree.Hidden().Count();
  });
  std::filesystem::remove(file);
  return ms;
}

double RecordsAloneMs() {
  std::vector<std::shared_ptr<CDigitalItem>> items;
  for (int n = 0; n < kServices; ++n) items.push_back(MakeService(n));
  const std::string file = BenchFile("records.bin");
  const double ms = MedianMs([&] {
    platform::Archive store;
    for (const auto& item : items) item->GetRecord().Serialize(store);
    if (!store.SaveToFile(file)) return false;
    platform::Archive load;
    if (!load.LoadFromFile(file)) return false;
    std::vector<std::unique_ptr<CBdaProgItem>> records;
    records.reserve(kServices);
    for (int n = 0; n < kServices; ++n) {
      records.push_back(std::make_unique<CBdaProgItem>(CBdaProgItem::DEVICE_KIND_CARD));
      if (!records.back()->Serialize(load)) return false;
    }
    return true;
  });
  std::filesystem::remove(file);
  return ms;
}

// 100 transponders of 50 services, each carrying the services of one or two providers (a
// provider's 125 services spread over three transponders): the first scan inserts them, the
// rescan finds each again.
void BM_ScanMerge(benchmark::State& state) {
  constexpr int kPerTransponder = 50;
  std::vector<ScanRecords> transponders(kServices / kPerTransponder);
  int next = 0;
  for (int provider = 0; provider < kProviders; ++provider) {
    for (int n = provider; n < kServices; n += kProviders, ++next) {
      auto record = std::make_unique<CBdaProgItem>();
      record->Copy(MakeService(n)->GetRecord());
      transponders[size_t(next / kPerTransponder)].push_back(std::move(record));
    }
  }
  DVBParam block{};
  block.lFrequency = 11836000;
  block.lSymbolRate = 27500;
  block.lPolarisation = 1;
  for (auto _ : state) {
    CChannelTree tree{glbSettings->ProgramServices()};
    tree.InitTreeCtrl();
    int merged = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (const ScanRecords& records : transponders)
        merged += AddScanResults(tree, records, block, CBdaProgItem::NETWORK_DVB_S);
    if (merged != 2 * kServices || tree.Hidden().Count() < size_t(kServices)) {
      state.SkipWithError("services not merged");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * kServices);
}

// A video folder of 2 000 recordings and 20 subfolders, listed into the library's tree.
void BM_MediaFolder(benchmark::State& state) {
  constexpr int kFiles = 2000;
  const std::filesystem::path folder = BenchFile("media");
  std::filesystem::create_directories(folder);
  for (int n = 0; n < kFiles; ++n) {
    std::ofstream(folder / ("recording " + std::to_string(n) + ".ts"));
    if (n % 100 == 0) std::filesystem::create_directories(folder / ("folder " + std::to_string(n)));
  }
  for (auto _ : state) {
    CChannelTree tree{glbSettings->ProgramServices()};
    tree.InitTreeCtrl();
    CMediaLibrary(&tree).ScanCategory(CMediaLibrary::CATEGORY_VIDEO, "My video", folder.string());
    if (tree.Hidden().Count() < size_t(kFiles)) {
      state.SkipWithError("files not read");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_ScanMerge)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MediaFolder)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The tree's text order needs Qt's locale; the settings object its options.
  QCoreApplication app(argc, argv);
  glbTraceLevel = TRACE_ERROR;
  glbLangMaster.SetStringTable(TelvanaStringTable());
  CreateSettings();
  const std::string arm = bench_support::ArmOf(argc, argv);
  int result = 0;
  if (!arm.empty()) {
    const double ms = arm == "list" ? ChannelListMs() : arm == "records" ? RecordsAloneMs() : 0;
    if (ms > 0) bench_support::Report(arm, ms);
    result = ms > 0 ? 0 : 1;
  } else {
    const int rounds = bench_support::RoundsOf(argc, argv, 7);
    const bench_support::Figures f =
        bench_support::RunInTurn("/proc/self/exe", {"list", "records"}, rounds);
    std::printf(
        "save and load: channel list %s ms, records alone %s ms, ratio %.2f (goal: at most 2)\n",
        bench_support::Spread(f, "list").c_str(), bench_support::Spread(f, "records").c_str(),
        bench_support::MedianRatio(f, "list", "records"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  DestroySettings();
  return result;
}
