// The MHP browser's launcher: the files written for a demo service, a stand-in starter run and
// waited for, the TV released before it and restored after it, and what stops a start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "epg/MhpLauncher.h"
#include "foundation/IniFile.h"
#include "platform/registry/Registry.h"
#include "seams/CommandCodes.h"
#include "seams/NullSeams.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"
#include "settings/ParamDevice.h"
#include "tests/common/TraceCapture.h"
#include "tests/epg/EpgSupport.h"
#include "tools/demo/DemoSet.h"

namespace epg_test {
namespace {

namespace fs = std::filesystem;

// The main window as the launcher sees it: what reaches it, in order, with what the starter had
// done by then ("started" in the browser folder) and whether the window was shown.
class LauncherFrame : public CNullMainFrame {
 public:
  void ExecCommand(UINT) override {}
  BOOL PostFrameMessage(UINT, uint64_t, int64_t) override { return TRUE; }
  void CreateCamDlg() override {}
  void DestroyCamDlg() override {}
  void SetKeyPageWindow(KeyPage, QWidget*) override {}
  // The exact log comparisons in the tests rest on the text built here: command number, lParam,
  // and whether the starter's file existed at that moment. Command 1043 with lParam 0, sent once
  // the starter has run, is logged as "1043 0 after the starter". The tree's delayed display
  // command is dropped first, since it would add an entry that is not the launcher's.
  void SendFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override {
    if (message == kMsgExecCmd && wParam == CMD_OSDDELAYED) return;  // the tree's selection
    Log((message == kMsgExecCmd ? std::to_string(wParam) : std::string("other")) + " " +
        std::to_string(lParam) + (fs::exists(m_marker) ? " after the starter" : " before it"));
  }
  // A real widget is handed out, so hiding or showing it through the launcher can be seen in the
  // suffix that Log adds.
  QWidget* GetFrameWindow() override { return &m_window; }
  void StopWorkerThread(DWORD timeoutMs) override {
    Log("stop worker " + std::to_string(timeoutMs));
  }
  void RestartWorkerThread() override { Log("restart worker"); }
  void OnMhpEnded() override { Log("ended"); }

  // Visibility and thread are read at the moment of the call, so each entry keeps the state of its
  // own step. A call from another thread gets an extra suffix, which makes the comparisons with
  // the expected log fail.
  void Log(const std::string& what) {
    const bool gui = QThread::currentThread() == QCoreApplication::instance()->thread();
    m_log.push_back(what + (m_window.isVisible() ? ", shown" : ", hidden") +
                    (gui ? "" : ", off the GUI thread"));
  }

  std::string m_marker;
  std::vector<std::string> m_log;
  QWidget m_window;
};

// Each test gets a new browser folder on disk, a registry value that points to it, and global
// settings filled with one tuner, three LNB records, four remote keys and one service. The
// settings outlive the fixture, so TearDown has to take out what points into it.
class MhpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment variable must be set, because getenv returns null without it and a
    // std::string cannot be made from null.
    m_root = std::string(std::getenv("LUMIVOX_ROOT")) + "/mhp";
    // A "started" file left by an earlier test would make Started() true and mark entries as
    // "after the starter" before anything had run.
    fs::remove_all(m_root);
    m_browser = m_root + "/Browser";
    fs::create_directories(m_browser + "/Cfg");
    fs::create_directories(m_browser + "/fileio/persistent");
    // The script writes its working directory to a relative file name. The file's existence
    // therefore proves the run, and its place and content show the folder it ran in.
    WriteFile(Starter(), "#!/bin/sh\npwd > started\n");
    // A newly written file has no execute permission, so the script could not be run without this.
    fs::permissions(Starter(), fs::perms::owner_all);
    SetPath(m_browser);
    m_frame.m_marker = m_browser + "/started";
    // The window starts out visible, so a "hidden" in the log can only come from the launcher.
    m_frame.m_window.show();

    // Must be the number SendFrameMessage compares with; otherwise the launcher's commands would
    // be logged as "other".
    glbSettings->m_uMsgExecCmd = kMsgExecCmd;
    glbSettings->ProgramServices().m_pMainFrame = &m_frame;
    // Type 1 gives the list DigitalTV-s.lst and the front end "dvbs", which the first test
    // expects.
    glbSettings->m_nNetworkType = 1;
    glbSettings->ShowTV = 1;
    auto device = std::make_unique<CParamDevice>();
    // The semicolon separates the fields of the "param" line and a line break would end it, so
    // both names hold such characters. They are expected back as "Tuner_A" and "Capture_2", the
    // outer blanks removed.
    std::snprintf(device->m_Digital.szTunerName, 64, "Tuner;A");
    std::snprintf(device->m_Digital.szCaptureName, 64, " Capture\n2 ");
    glbSettings->AddDevice(std::move(device));
    // The dummy record sorts first; its number is used up all the same.
    for (auto [key, position] : {std::pair<const char*, WORD>{CLnb::DUMMY_KEY, 0},
                                 {"LNB1_0192", 192},
                                 {"LNB2_0130", 130}}) {
      auto lnb = std::make_unique<CLnb>();
      lnb->OrbitalPos = position;
      // Numbers follow the order of the keys: the dummy takes 0 and is not written, so position
      // 192 comes out as satpos1 and 130 as satpos2.
      glbSettings->SetLnbAt(key, std::move(lnb));
    }
    // Four keys, of which two may reach the browser's INI: 0x37C2 is disabled and 0x37C3 belongs
    // to another layout.
    RemoteKeys().AddKey(CApplication::kMhpLayoutId, 0x37C0, CMD_RED, TRUE);
    RemoteKeys().AddKey(CApplication::kMhpLayoutId, 0x37C1, CMD_MHP_0, TRUE);
    RemoteKeys().AddKey(CApplication::kMhpLayoutId, 0x37C2, CMD_MHP_OK, FALSE);
    RemoteKeys().AddKey(1, 0x37C3, CMD_VOLUMEUP, TRUE);

    // The first demo service is the current one.
    const demo::MultiplexDef& mux = demo::DemoSet()[0];
    m_mux = &mux;
    // The three ids set below are the parts of the DVB locator that the first test looks for, so
    // they are taken from the same demo record.
    CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, 1);
    record.m_eServiceType = CBdaProgItem::SERVICE_TV;
    record.m_wServiceID = mux.services[0].serviceId;
    record.m_strServiceName = mux.services[0].name;
    record.m_DVBParam.lONID = mux.originalNetworkId;
    record.m_DVBParam.lTSID = mux.transportStreamId;
    m_service = std::make_shared<CDigitalItem>(BMP_DIGITAL_TV, record);
    m_service->SetName(mux.services[0].name.c_str());
    m_tree.InitTreeCtrl();
    m_tree.InsertHidden(m_tree.NewDigitalRootHidden(), m_service);
    m_tree.CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
    glbSettings->ProgramServices().m_pTreeView = &m_tree;
  }
  void TearDown() override {
    // Frame and tree are members of this fixture and end with it, so the global settings must not
    // keep pointing to them.
    glbSettings->ProgramServices().m_pMainFrame = nullptr;
    glbSettings->ProgramServices().m_pTreeView = nullptr;
    glbSettings->DeleteDevices();
    for (const char* key : {CLnb::DUMMY_KEY, "LNB1_0192", "LNB2_0130"}) glbSettings->RemoveLnb(key);
    RemoteKeys().ClearKeyLayouts();
    DeletePath();
  }

  // A missing key or value is no error here: a failed open skips the rest, and the result of the
  // deletion is dropped on purpose.
  static void DeletePath() {
    platform::RegKey key;
    if (platform::RegKey::Open(platform::RegRoot::LocalMachine, CApplication::kRegistryKey, key) ==
        platform::REG_OK)
      (void)key.DeleteValue("Path");
  }
  // Creates the key if it is missing and replaces an older value. The size includes the
  // terminating zero, so an empty path is stored with one byte.
  static void SetPath(const std::string& path) {
    platform::RegKey key;
    bool created = false;
    ASSERT_EQ(platform::RegKey::Create(platform::RegRoot::LocalMachine, CApplication::kRegistryKey,
                                       key, &created),
              platform::REG_OK);
    ASSERT_EQ(key.SetValue("Path", platform::REG_TYPE_SZ, path.c_str(), DWORD(path.size() + 1)),
              platform::REG_OK);
  }
  // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
  // statement, so the file is complete when the function returns.
  static void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Starter() const { return m_browser + "/MHPStarter.exe"; }
  std::string BrowserIni() const { return m_browser + "/fileio/persistent/MhpBrowser.ini"; }
  std::string Frontends() const { return m_browser + "/Cfg/Frontends.cfg"; }
  // Only the first test calls this; the others start without a current service. The item must be
  // selected before SetCurrItem makes the selection current.
  void SelectService() {
    ASSERT_TRUE(m_tree.SelectItemByKey(m_service->GetKey()));
    m_tree.SetCurrItem();
  }
  // One whole start of the browser.
  void Launch() {
    // Start also returns true for a start that fails later, as the tests with a spoiled folder
    // show. The outcome is therefore read from the files, the trace and the log once IsRunning has
    // turned false.
    CApplication launcher(glbSettings->ProgramServices());
    ASSERT_TRUE(launcher.Start());
    ASSERT_TRUE(WaitFor([&] { return !launcher.IsRunning(); }));
  }
  bool Started() const { return fs::exists(m_browser + "/started"); }

  std::string m_root, m_browser;
  LauncherFrame m_frame;
  CChannelTree m_tree{glbSettings->ProgramServices()};
  std::shared_ptr<CDigitalItem> m_service;
  const demo::MultiplexDef* m_mux = nullptr;
};

TEST_F(MhpTest, FilesOfTheCurrentServiceThenTheBrowserBetweenStopAndRestart) {
  SelectService();
  // A foreign key goes into each of the two files because they are treated differently: OTHER must
  // survive in the INI, satpos7 must vanish from Frontends.cfg.
  WriteFile(BrowserIni(), "[LIST]\nOTHER=kept\n");
  WriteFile(Frontends(), "[irtdvbbda]\nsatpos7=1,E\n");
  const fs::path folder = fs::current_path();
  Launch();

  const std::string ini = BrowserIni();
  EXPECT_EQ(CIniFile::ReadString(ini, "LIST", "DIGITALTV_LIST"), "DigitalTV-s.lst");
  EXPECT_EQ(CIniFile::ReadString(ini, "LIST", "OTHER"), "kept") << "other keys stay";
  // The enabled keys of the MHP layout only.
  const std::vector<CIniFile::Entry> keys = CIniFile::ReadSection(ini, "RCKEYCODES");
  ASSERT_EQ(keys.size(), 2u);
  // The value is the key code in hexadecimal as it was added in SetUp: 0x37C0 for CMD_RED stands
  // under 1110, 0x37C1 for CMD_MHP_0 under 1018.
  EXPECT_EQ(keys[0].key + "=" + keys[0].value, "1110=0x37C0");
  EXPECT_EQ(keys[1].key + "=" + keys[1].value, "1018=0x37C1");
  char locator[64];
  // Original network, transport stream and service id in lower-case hexadecimal, without prefix or
  // leading zeros.
  std::snprintf(locator, sizeof locator, "dvb://%x.%x.%x", m_mux->originalNetworkId,
                m_mux->transportStreamId, m_mux->services[0].serviceId);
  EXPECT_EQ(CIniFile::ReadString(ini, "SERVICEINFORMATION", "DVBLOCATORURL"), locator);

  // Written anew: the old key is gone, the dummy LNB's number is used up, the device names
  // cannot break the list.
  const std::vector<CIniFile::Entry> frontends = CIniFile::ReadSection(Frontends(), "irtdvbbda");
  std::vector<std::string> lines;
  for (const auto& entry : frontends) lines.push_back(entry.key + "=" + entry.value);
  // The whole section is compared, order included, so an extra satpos0 or a leftover satpos7 would
  // fail here.
  EXPECT_EQ(lines, (std::vector<std::string>{"param=dvbs;Tuner_A;Capture_2", "satpos1=192,E",
                                             "satpos2=130,E", "diseqc=1.0"}));
  EXPECT_EQ(CIniFile::ReadString(m_browser + "/Cfg/System.cfg", "System", "VIDEO.COMPOSITION_DLL"),
            "irtdisplaybda");
  std::ifstream list(m_browser + "/Cfg/DigitalTV-s.lst");
  std::string header;
  std::getline(list, header);
  // getline removes only the line feed, so the carriage return left at the end shows that the list
  // has CRLF line ends.
  EXPECT_EQ(header, "Version 005\r");

  // Run in its own folder, without changing this process's.
  std::ifstream started(m_browser + "/started");
  std::string where;
  std::getline(started, where);
  // Both sides are made canonical, since pwd and the test may spell the same folder differently
  // when a symbolic link is in the path.
  EXPECT_EQ(fs::canonical(where), fs::canonical(m_browser));
  EXPECT_EQ(fs::current_path(), folder);
  // The order is the point: the window is hidden and the worker stopped before command 1044, the
  // starter runs, and only then do 1043 and the worker's restart follow. The window is visible
  // again by the time OnMhpEnded is called.
  EXPECT_EQ(m_frame.m_log,
            (std::vector<std::string>{"stop worker 300, hidden", "1044 0 before it, hidden",
                                      "1043 0 after the starter, hidden", "restart worker, hidden",
                                      "ended, shown"}));
}

TEST_F(MhpTest, NetworkTypeNamesTheListAndTheFrontEnd) {
  struct Case {
    int networkType;
    const char* list;
    const char* param;
  };
  // Types 0 and 4 both end in the list "x" with the satellite front end "dvbs"; type 1 is covered
  // by the first test.
  for (const Case& c : {Case{0, "DigitalTV-x.lst", "dvbs"}, Case{2, "DigitalTV-c.lst", "dvbc"},
                        Case{3, "DigitalTV-t.lst", "dvbt"}, Case{4, "DigitalTV-x.lst", "dvbs"}}) {
    glbSettings->m_nNetworkType = c.networkType;
    Launch();
    EXPECT_EQ(CIniFile::ReadString(BrowserIni(), "LIST", "DIGITALTV_LIST"), c.list);
    EXPECT_TRUE(fs::exists(m_browser + "/Cfg/" + c.list)) << c.list;
    // Five characters are the four of the front end and its separator; the device names behind
    // them are checked elsewhere.
    EXPECT_EQ(CIniFile::ReadString(Frontends(), "irtdvbbda", "param").substr(0, 5),
              std::string(c.param) + ";");
  }
}

TEST_F(MhpTest, WithoutCurrentServiceOrKeysTheDefaultsAreWritten) {
  RemoteKeys().ClearKeyLayouts();
  // SetUp's keys and device are taken away again and no service is selected, so each value has to
  // come from its default. Without names the two separators remain, as in "dvbs;;", and the
  // browser is started all the same.
  glbSettings->DeleteDevices();
  testing_support::TraceCapture trace;
  Launch();
  EXPECT_EQ(CIniFile::ReadString(BrowserIni(), "SERVICEINFORMATION", "DVBLOCATORURL"),
            "dvb://1.437.6d66");
  EXPECT_TRUE(CIniFile::ReadSection(BrowserIni(), "RCKEYCODES").empty());
  EXPECT_TRUE(trace.Contains("Could't Save RCCodes"));
  EXPECT_EQ(CIniFile::ReadString(Frontends(), "irtdvbbda", "param"), "dvbs;;");
  EXPECT_TRUE(Started());
}

TEST_F(MhpTest, FailedWriteLeavesTheTvRunningAndShowsTheWindowAgain) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* trace;
  };
  const Case cases[] = {
      {"the browser's INI is a folder", [this] { fs::create_directories(BrowserIni()); },
       "cannot write [LIST] DIGITALTV_LIST"},
      {"no Cfg folder", [this] { fs::remove_all(m_browser + "/Cfg"); },
       "cannot export the channel list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The damage is not undone between the cases, so the second one runs with the INI's folder
    // still in place and Cfg gone as well.
    c.spoil();
    m_frame.m_log.clear();
    m_frame.m_window.show();
    testing_support::TraceCapture trace;
    Launch();
    EXPECT_TRUE(trace.Contains(c.trace));
    EXPECT_FALSE(Started());
    // A single entry means that the worker was not stopped and no command was sent: the files are
    // written before the TV is touched.
    EXPECT_EQ(m_frame.m_log, std::vector<std::string>{"ended, shown"});
  }
}

TEST_F(MhpTest, StarterThatCannotRunStillRestoresTheTv) {
  // The file is still there, so the installation is found and the TV is released; only running it
  // fails.
  fs::permissions(Starter(), fs::perms::owner_read | fs::perms::owner_write);
  testing_support::TraceCapture trace;
  Launch();
  EXPECT_TRUE(trace.Contains("MHPStarter.exe cannot be run"));
  // Same steps as after a good run. The one difference is that 1043 is logged "before it", because
  // the starter's file was not written.
  EXPECT_EQ(m_frame.m_log,
            (std::vector<std::string>{"stop worker 300, hidden", "1044 0 before it, hidden",
                                      "1043 0 before it, hidden", "restart worker, hidden",
                                      "ended, shown"}));
}

TEST_F(MhpTest, InstallationIsFoundByItsPathValue) {
  std::string path;
  SetPath(m_browser + "/");
  EXPECT_TRUE(CApplication::GetPathMHP(path));
  EXPECT_EQ(path, m_browser + "/") << "one trailing separator";
  struct Case {
    const char* what;
    const char* value;  // null: no value at all
  };
  // The root exists, but the starter lies one folder deeper. The named string keeps the pointer in
  // the case table valid through the loop.
  const std::string noStarter = m_root;
  for (const Case& c :
       {Case{"empty", ""}, Case{"relative", "Browser"},
        Case{"folder without starter", noStarter.c_str()}, Case{"missing", nullptr}}) {
    SCOPED_TRACE(c.what);
    if (c.value)
      SetPath(c.value);
    else
      DeletePath();
    // A known text goes in, so the check below shows that a failed search leaves the caller's
    // string alone.
    path = "unchanged";
    EXPECT_FALSE(CApplication::GetPathMHP(path));
    EXPECT_EQ(path, "unchanged");
  }
}

TEST_F(MhpTest, WithoutInstallationTheFeatureIsOffAndAStartOnlyTraces) {
  SetPath(m_root);  // no starter there
  // The flag is set by hand first, so that the constructor has to clear it and cannot pass by
  // finding it cleared.
  glbSettings->SetStateFlags(STATE_MHP_AVAILABLE, 0, TRUE);
  CApplication launcher(glbSettings->ProgramServices());
  EXPECT_FALSE(glbSettings->IsStateFlag(STATE_MHP_AVAILABLE, 0));
  SetPath(m_browser);
  CApplication installed(glbSettings->ProgramServices());
  EXPECT_TRUE(glbSettings->IsStateFlag(STATE_MHP_AVAILABLE, 0));

  // The installation disappears after the second launcher has set the flag. The start looks for it
  // again, clears the flag and writes no file, yet still reports its end to the frame.
  SetPath(m_root);
  testing_support::TraceCapture trace;
  ASSERT_TRUE(launcher.Start());
  ASSERT_TRUE(WaitFor([&] { return !launcher.IsRunning(); }));
  EXPECT_TRUE(trace.Contains("CApplication::OnTEv_StartMHP() GetPathMHP() failed!"));
  EXPECT_FALSE(glbSettings->IsStateFlag(STATE_MHP_AVAILABLE, 0));
  EXPECT_FALSE(fs::exists(BrowserIni()));
  EXPECT_EQ(m_frame.m_log, std::vector<std::string>{"ended, shown"});
}

}  // namespace
}  // namespace epg_test
