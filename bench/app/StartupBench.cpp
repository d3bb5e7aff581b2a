// A whole start on the virtual receivers, from the first step to the first picture of the
// service it starts with painted in the video window, with a terrestrial channel list of 50 000
// services against one of 50. Every start is a first start in a process of its own: a fresh
// settings tree and data folder, the list copied in as the receiver's default. The two sizes
// take turns (which goes first alternates), after one start of each that is not counted, so
// that neither meets the machine cold. Printed: the median of each with its spread, and their
// ratio (the goal: at most 1.3).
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

// One start to the first picture; false when it failed or no picture came.
bool StartOnce(const std::string& program, double& seconds) {
  appbench::PrepareFirstStart(program);
  const auto start = std::chrono::steady_clock::now();
  bool pictured = false;
  {
    appbench::BenchApp app(kTerrestrialStick);
    if (app.InitInstance()) pictured = appbench::WaitForPicture(kPictureTimeoutMs);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)app.ExitInstance(0);
  }
  glbSettings->DeleteDevices();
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

}  // namespace

int main(int argc, char** argv) {
  const std::string arm = bench_support::ArmOf(argc, argv);
  const std::string base = bench_support::OptionOf(argc, argv, "--folders=");
  if (!arm.empty()) {
    return appbench::AppBenchMain(argc, argv, [&] {
      double seconds = 0;
      if (!StartOnce(ProgramFolder(base, std::stoi(arm)).string() + "/", seconds)) return 1;
      bench_support::Report(arm, seconds * 1e3);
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
  // Every start has a fresh home; GStreamer's plugin registry is kept between them, as a user's
  // is, or each start would scan every plugin again.
  setenv("GST_REGISTRY", (folders / "gst-registry.bin").c_str(), 1);
  const std::vector<std::string> arms = {std::to_string(kSmall), std::to_string(kLarge)};
  const std::vector<std::string> extra = {"--folders=" + folders.string()};
  (void)bench_support::RunInTurn("/proc/self/exe", arms, 1, extra);  // not counted: warms up
  const bench_support::Figures figures =
      bench_support::RunInTurn("/proc/self/exe", arms, rounds, extra);
  fs::remove_all(folders);
  for (const std::string& a : arms)
    std::printf(
        "start to the first picture, %6s services: %s ms\n", a.c_str(),
        bench_support::Spread(figures, a).c_str());
  std::printf("ratio of the medians %s / %s services: %.2f (goal: at most 1.3)\n", arms[1].c_str(),
              arms[0].c_str(), bench_support::MedianRatio(figures, arms[1], arms[0]));
  return 0;
}
