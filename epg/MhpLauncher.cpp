#include "epg/MhpLauncher.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "channels/ChannelTree.h"
#include "channels/TreeItem.h"
#include "epg/LiveServices.h"
#include "foundation/IniFile.h"
#include "foundation/system/Registry.h"
#include "foundation/StartProcess.h"
#include "foundation/Trace.h"
#include "platform/threads/HandOver.h"
#include "platform/threads/Wait.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"
#include "settings/TransTableApi.h"
#include "si/BdaProgItem.h"

namespace {

// The locator when there is no current service.
constexpr LONG kDefaultOnid = 1, kDefaultTsid = 0x437, kDefaultSid = 0x6D66;
// Time the released hardware gets before the browser opens it.
constexpr DWORD kSettleMs = 250;
constexpr DWORD kFrameWorkerStopMs = 300;

// What the GUI thread gathers for the files, and what it changed that the restore undoes.
struct Snapshot {
  bool hidden = false;  // the main window was shown and has been hidden
  int networkType = 0;
  std::string listPath;  // the channel list export
  bool exportFailed = false;
  bool haveKeys = false;
  std::vector<std::pair<WORD, DWORD>> keys;  // command, key code: enabled entries, map order
  LONG onid = kDefaultOnid, tsid = kDefaultTsid, sid = kDefaultSid;
  std::string name1, name2;                 // the first receiver's device names
  std::vector<std::pair<int, WORD>> satpos;  // running number, orbital position
};

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Runs the work on the GUI thread and waits for it. FALSE when it cannot be posted or the
// launcher is asked to stop meanwhile; the work may then still run later, so it owns (shares)
// everything it uses.
BOOL RunOnGuiThread(std::function<void()> work) {
  if (IsGuiThread()) {
    work();
    return TRUE;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return FALSE;
  auto done = std::make_shared<platform::Event>(true, false);
  if (!QMetaObject::invokeMethod(
          app,
          platform::HandedOver([work = std::move(work), done] {
            work();
            done->Set();
          }),
          Qt::QueuedConnection))
    return FALSE;
  return done->Wait(0xFFFFFFFFu) == platform::WaitResult::Signaled ? TRUE : FALSE;
}

// A name for a field of the browser's files: what would end the line or the ";" list (control
// characters, ";") becomes "_", and blanks at either end, which the readers trim, go.
std::string IniField(const std::string& name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7F || c == ';') ? '_' : c;
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

const char* FrontendWord(int networkType) {
  switch (networkType) {
    case 2: return "dvbc";
    case 3: return "dvbt";
    default: return "dvbs";
  }
}

// GUI thread: hides the main window, exports the channel list and reads what the files need.
void Gather(CProgramServices* queued, Snapshot& s, const std::string& P) {
  CBDASettings* settings = glbSettings;
  CProgramServices* services = LiveServices(queued);
  if (!settings || !services) return;
  if (IMainFrame* frame = services->GetMainWnd()) {
    QWidget* window = frame->GetFrameWindow();
    if (window && window->isVisible()) {
      window->hide();
      s.hidden = true;
    }
  }
  s.networkType = settings->m_nNetworkType;
  s.listPath = P + CApplication::kListFolder + CApplication::ListFileName(s.networkType);
  IBDATreeView* tree = services->GetTreeView();
  if (!tree)
    TraceErr("CApplication::OnTEv_StartMHP() no channel tree: no channel list for the browser");
  else if (tree->ExportChannellsit(s.listPath) != 1)
    s.exportFailed = true;

  IRemoteTransTable* table = settings->GetRemoteTransTable();
  LayoutMap* layouts = table ? table->GetKeyLayouts() : nullptr;
  auto layout = layouts ? layouts->find(CApplication::kMhpLayoutId) : LayoutMap::iterator{};
  if (layouts && layout != layouts->end() && layout->second) {
    s.haveKeys = true;
    for (const auto& [code, entry] : layout->second->m_mapCommandos)
      if (entry && entry->m_bEnabled) s.keys.emplace_back(entry->m_wCommand, entry->m_dwKeyCode);
  }

  auto* channels = dynamic_cast<CChannelTree*>(tree);
  CTreeItem* item = channels ? channels->GetCurrTreeItem() : nullptr;
  CBdaProgItem* record = nullptr;
  if (item && item->GetProgItem(&record) && record) {
    s.onid = record->GetONID();
    s.tsid = record->GetTSID();
    s.sid = record->m_wServiceID;
  }

  if (CParamDevice* device = settings->GetDevicePtr(1)) {
    s.name1 = FieldText(device->m_Digital.szTunerName);
    s.name2 = FieldText(device->m_Digital.szCaptureName);
  }
  int number = 0;
  for (const auto& [key, lnb] : settings->GetLnbMap()) {
    if (key != CLnb::DUMMY_KEY && lnb) s.satpos.emplace_back(number, lnb->OrbitalPos);
    ++number;  // the skipped entry uses up its number too
  }
}

struct IniKey {
  const char* section;
  std::string key, value;
};

// Sets the keys in a parsed copy of the INI file and saves it once; other keys stay. FALSE
// (traced, the file unchanged) when the file cannot be read, a key cannot be stored or the save
// fails.
BOOL WriteIniKeys(const std::string& path, const std::vector<IniKey>& keys) {
  CIniFile file;
  const IniKey* failed = nullptr;
  if (file.Load(path) == CIniFile::LoadResult::Unreadable) failed = &keys.front();
  for (const IniKey& k : keys) {
    if (failed) break;
    if (!file.SetString(k.section, k.key, k.value)) failed = &k;
  }
  if (!failed && !file.Save(path)) failed = &keys.front();
  if (!failed) return TRUE;
  TraceErr("CApplication::OnTEv_StartMHP() cannot write [%s] %s to %s", failed->section,
           failed->key.c_str(), path.c_str());
  return FALSE;
}

// The browser's files, each read and written once; FALSE at the first that fails.
BOOL WriteFiles(const Snapshot& s, const std::string& P) {
  char text[64];
  std::vector<IniKey> browser = {
      {"LIST", "DIGITALTV_LIST", CApplication::ListFileName(s.networkType)}};
  for (const auto& [command, keyCode] : s.keys) {
    std::snprintf(text, sizeof text, "0x%04X", unsigned(keyCode));
    browser.push_back({"RCKEYCODES", std::to_string(int(command)), text});
  }
  std::snprintf(text, sizeof text, "dvb://%x.%x.%x", unsigned(s.onid), unsigned(s.tsid),
                unsigned(s.sid));
  browser.push_back({"SERVICEINFORMATION", "DVBLOCATORURL", text});

  std::vector<IniKey> frontends = {
      {"irtdvbbda", "param",
       std::string(FrontendWord(s.networkType)) + ";" + IniField(s.name1) + ";" +
           IniField(s.name2)}};
  for (const auto& [number, position] : s.satpos) {
    std::snprintf(text, sizeof text, "%d,E", int(position));
    frontends.push_back({"irtdvbbda", "satpos" + std::to_string(number), text});
  }
  frontends.push_back({"irtdvbbda", "diseqc", "1.0"});

  return WriteIniKeys(P + CApplication::kBrowserIni, browser) &&
         WriteIniKeys(P + CApplication::kFrontendsFile, frontends) &&
         WriteIniKeys(P + CApplication::kSystemFile,
                      {{"System", "VIDEO.COMPOSITION_DLL", "irtdisplaybda"}});
}

}  // namespace

CApplication::CApplication(CProgramServices& services) : m_services(services) {
  std::string path;
  if (glbSettings) glbSettings->SetStateFlags(STATE_MHP_AVAILABLE, 0, GetPathMHP(path));
}

CApplication::~CApplication() { StopAndWait(kFrameWorkerStopMs); }

BOOL CApplication::GetPathMHP(std::string& path) {
  std::string value;
  CRegistry registry;
  if (!registry.ReadStringLM(kRegistryKey, "Path", value) || value.empty()) return FALSE;
  // A relative folder would depend on the current directory.
  if (value[0] != '/') {
    TraceErr("CApplication::GetPathMHP() %s is no absolute path", value.c_str());
    return FALSE;
  }
  if (value.back() != '/') value += '/';
  std::error_code error;
  if (!std::filesystem::is_regular_file(value + kStarterName, error)) return FALSE;
  path = value;
  return TRUE;
}

const char* CApplication::ListFileName(int networkType) {
  switch (networkType) {
    case 1: return "DigitalTV-s.lst";
    case 2: return "DigitalTV-c.lst";
    case 3: return "DigitalTV-t.lst";
    default: return "DigitalTV-x.lst";
  }
}

int CApplication::Run() {
  OnTEv_StartMHP();
  return 0;
}

void CApplication::OnTEv_StartMHP() {
  // The GUI thread's steps may run after the launcher is gone: they take the services by pointer.
  CProgramServices* services = &m_services;
  std::string P;
  if (!GetPathMHP(P)) {
    TraceErr("CApplication::OnTEv_StartMHP() GetPathMHP() failed!");
    if (glbSettings) glbSettings->SetStateFlags(STATE_MHP_AVAILABLE, 0, FALSE);
    (void)RunOnGuiThread([services] {
      if (IMainFrame* frame = LiveMainWindow(services)) frame->OnMhpEnded();
    });
    return;
  }

  std::error_code error;
  std::filesystem::remove(P + kFrontendsFile, error);  // it holds only the keys written here
  auto snapshot = std::make_shared<Snapshot>();
  // Read only when the GUI thread has reported: an interrupted wait leaves it to that thread.
  const bool gathered =
      RunOnGuiThread([services, snapshot, P] { Gather(services, *snapshot, P); }) != FALSE;
  bool written = false;
  if (gathered) {
    if (!snapshot->haveKeys) TraceErr("Could't Save RCCodes");
    if (snapshot->exportFailed) {
      TraceErr("CApplication::OnTEv_StartMHP() cannot export the channel list to %s",
               snapshot->listPath.c_str());
    } else {
      written = WriteFiles(*snapshot, P) != FALSE;
    }
  }

  // The browser starts only on complete files, after the TV has let go of the receiver.
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  if (written && IsRunning()) {
    (void)RunOnGuiThread([services, stopped] {
      IMainFrame* frame = LiveMainWindow(services);
      if (!frame || !glbSettings) return;
      frame->StopWorkerThread(kFrameWorkerStopMs);
      frame->SendFrameMessage(glbSettings->m_uMsgExecCmd, CMD_STOPTV, 0);
      *stopped = true;
    });
  }
  if (*stopped && platform::Sleep(kSettleMs) != platform::WaitResult::Interrupted) {
    const std::string starter = P + kStarterName;
    DWORD exitCode = 0;
    if (!StartProcessAndWait(starter, {}, exitCode, TRUE, P.c_str()))
      TraceErr("CApplication::OnTEv_StartMHP() %s cannot be run", starter.c_str());
    else
      TraceMsg("Info: CApplication::OnTEv_StartMHP() the browser ended with %u",
               unsigned(exitCode));
  }

  // Whatever happened above: the TV comes back as it was.
  const bool hidden = gathered && snapshot->hidden;
  const bool restart = *stopped;
  (void)RunOnGuiThread([services, hidden, restart] {
    IMainFrame* frame = LiveMainWindow(services);
    if (!frame || !glbSettings) return;
    // A frame that is closing meanwhile keeps its receivers closed.
    if (restart && !glbSettings->m_bClosing) {
      frame->SendFrameMessage(glbSettings->m_uMsgExecCmd, CMD_RESTARTTV, 0);
      frame->RestartWorkerThread();
    }
    if (QWidget* window = hidden ? frame->GetFrameWindow() : nullptr) window->show();
    frame->OnMhpEnded();
  });
}
