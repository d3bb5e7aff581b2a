/*
 * Runs a bench body inside a QApplication whose home, settings and receivers live under one root
 * folder, and offers waits for the picture. AppBenchMain fixes the folder and the environment
 * before it creates the application and the settings, then calls the body and takes things down
 * again. The other functions are meant for the body, which finds the settings and the event loop
 * ready.
 */
#include "bench/app/BenchApp.h"

#include "bench/support/InTurn.h"

#include <QApplication>

#include <cstdlib>
#include <unistd.h>

#include "foundation/LangMaster.h"
#include "foundation/MessageWait.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "graph/FilterRegistration.h"
#include "graph/VideoPicture.h"
#include "platform/devices/Devices.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/registry/Registry.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"

namespace appbench {

namespace fs = std::filesystem;

int BenchApp::InitLanguage() {
  return glbLangMaster.InitWithFolder(LUMIVOX_PROGRAM_DIR, "telvana");
}

fs::path& Folder() {
  static fs::path folder;
  return folder;
}

// Needs Folder() set and glbSettings created, so call it from the body: with an empty folder,
// "home" would mean a directory under the working directory.
void PrepareFirstStart(const std::string& program) {
  platform::DeleteKeyTree(platform::RegRoot::CurrentUser, "SOFTWARE\\Korvalen");
  fs::remove_all(Folder() / "home");
  fs::create_directories(Folder() / "home");
  glbSettings->DeleteDevices();
  glbSettings->m_strProgramFolder = program;
  glbSettings->VideoRender = 2;  // frames the widget paints: a picture also offscreen
  glbSettings->m_nVideoWidth = 0;
}

// Gives the cache key of the first non-empty frame found among the widgets, with 0 standing for no
// picture. A frame with new content has a different key, which is how WaitForNewPicture tells them
// apart.
qint64 PictureKey() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* picture = dynamic_cast<CVideoPicture*>(w); picture && !picture->Frame().isNull())
      return picture->Frame().cacheKey();
  return 0;
}

namespace {

bool PicturePainted() { return PictureKey() != 0; }

void Pump() { QCoreApplication::processEvents(); }

}  // namespace

// The timeout counts rounds of a 1 ms wait, so slow message handling can stretch it. The last look
// catches a picture that came during the final round.
bool WaitForPicture(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; ++waited) {
    if (PicturePainted()) return true;
    WaitWithMessages(1);
  }
  return PicturePainted();
}

// A shown key of 0 accepts any picture.
bool WaitForNewPicture(qint64 shown, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; ++waited) {
    if (const qint64 key = PictureKey(); key != 0 && key != shown) return true;
    WaitWithMessages(1);
  }
  return false;
}

int AppBenchMain(int argc, char** argv, const std::function<int()>& body) {
  fs::path& folder = Folder();
  // A root named on the command line outlives the process: a later start finds what the
  // earlier one left.
  const std::string named = bench_support::OptionOf(argc, argv, "--root=");
  folder = named.empty() ? fs::temp_directory_path() / ("app-bench-" + std::to_string(::getpid()))
                         : fs::path(named);
  fs::create_directories(folder / "home");
  setenv("LUMIVOX_ROOT", folder.c_str(), 1);
  setenv("HOME", (folder / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder / "home/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder / "home/.config").c_str(), 1);
  setenv("LUMIVOX_POWER", "dry-run", 1);
  // A platform already chosen in the environment is kept.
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
  const int result = body();
  DestroySettings();
  SetMessagePumpHook(nullptr);
  // Only the temporary folder is removed, not a named root.
  if (named.empty()) fs::remove_all(folder);
  return result;
}

}  // namespace appbench
