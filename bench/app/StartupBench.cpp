// A whole start on the virtual receivers, from the process's start (the moment before the
// program is executed) to the first picture of the service it starts with painted in the video
// window, with a terrestrial channel list of 50 000 services against one of 50. Two kinds of
// start, each run a process of its own: a first start (a fresh settings tree and data folder,
// the list copied in as the receiver's default, the first-start settings dialog shown and
// closed), and a later start (in the root an untimed first start of the same list left, the
// list read from the user's data). The arms take turns (which goes first alternates), after one
// run of each that is not counted, so that none meets the machine cold. Printed: the medians and
// 90th percentiles, the time from the program's InitInstance to the picture beside
// them (what the process's loading and set-up add is the difference), and the ratios of 50 000
// to 50 services (the goal: at most 1.3), with the anchor each divides by.
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/DeviceDlg.h"
#include "bench/app/BenchApp.h"
#include "bench/support/InTurn.h"
#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "platform/core/Path.h"
#include "settings/BDASettings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProviders = 40;
constexpr const char* kTerrestrialStick = "010301";
constexpr int kPictureTimeoutMs = 20000;
constexpr int kDemoServices = 5;  // in the demo's own terrestrial list
constexpr int kSmall = 50, kLarge = 50000;

// The demo's terrestrial list with `extra` services more, under providers, as a scan leaves
// them; the demo services come first, so the start plays one of them.
bool WriteList(int extra, const std::string& path) {
  CChannelTree tree{glbSettings->ProgramServices()};
  if (!tree.LoadListFile(platform::JoinPath(LUMIVOX_PROGRAM_DIR, "TreeList-t.BDA"))) return false;
  CTreeNode* root = tree.GetNodeHidden(ITEM_DIGITAL);
  std::vector<CTreeNode*> providers;
  for (int p = 0; p < kProviders && extra; ++p) {
    auto provider = std::make_shared<CDigitalItem>();
    provider->SetName(("Provider " + std::to_string(p)).c_str());
    provider->SetImage(BMP_FOLDER);
    providers.push_back(tree.InsertHidden(root, provider));
  }
  for (int n = 0; n < extra; ++n) {
    CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_T);
    record.m_eServiceType = CBdaProgItem::SERVICE_TV;
    record.m_wServiceID = WORD(n + 1);
    record.m_wVideoPID = WORD(0x100 + n % 0x1000);
    record.m_wAudioPID = WORD(0x101 + n % 0x1000);
    record.m_strServiceName = "Service " + std::to_string(n);
    record.m_DVBParam.lONID = 0x7000 + n / 100;
    record.m_DVBParam.lTSID = n / 10;
    record.m_DVBParam.lFrequency = 474000 + (n % 40) * 8000;
    record.m_DVBParam.lSymbolRate = 3;
    auto item = std::make_shared<CDigitalItem>(BMP_DIGITAL_TV, record);
    item->SetName(record.m_strServiceName.c_str());
    tree.InsertHidden(providers[size_t(n % kProviders)], item);
  }
  return tree.SaveListFile(path);
}

// One start to the first picture; false when it failed or no picture came. `first` makes it a
// first start; `fromExec` is the time from the process's start to the picture, `fromApp` from
// the program's InitInstance (both taken when the picture shows, before the program ends).
bool StartOnce(const std::string& program, bool first, double& fromExec, double& fromApp) {
  if (first) appbench::PrepareFirstStart(program);
  glbSettings->m_strProgramFolder = program;
  glbSettings->VideoRender = 2;  // frames the widget paints: a picture also offscreen
  const auto start = std::chrono::steady_clock::now();
  bool pictured = false;
  {
    appbench::BenchApp app(kTerrestrialStick);
    if (app.InitInstance()) pictured = appbench::WaitForPicture(kPictureTimeoutMs);
    fromExec = bench_support::MsSinceExec();
    fromApp = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)app.ExitInstance(0);
  }
  return pictured;
}

fs::path ProgramFolder(const fs::path& base, int services) {
  return base / ("program-" + std::to_string(services));
}

// Everything the program reads from its folder, with the list of this size.
bool MakeProgramFolder(const fs::path& base, int services) {
  const fs::path program = ProgramFolder(base, services);
  fs::create_directories(program);
  for (const auto& entry : fs::directory_iterator(LUMIVOX_PROGRAM_DIR))
    if (entry.is_regular_file() && entry.path().filename() != "TreeList-t.BDA")
      fs::copy_file(entry.path(), program / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  return WriteList(services - kDemoServices, (program / "TreeList-t.BDA").string());
}

// Arms are "first-N" and "later-N" for N services; "prime-N" makes the root a later start uses.
struct Arm {
  std::string kind;
  int services = 0;
};

Arm ArmNamed(const std::string& name) {
  const size_t dash = name.find('-');
  return {name.substr(0, dash), std::stoi(name.substr(dash + 1))};
}

fs::path RootFolder(const fs::path& base, int services) {
  return base / ("root-" + std::to_string(services));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string arm = bench_support::ArmOf(argc, argv);
  const std::string base = bench_support::OptionOf(argc, argv, "--folders=");
  if (!arm.empty()) {
    const Arm a = ArmNamed(arm);
    return appbench::AppBenchMain(argc, argv, [&] {
      double fromExec = 0, fromApp = 0;
      if (!StartOnce(ProgramFolder(base, a.services).string() + "/", a.kind != "later", fromExec,
                     fromApp))
        return 1;
      bench_support::Report(arm, fromExec);
      bench_support::Report(arm + ".app", fromApp * 1e3);
      return 0;
    });
  }
  const int rounds = bench_support::RoundsOf(argc, argv, 7);
  const fs::path folders =
      fs::temp_directory_path() / ("start-bench-" + std::to_string(::getpid()));
  const int made = appbench::AppBenchMain(argc, argv, [&] {
    return MakeProgramFolder(folders, kSmall) && MakeProgramFolder(folders, kLarge) ? 0 : 1;
  });
  if (made != 0) {
    std::fprintf(stderr, "the lists cannot be made\n");
    return 1;
  }
  // Every first start has a fresh home; GStreamer's plugin registry is kept between them, as a
  // user's is, or each start would scan every plugin again.
  setenv("GST_REGISTRY", (folders / "gst-registry.bin").c_str(), 1);
  const std::vector<int> sizes = {kSmall, kLarge};
  for (int services : sizes) {
    const std::string prime = "prime-" + std::to_string(services);
    const std::vector<std::string> extra = {"--folders=" + folders.string(),
                                            "--root=" + RootFolder(folders, services).string()};
    if (bench_support::RunInTurn("/proc/self/exe", {prime}, 1, extra).empty()) {
      std::fprintf(stderr, "the first start of %d services failed\n", services);
      return 1;
    }
  }
  bench_support::Figures figures;
  // Each run its own arguments: a later start runs in the root its size's first start left.
  std::vector<std::string> arms;
  for (const char* kind : {"first", "later"})
    for (int services : sizes) arms.push_back(std::string(kind) + "-" + std::to_string(services));
  for (int round = -1; round < rounds; ++round) {  // round -1 warms up and is not counted
    for (size_t i = 0; i < arms.size(); ++i) {
      const std::string& name = arms[(i + size_t(round + 1)) % arms.size()];
      const Arm a = ArmNamed(name);
      std::vector<std::string> extra = {"--folders=" + folders.string()};
      if (a.kind == "later") extra.push_back("--root=" + RootFolder(folders, a.services).string());
      const bench_support::Figures one = bench_support::RunInTurn("/proc/self/exe", {name}, 1, extra);
      if (round < 0) continue;
      for (const auto& [key, values] : one)
        figures[key].insert(figures[key].end(), values.begin(), values.end());
    }
  }
  fs::remove_all(folders);
  std::printf("machine load (1, 5, 15 min): %s\n", bench_support::MachineLoad().c_str());
  for (const std::string& a : arms) {
    std::printf("%-12s from the process's start to the first picture: %s ms\n", a.c_str(),
                bench_support::Spread(figures, a).c_str());
    std::printf("%-12s from InitInstance to the first picture:     %s ms\n", "",
                bench_support::Spread(figures, a + ".app").c_str());
  }
  for (const char* kind : {"first", "later"}) {
    const std::string small = std::string(kind) + "-" + std::to_string(kSmall);
    const std::string large = std::string(kind) + "-" + std::to_string(kLarge);
    std::printf("%s start, ratio of the medians %s / %s: %.2f (goal: at most 1.3); anchor: the "
                "%s start with the demo's %d-service list, measured in this run\n",
                kind, large.c_str(), small.c_str(),
                bench_support::MedianRatio(figures, large, small), kind, kSmall);
  }
  return 0;
}
