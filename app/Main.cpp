// The TV program.
#include <unistd.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Telvana.h"
#include "camdlg/CamDlg.h"
#include "channels/ChannelDialogs.h"
#include "epg/EPG_Helper.h"
#include "foundation/MessageWait.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/Trace.h"
#include "graph/FilterRegistration.h"
#include "graph/SoundMixer.h"
#include "platform/browser/BrowserView.h"
#include "platform/devices/Devices.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/media/GstSupport.h"
#include "remote/RemoteSubsystem.h"
#include "settings/BDASettings.h"
#include "settings/SessionScreenSaver.h"

namespace {

void PumpQtEvents() { QCoreApplication::processEvents(); }

bool QtDisplayInfo(DisplayFacts& facts) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  facts.width = screen->geometry().width();
  facts.height = screen->geometry().height();
  facts.bitsPerPixel = screen->depth();
  facts.refreshHz = int(screen->refreshRate());
  facts.adapter = screen->name().toStdString();
  return true;
}

// The web engine's sandbox cannot run for root and the engine then quits the program at its
// first page. Run as root, the engine is started without the sandbox, and the user is told.
void PrepareBrowserForRoot() {
  if (geteuid() != 0) return;
  const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (std::getenv("QTWEBENGINE_DISABLE_SANDBOX") || (flags && std::strstr(flags, "--no-sandbox")))
    return;
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  std::fprintf(stderr,
               "telvana: started as root, so the web pages (guide, module menus) run without "
               "the web engine's sandbox; start Telvana as an ordinary user to keep it.\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread: later, the allocator's limit is already fixed (see there).
  platform::media::gst::LimitAllocatorArenas();
  // The browser's pseudo schemes must be known before the Qt application exists.
  std::vector<std::string> schemes = CCamDlg::PageSchemes();
  schemes.insert(schemes.end(), {"rectimer", "epgpaper"});  // the guide pages' answers
  // The web engine's start-up report of its GL set-up is no message for the user.
  QLoggingCategory::setFilterRules("qt.webenginecontext.info=false");
  // The automatic sound sink probes an OpenAL device too; its library reports a missing one
  // on standard error unless told otherwise (a setting of the user's own is kept).
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  PrepareBrowserForRoot();
  (void)platform::PrepareBrowser(schemes);
  CTelvana app(argc, argv);
  SetTraceTag("TELVANA");
  SetMessagePumpHook(&PumpQtEvents);
  SetDisplayInfoProvider(&QtDisplayInfo);
  // Which components are installed, as the start-up checks ask the registry.
  InstallFilterRegistrationProbe();

  // Outlives the settings object, which gives its inhibit back when it goes.
  CSessionScreenSaver screenSaver;
  SettingsServices services;
  AddRemoteTables(services);
  services.makeEpgHelper = &MakeEpgHelper;
  services.makeSoundMixer = &CreateSoundMixer;
  services.screenSaver = &screenSaver;
  if (!CreateSettings(services)) return 1;
  // A first run on the virtual receivers gets the demo receivers.
  if (platform::SelectedDeviceBackend() == platform::DeviceBackendKind::Virtual &&
      platform::WriteDefaultReceiversIni())
    platform::ReloadDevices();
  (void)CreateRemoteCtrl();
  InstallChannelDialogs();

  // Freed memory goes back to the system every five seconds; left to itself the allocator keeps
  // it resident. A trim with nothing to give back costs a few milliseconds.
  QTimer trim;
  QObject::connect(&trim, &QTimer::timeout, [] { platform::media::gst::TrimAllocator(); });
  trim.start(std::chrono::seconds(5));

  int code = 1;
  if (app.InitInstance()) code = QApplication::exec();
  code = app.ExitInstance(code);

  DestroyRemoteCtrl();
  SetDisplayInfoProvider(nullptr);
  DestroySettings();
  return code;
}
