// The launcher of the outside MHP browser: writes the browser's configuration files from the
// settings (channel list, the MHP layout's remote keys, current service, receiver and LNBs),
// frees the receiver by releasing all graphs and the hardware, runs the browser's starter and
// waits for it, then restores the TV.
//
// The browser is installed in the folder named by the machine-wide registry value "Path" of
// "SOFTWARE\Korvalen\MHP"; without it the feature is off (STATE_MHP_AVAILABLE clear).
//
// Threads: the main window owns the launcher, constructs, starts and destroys it on the GUI
// thread. The launcher's thread never touches the main window, the channel tree, the key tables
// or the settings' strings and lists: every such step is posted to the GUI thread, which runs it
// (finding the main window and the tree through the services, while they still live) and reports
// back; the launcher waits for the report, interruptibly, so the destructor (StopAndWait) can
// end it while a step waits. The one exception is the browser itself: the destructor waits for
// the starter to end.
#pragma once

#include <string>

#include "foundation/WorkerThread.h"

class CProgramServices;

class CApplication : public CWorkerThread {
 public:
  // The machine-wide key whose value "Path" names the browser folder.
  static constexpr const char* kRegistryKey = "SOFTWARE\\Korvalen\\MHP";
  // File names below the browser folder.
  static constexpr const char* kStarterName = "MHPStarter.exe";
  static constexpr const char* kBrowserIni = "fileio/persistent/MhpBrowser.ini";
  static constexpr const char* kFrontendsFile = "Cfg/Frontends.cfg";
  static constexpr const char* kSystemFile = "Cfg/System.cfg";
  static constexpr const char* kListFolder = "Cfg/";
  // The key layout whose keys the browser gets.
  static constexpr int kMhpLayoutId = 6;

  // Sets STATE_MHP_AVAILABLE when the browser is installed, clears it otherwise. The services
  // give the main window and the channel tree.
  explicit CApplication(CProgramServices& services);
  ~CApplication() override;

  // The browser folder with a trailing "/": the registry value, which must be an absolute path
  // of a folder that holds the starter. FALSE (P untouched) otherwise.
  static BOOL GetPathMHP(std::string& path);
  // The channel list file the browser reads, by network type.
  static const char* ListFileName(int networkType);

  // One pass: the whole start of the browser and the restore after it.
  void OnTEv_StartMHP();
  int Run() override;

 private:
  CProgramServices& m_services;
};
