// The TV program.
#include <QGuiApplication>
#include <QScreen>

#include "app/Telvana.h"
#include "camdlg/CamDlg.h"
#include "foundation/MessageWait.h"
#include "foundation/SystemInfo.h"
#include "foundation/Trace.h"
#include "platform/browser/BrowserView.h"
#include "remote/RemoteControl.h"
#include "settings/BDASettings.h"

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

}  // namespace

int main(int argc, char** argv) {
  // The browser's pseudo schemes must be known before the Qt application exists.
  (void)platform::PrepareBrowser(CCamDlg::PageSchemes());
  CTelvana app(argc, argv);
  SetTraceTag("TELVANA");
  SetMessagePumpHook(&PumpQtEvents);
  SetDisplayInfoProvider(&QtDisplayInfo);

  SettingsServices services;
  AddRemoteTables(services);
  // The sound mixer's factory joins the services here once it is built.
  if (!CreateSettings(services)) return 1;
  (void)CreateRemoteCtrl();

  int code = 1;
  if (app.InitInstance()) code = QApplication::exec();
  code = app.ExitInstance(code);

  DestroyRemoteCtrl();
  SetDisplayInfoProvider(nullptr);
  DestroySettings();
  return code;
}
