// A whole start on the virtual receivers, from the first step to the first picture of the
// service it starts with, with a terrestrial channel list of 5 000 services against one of 50
// in the same run. Every start is a first start: a fresh settings tree and data folder, the
// list copied in as the receiver's default. Afterwards the best time of each and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "app/DeviceDlg.h"
#include "bench/app/BenchApp.h"
#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "foundation/LangMaster.h"
#include "foundation/MessageWait.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "graph/FilterRegistration.h"
#include "platform/core/Path.h"
#include "platform/devices/Devices.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/registry/Registry.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProviders = 40;
constexpr const char* kTerrestrialStick = "010301";
constexpr int kPictureTimeoutMs = 20000;

void Pump() { QCoreApplication::processEvents(); }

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

std::map<std::string, double>& Best() {
  static std::map<std::string, double> best;
  return best;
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

void BM_Start(benchmark::State& state) {
  const int extra = int(state.range(0));
  const std::string name = std::to_string(extra + 5) + " services";
  const fs::path program = appbench::Folder() / ("program-" + std::to_string(extra));
  fs::create_directories(program);
  // Everything the program reads from its folder, with the list of this size.
  for (const auto& entry : fs::directory_iterator(LUMIVOX_PROGRAM_DIR))
    if (entry.is_regular_file() && entry.path().filename() != "TreeList-t.BDA")
      fs::copy_file(entry.path(), program / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  if (!WriteList(extra, (program / "TreeList-t.BDA").string())) {
    state.SkipWithError("the list cannot be made");
    return;
  }
  double& best = Best()[name];
  for (auto _ : state) {
    double seconds = 0;
    if (!StartOnce(program.string() + "/", seconds)) {
      state.SkipWithError("no picture");
      return;
    }
    state.SetIterationTime(seconds);
    if (best == 0 || seconds < best) best = seconds;
  }
}

BENCHMARK(BM_Start)->Arg(45)->Arg(4995)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintRatio() {
  const auto& best = Best();
  auto big = best.find("5000 services");
  auto small = best.find("50 services");
  if (big == best.end() || small == best.end() || small->second <= 0) return;
  std::printf("\nbest of each: 5000 services %.1f ms, 50 services %.1f ms, ratio %.2f (goal: at most 1.5)\n",
              big->second * 1e3, small->second * 1e3, big->second / small->second);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path& folder = appbench::Folder();
  folder = fs::temp_directory_path() / ("app-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder / "home");
  setenv("LUMIVOX_ROOT", folder.c_str(), 1);
  setenv("HOME", (folder / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder / "home/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "home/.config").c_str(), 1);
  setenv("LUMIVOX_POWER", "dry-run", 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The first tuning opens the CAM window, whose page needs the web engine headless.
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
  QApplication app(argc, argv);
  glbTraceLevel = TRACE_OFF;
  glbLangMaster.SetStringTable(TelvanaStringTable());
  SetMessagePumpHook(&Pump);
  InstallFilterRegistrationProbe();
  (void)platform::WriteDefaultReceiversIni();
  platform::ReloadDevices();
  if (!CreateSettings()) return 1;
  // The receiver is named on the command line; no dialog is to show.
  SetCfgDialogHook([](QDialog*) { return int(QDialog::Rejected); });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatio();
  DestroySettings();
  SetMessagePumpHook(nullptr);
  fs::remove_all(folder);
  return 0;
}
