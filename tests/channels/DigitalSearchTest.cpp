// The digital scan dialog: its transponder list and chosen cable rates, when the old channels
// go, the saves on the way out; and whole scans of each virtual receiver, which must find
// exactly the demo services.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "channels/ChannelDialogs.h"
#include "channels/ChannelScanDlg.h"
#include "channels/ChannelScanTree.h"
#include "channels/ItemDialogs.h"
#include "seams/NullSeams.h"
#include "settings/pages/CfgDiseqcDlg.h"
#include "foundation/LangMaster.h"
#include "graph/DigitalGraph.h"
#include "platform/devices/Devices.h"
#include "platform/media/ReceiverFacts.h"
#include "platform/ts/Crc32.h"
#include "platform/threads/TickClock.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"
#include "settings/MediaElementChoice.h"
#include "settings/ParamDevice.h"
#include "settings/TransponderFile.h"
#include "si/ProgramListApp.h"
#include "foundation/IniFile.h"
#include "tests/channels/DialogTestSupport.h"
#include "tests/common/Screenshot.h"
#include "tests/platform/devices/support/SimDemo.h"
#include "tests/platform/media/support/ReceiverGraph.h"

namespace channels_test {
namespace {

std::atomic<uint32_t> g_now{0};
uint32_t FakeTick() { return g_now.load(); }

// The document: counts the saves.
struct CountingDoc : CNullTelvanaDoc {
  BOOL SaveModified() override {
    ++saves;
    return TRUE;
  }
  int saves = 0;
};

// Complete tables at once, two services per transponder (named by the frequency).
class ReadyCollector : public IScanCollector {
 public:
  // With `nameless`, service 102 comes without service, provider and bouquet names.
  explicit ReadyCollector(bool nameless = false) : m_nameless(nameless) {}
  int restartScan() override { return 0; }
  int getScanStatus(LONG& s, LONG& p, LONG& pat, LONG& sdt, LONG& bat) override {
    s = p = 2;
    pat = sdt = 1;
    bat = 0;
    return 0;
  }
  int GetServiceCount(LONG& count) override {
    count = -2;
    return 0;
  }
  int pauseScan() override { return 0; }
  int stopScan() override { return 0; }
  int SetServiceList(LONG, DWORD) override { return 0; }
  ScanRecords TakeServices() override {
    ScanRecords records;
    for (WORD sid : {WORD(101), WORD(102)}) {
      auto r = std::make_unique<CBdaProgItem>();
      r->m_eServiceType = CBdaProgItem::SERVICE_TV;
      r->m_wServiceID = sid;
      r->m_wVideoPID = 0x101;
      r->m_wAudioPID = 0x102;
      r->m_strServiceName = "Service " + std::to_string(sid);
      r->m_strProviderName = "Provider";
      r->m_DVBParam.lONID = 1;
      r->m_DVBParam.lTSID = 7;
      if (m_nameless && sid == 102) {
        r->m_strServiceName.clear();
        r->m_strProviderName.clear();
      }
      records.push_back(std::move(r));
    }
    return records;
  }

 private:
  bool m_nameless;
};

template <class T>
T* Control(const CDigitalSearch& dialog, UINT id) {
  return dynamic_cast<T*>(dialog.Controls().Find(id));
}

void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class DigitalSearchTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_now = 5000000;
    platform::SetTickSource(&FakeTick);
    m_tree.InitTreeCtrl();
    m_tree.NewDigitalRootHidden();
    glbSettings->ProgramServices().m_pTreeView = &m_tree;
    glbSettings->ProgramServices().m_pDocument = &m_doc;
  }
  void TearDown() override {
    glbSettings->ProgramServices().m_pDocument = nullptr;
    platform::SetTickSource(nullptr);
    DialogTest::TearDown();
  }
  // A region file "0007.ini" of the network type in a folder of its own.
  std::string RegionFolder(const std::string& text) {
    m_files.reset();  // the same path: the old folder goes first
    m_files = std::make_unique<TestFolder>("scan");
    std::ofstream(m_files->File("0007.ini")) << text;
    glbSettings->IniFileName = "0007.ini";
    return m_files->Path().string();
  }
  std::unique_ptr<CDigitalSearch> MakeDialog(const std::string& folder, bool nameless = false) {
    CDigitalSearch::Options options;
    options.transponderFolder = folder;
    options.collector = std::make_unique<ReadyCollector>(nameless);
    options.thread = FALSE;
    return std::make_unique<CDigitalSearch>(ProgramServices(), &m_item, nullptr, std::move(options));
  }
  // Steps the engine every 100 ms of the clock until the scan ended (five minutes at most).
  static void ScanToEnd(CDigitalSearch& dialog) {
    for (int i = 0; i < 3000 && dialog.Engine().IsRunning(); ++i) {
      g_now += 100;
      dialog.Engine().Step();
    }
    Pump();
  }

  CChannelTree m_tree{ProgramServices()};
  CountingDoc m_doc;
  CDigitalItem m_item;
  std::unique_ptr<TestFolder> m_files;
};

constexpr const char* kCableFile =
    "[CABTYPE]\n1=Stadtnetz\n2=Kabel\n[DVB]\n0=2\n1=Kanal S21,346,2\n2=Kanal S22,354,2\n"
    "[SYMBOLRATES]\n0=3\n1=6900,4,1\n2=6875,2,0\n3=6111,0,0\n";

TEST_F(DigitalSearchTest, TheCableListTakesTheChosenRatesByWholeKeys) {
  Graph().m_network = 2;
  struct Case {
    std::string stored;
    std::vector<LONG> rates;
    LONG fieldRate;
  };
  const Case cases[] = {{"1,3", {6900, 6111}, 6900},
                        {"3", {6111}, 6111},
                        // "1" and "3" are not listed in "11,13".
                        {"11,13", {}, 6900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    glbSettings->CableSymbModIdx = c.stored;
    auto dialog = MakeDialog(RegionFolder(kCableFile));
    ASSERT_TRUE(dialog->OnInitDialog());
    EXPECT_EQ(dialog->TransponderCount(), 2);
    std::vector<LONG> rates;
    for (const ScanRate& r : dialog->ChosenRates()) rates.push_back(r.symbolRate);
    EXPECT_EQ(rates, c.rates);
    EXPECT_EQ(Control<QLineEdit>(*dialog, IDC_SCAN_SYMBOLRATE)->text().toLong(), c.fieldRate);
    EXPECT_EQ(Control<QComboBox>(*dialog, IDC_SCAN_FREQUENCY)->itemText(1), "354000");
  }
}

TEST_F(DigitalSearchTest, AScanOfTheListMergesEveryTransponderAndSavesOnExit) {
  Graph().m_network = 2;
  Graph().m_locked = TRUE;
  glbSettings->CableSymbModIdx = "";
  auto dialog = MakeDialog(RegionFolder(kCableFile));
  ASSERT_TRUE(dialog->OnInitDialog());
  dialog->OnBnClickedScan();
  Pump();
  EXPECT_EQ(Control<QPushButton>(*dialog, IDC_SCAN_START)->text().toStdString(),
            glbLangMaster.LocalizeString("IDS_STOP_SCAN"));
  EXPECT_FALSE(Control<QPushButton>(*dialog, IDC_SCAN_EXIT)->isEnabled());
  ScanToEnd(*dialog);
  ASSERT_EQ(Graph().m_blocks.size(), 2u);
  EXPECT_EQ(Graph().m_blocks[0].lFrequency, 346000);
  EXPECT_EQ(Graph().m_blocks[0].lSymbolRate, 6900);
  EXPECT_EQ(Graph().m_blocks[0].lModulation, 11);  // QAM 256 of the rate entry
  EXPECT_EQ(Graph().m_blocks[1].lFrequency, 354000);
  EXPECT_EQ(Control<QProgressBar>(*dialog, IDC_SCAN_PROGRESS)->value(), 100);
  EXPECT_TRUE(Control<QPushButton>(*dialog, IDC_SCAN_START)->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*dialog, IDC_SCAN_EXIT)->isEnabled());
  // Both transponders carry the same two services: the second replaced the first in place.
  CTreeNode* provider = m_tree.FindTreeNodeByName(m_tree.GetNodeHidden(ITEM_DIGITAL), "Provider");
  ASSERT_NE(provider, nullptr);
  ASSERT_EQ(provider->children.size(), 2u);
  auto* item = dynamic_cast<CDigitalItem*>(provider->children[0]->item.get());
  EXPECT_EQ(item->GetRecord().m_DVBParam.lFrequency, 354000);
  EXPECT_EQ(m_doc.saves, 0);
  // Escape only beeps; Exit saves and rebuilds the visible tree.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(dialog.get(), &escape);
  EXPECT_EQ(m_beeps, 1);
  dialog->OnExit();
  EXPECT_EQ(m_doc.saves, 1);
  EXPECT_TRUE(m_tree.FindVisibleByName(m_tree.GetRootNode(), "Service 101").isValid());
}

TEST_F(DigitalSearchTest, AServiceWithoutANameGetsOneOfItsOwn) {
  Graph().m_network = 2;
  Graph().m_locked = TRUE;
  glbSettings->CableSymbModIdx = "";
  glbSettings->SortList = 1;  // providers name the nodes
  auto dialog = MakeDialog(RegionFolder(kCableFile), true);
  ASSERT_TRUE(dialog->OnInitDialog());
  dialog->OnBnClickedScan();
  ScanToEnd(*dialog);
  CTreeNode* node = m_tree.FindHiddenNodeByName(m_tree.GetNodeHidden(ITEM_DIGITAL), "Program 102");
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->parent, nullptr);
  EXPECT_EQ(node->parent->item->GetName(), "Services");
  auto* item = dynamic_cast<CDigitalItem*>(node->item.get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetRecord().m_strProviderName, "Services");
  EXPECT_EQ(item->GetRecord().m_strBouquetName, "Program");
  EXPECT_NE(m_tree.FindHiddenNodeByName(m_tree.GetNodeHidden(ITEM_DIGITAL), "Service 101"),
            nullptr);
}

TEST_F(DigitalSearchTest, TheOldChannelsGoWhenTheScanStartsNotOnTheClick) {
  Graph().m_network = 2;
  CTreeNode* old = m_tree.InsertHidden(m_tree.GetNodeHidden(ITEM_DIGITAL),
                                       MakeService({"Old provider", BMP_FOLDER, 0}));
  m_tree.InsertHidden(old, MakeService({"Old service", BMP_DIGITAL_TV, 9}));
  auto dialog = MakeDialog(RegionFolder(kCableFile));
  ASSERT_TRUE(dialog->OnInitDialog());
  Control<QCheckBox>(*dialog, IDC_SCAN_DELETE_OLD)->click();
  EXPECT_NE(m_tree.FindHiddenNodeByName(m_tree.GetNodeHidden(ITEM_DIGITAL), "Old service"), nullptr);
  dialog->OnBnClickedScan();
  EXPECT_EQ(m_tree.FindHiddenNodeByName(m_tree.GetNodeHidden(ITEM_DIGITAL), "Old service"), nullptr);
  ScanToEnd(*dialog);
  EXPECT_FALSE(Control<QCheckBox>(*dialog, IDC_SCAN_DELETE_OLD)->isChecked());
}

TEST_F(DigitalSearchTest, WithoutATransponderFileTheScanEndsAtAHundredPercent) {
  Graph().m_network = 3;
  m_files = std::make_unique<TestFolder>("empty");
  glbSettings->IniFileName = "0042.ini";
  auto dialog = MakeDialog(m_files->Path().string());
  ASSERT_TRUE(dialog->OnInitDialog());
  EXPECT_EQ(dialog->TransponderCount(), 0);
  dialog->OnBnClickedScan();
  Pump();
  EXPECT_FALSE(dialog->Engine().IsRunning());
  EXPECT_EQ(Control<QProgressBar>(*dialog, IDC_SCAN_PROGRESS)->value(), 100);
  EXPECT_TRUE(Control<QPushButton>(*dialog, IDC_SCAN_START)->isEnabled());
  EXPECT_TRUE(Graph().m_blocks.empty());
}

TEST_F(DigitalSearchTest, WithoutADigitalGraphNothingIsSetUpButTheListIsSaved) {
  m_app.m_buildFails = true;
  m_app.m_slots[0].reset();
  m_dialogAnswer = [](QDialog*) { return int(QDialog::Rejected); };
  auto dialog = MakeDialog("");
  EXPECT_EQ(dialog->DoModal(), QDialog::Rejected);
  EXPECT_FALSE(Control<QPushButton>(*dialog, IDC_SCAN_START)->isEnabled());
  EXPECT_EQ(m_doc.saves, 1);
}

TEST_F(DigitalSearchTest, TheItemsScanOperationRunsTheDialog) {
  InstallChannelDialogs();
  int runs = 0;
  m_dialogAnswer = [&](QDialog* shown) {
    runs += dynamic_cast<CDigitalSearch*>(shown) ? 1 : 0;
    return int(QDialog::Accepted);
  };
  m_item.SetServices(&ProgramServices());  // as the tree it belongs to gives them
  m_item.SearchDlg(nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(m_doc.saves, 1);
  GetItemDialogs() = ItemDialogs{};
  CCfgDiseqcDlg::SetLnbTestDlgFactory(nullptr);
}

TEST_F(DigitalSearchTest, Screenshot) {
  Graph().m_network = 1;
  Graph().m_strength = 78;
  Graph().m_quality = 64;
  Graph().m_locked = TRUE;
  auto lnb = std::make_unique<CLnb>();
  lnb->OrbitalPos = 192;
  lnb->LnbName = "Astra 19.2E";
  glbSettings->SetLnbAt("LNB1_192", std::move(lnb));
  auto dialog = MakeDialog(SatFolder(192, {"11836,H,27500,3/4,S,QPSK", "12551.5,V,22000,5/6,S2,8PSK"}));
  ASSERT_TRUE(dialog->OnInitDialog());
  dialog->OnBnClickedScan();
  for (int i = 0; i < 20; ++i) {
    g_now += 100;
    dialog->Engine().Step();
  }
  Pump();
  dialog->show();
  testing_support::SaveScreenshot(*dialog, "digital-search-dialog");
  Control<QCheckBox>(*dialog, IDC_SCAN_ALL)->setChecked(false);
  dialog->OnAllFrequencies();
  testing_support::SaveScreenshot(*dialog, "digital-search-single");
}

// ----- Whole scans of the virtual receivers -----

// The application with the digital graph of one virtual receiver in slot 1.
class ReceiverApp : public ITelvanaApp {
 public:
  CFilterGraph* GetPipGraph(int pip) override { return pip == 1 ? m_graph.get() : nullptr; }
  BOOL IsAnyGraphRecording() override { return FALSE; }
  void LockGraphs() override { m_lock.lock(); }
  void UnlockGraphs() override { m_lock.unlock(); }
  BOOL UpdateGraph(int, ChannelInfo) override { return m_graph != nullptr; }
  void SetPipVideoRender(int, BOOL, BOOL) override {}
  std::unique_ptr<CDigitalGraph> m_graph;
  std::recursive_mutex m_lock;
};

struct DemoService {
  std::string name;
  WORD sid, video, h264, audio, ac3, teletext;
  int image;
  DWORD scrambled;
};

// What demo.ini says of every service of the receiver's multiplexes, by service key.
std::map<std::string, DemoService> DemoServicesOf(const std::string& receiver, int orbitalPos) {
  std::map<std::string, DemoService> services;
  const std::string ini = media_test::DemoIni();
  for (const char* mux : {"dvbs-11836h", "dvbs-12551v", "dvbc-346", "dvbt-506"}) {
    if (media_test::ReceiverOf(mux) != receiver) continue;
    auto number = [&](const std::string& section, const char* key) {
      return int(CIniFile::ReadInt(ini, section, key, 0));
    };
    const int onid = number(mux, "OriginalNetworkId"), tsid = number(mux, "TransportStreamId");
    const std::string list = CIniFile::ReadString(ini, mux, "Services", "");
    for (const std::string& id : SplitTransponderFields(list)) {
      const std::string section = std::string(mux) + "/" + id;
      DemoService s;
      s.name = CIniFile::ReadString(ini, section, "Name", "");
      s.sid = WORD(std::stoi(id));
      const bool h264 = number(section, "VideoType") == 0x1B;
      s.video = h264 ? 0 : WORD(number(section, "VideoPid"));
      s.h264 = h264 ? WORD(number(section, "VideoPid")) : 0;
      s.audio = WORD(number(section, "AudioPid"));
      s.ac3 = WORD(number(section, "Ac3Pid"));
      s.teletext = WORD(number(section, "TeletextPid"));
      s.image = number(section, "ServiceType") == 2 ? BMP_DIGITAL_RADIO : BMP_DIGITAL_TV;
      s.scrambled = DWORD(number(section, "Scrambled"));
      services[MakeServiceKey(DWORD(onid), DWORD(tsid), s.sid, 0,
                              receiver == "sat" ? DWORD(orbitalPos) : 0)] = s;
    }
  }
  return services;
}

class ScanOnReceiver : public DigitalSearchTest {
 protected:
  void SetUp() override {
    DigitalSearchTest::SetUp();
    platform::SetTickSource(nullptr);  // the receivers run on the real clock
    media_test::UseDemoReceivers();
    glbSettings->ProgramServices().m_pApp = &m_receiverApp;
    glbSettings->VideoRender = RENDERER_VMR9;
    glbSettings->TimeOSD = 0;
    glbSettings->UseDynamicPIDs = 0;
    glbSettings->FastScan = 1;
    glbSettings->CableSymbModIdx = "";
    if (getenv("SCAN_TRACE")) {
      glbTraceLevel = TRACE_INFO;
      SetTraceOutputHook([](const char* line) { fprintf(stderr, "%s", line); });
    }
    auto lnb = std::make_unique<CLnb>();
    lnb->OrbitalPos = 192;
    lnb->PositionOption = 0;  // the demo dish is on input A
    glbSettings->SetLnbAt("LNB1_192", std::move(lnb));
  }
  void TearDown() override {
    m_receiverApp.m_graph.reset();
    DigitalSearchTest::TearDown();
  }
  void BuildGraph(const std::string& receiver, int network) {
    BuildGraphOn(AddVirtualReceiver(receiver, network));
  }
  void BuildGraphOn(CParamDevice* raw) {
    m_receiverApp.m_graph = std::make_unique<CDigitalGraph>(glbSettings->ProgramServices());
    ASSERT_EQ(m_receiverApp.m_graph->BuildGraph(raw), 0);
    // The application runs the graph it makes for a slot.
    ASSERT_EQ(m_receiverApp.m_graph->StartGraph(), 0);
  }
  // Runs a whole scan on the dialog's own thread (two minutes at most).
  static void ScanOnThread(CDigitalSearch& dialog) {
    dialog.OnBnClickedScan();
    for (int i = 0; i < 2400; ++i) {
      QCoreApplication::processEvents();
      if (!dialog.IsScanning()) return;
      QThread::msleep(50);
    }
    ADD_FAILURE() << "the scan did not end";
  }
  ReceiverApp m_receiverApp;
  std::unique_ptr<CDigitalSearch> ReceiverDialog(const std::string& folder) {
    CDigitalSearch::Options options;
    options.transponderFolder = folder;
    return std::make_unique<CDigitalSearch>(ProgramServices(), &m_item, nullptr, std::move(options));
  }
  // Every service below the digital root must be a demo service of the receiver, each once.
  void ExpectDemoServices(const std::string& receiver) {
    const auto demo = DemoServicesOf(receiver, 192);
    ASSERT_FALSE(demo.empty());
    std::map<std::string, int> seen;
    m_tree.Hidden().WalkBelow(m_tree.GetNodeHidden(ITEM_DIGITAL), [&](CTreeNode* node) {
      if (node->HasChildren()) return true;
      auto* item = dynamic_cast<CDigitalItem*>(node->item.get());
      if (!item) return true;
      const std::string key = item->GetKey();
      ++seen[key];
      const auto found = demo.find(key);
      if (found == demo.end()) {
        ADD_FAILURE() << "not a demo service: " << item->Name() << " " << key;
        return true;
      }
      const DemoService& d = found->second;
      const CBdaProgItem& r = item->GetRecord();
      EXPECT_EQ(item->Name(), d.name);
      EXPECT_EQ(r.m_wServiceID, d.sid) << d.name;
      EXPECT_EQ(r.m_wVideoPID, d.video) << d.name;
      EXPECT_EQ(r.m_wH264PID, d.h264) << d.name;
      EXPECT_EQ(r.m_wAudioPID, d.audio) << d.name;
      EXPECT_EQ(r.m_wAC3PID, d.ac3) << d.name;
      EXPECT_EQ(r.m_wTeletextPID, d.teletext) << d.name;
      EXPECT_EQ(item->GetImage(), d.image) << d.name;
      EXPECT_EQ(r.m_dwScrambled, d.scrambled) << d.name;
      return true;
    });
    for (const auto& [key, service] : demo) EXPECT_EQ(seen[key], 1) << service.name;
  }
};

TEST_F(ScanOnReceiver, TheSatelliteScanFindsTheDemoServicesAndARescanReplacesThem) {
  BuildGraph("sat", 1);
  // The two demo transponders and one where nothing is received.
  auto dialog = ReceiverDialog(
      SatFolder(192, {"11836,H,27500,3/4,S,QPSK", "12000,H,27500,3/4,S,QPSK",
                      "12551.5,V,22000,5/6,S2,8PSK"}));
  ASSERT_TRUE(dialog->OnInitDialog());
  ASSERT_EQ(dialog->TransponderCount(), 3);
  ScanOnThread(*dialog);
  ExpectDemoServices("sat");
  const std::string key = MakeServiceKey(1, 1101, 28101, 0, 192);
  CTreeNode* first = m_tree.FindHiddenNodeByKey(key);
  ASSERT_NE(first, nullptr);
  first->item->SetFavoriteID(FAVORITE_FIRST);
  // The same scan again: no service twice, the favourite kept.
  ScanOnThread(*dialog);
  ExpectDemoServices("sat");
  EXPECT_EQ(m_tree.FindHiddenNodeByKey(key), first);
  EXPECT_EQ(first->item->GetFavoriteID(), FAVORITE_FIRST);
  dialog->OnExit();
  EXPECT_EQ(m_doc.saves, 1);
  // The scan client goes with the dialog: the PID monitor may take the tables again.
  EXPECT_TRUE(CProgramListApp::IsChannelScanActive());
  dialog.reset();
  EXPECT_FALSE(CProgramListApp::IsChannelScanActive());
}

TEST_F(ScanOnReceiver, TheCableAndTerrestrialScansFindTheirDemoServices) {
  struct Case {
    const char* receiver;
    int network;
    const char* file;
  };
  const Case cases[] = {
      {"cable", 2,
       "[CABTYPE]\n1=Stadtnetz\n[DVB]\n0=1\n1=Kanal S21,346,2\n[SYMBOLRATES]\n0=1\n1=6900,4,1\n"},
      {"terrestrial", 3, "[TERTYPE]\n1=Land\n2=Stadt\n[DVB]\n0=1\n1=Kanal 25,506,2,0,2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver);
    DeleteAllDigital(m_tree);
    BuildGraph(c.receiver, c.network);
    auto dialog = ReceiverDialog(RegionFolder(c.file));
    ASSERT_TRUE(dialog->OnInitDialog());
    ScanOnThread(*dialog);
    ExpectDemoServices(c.receiver);
    dialog.reset();
    m_receiverApp.m_graph.reset();
  }
}

// The receivers' first lists, as the program installs them: a scan of all frequencies of the
// same broadcast replaces each of their services where it stands and adds none a second time.
TEST_F(ScanOnReceiver, AScanAfterTheFirstListReplacesItsServicesAndAddsNone) {
  struct Case {
    const char* receiver;
    int network;
    const char* list;
    const char* regionFile;  // empty: the satellite's transponders
  };
  const Case cases[] = {
      {"sat", 1, "TreeList-s.BDA", ""},
      {"cable", 2, "TreeList-c.BDA",
       "[CABTYPE]\n1=Stadtnetz\n[DVB]\n0=1\n1=Kanal S21,346,2\n[SYMBOLRATES]\n0=1\n"
       "1=6900,4,1\n"},
      {"terrestrial", 3, "TreeList-t.BDA", "[TERTYPE]\n1=Land\n[DVB]\n0=1\n1=Kanal 25,506,2,0,2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver);
    ASSERT_TRUE(m_tree.LoadListFile(std::string(LUMIVOX_PROGRAM_DIR) + "/" + c.list));
    ExpectDemoServices(c.receiver);
    std::map<std::string, CTreeNode*> listed;
    for (const auto& [key, service] : DemoServicesOf(c.receiver, 192))
      listed[key] = m_tree.FindHiddenNodeByKey(key);
    BuildGraph(c.receiver, c.network);
    const std::vector<std::string> satellite = {"11836,H,27500,3/4,S,QPSK",
                                                "12551.5,V,22000,5/6,S2,8PSK"};
    auto dialog =
        ReceiverDialog(*c.regionFile ? RegionFolder(c.regionFile) : SatFolder(192, satellite));
    ASSERT_TRUE(dialog->OnInitDialog());
    ASSERT_FALSE(Control<QCheckBox>(*dialog, IDC_SCAN_DELETE_OLD)->isChecked());
    ScanOnThread(*dialog);
    ExpectDemoServices(c.receiver);
    for (const auto& [key, node] : listed) EXPECT_EQ(m_tree.FindHiddenNodeByKey(key), node) << key;
    dialog.reset();
    m_receiverApp.m_graph.reset();
  }
}

TEST_F(ScanOnReceiver, AStopInTheMiddleLeavesTheRestOfTheList) {
  BuildGraph("sat", 1);
  auto dialog = ReceiverDialog(
      SatFolder(192, {"11836,H,27500,3/4,S,QPSK", "12551.5,V,22000,5/6,S2,8PSK"}));
  ASSERT_TRUE(dialog->OnInitDialog());
  dialog->OnBnClickedScan();
  // Stop once the first transponder's services are in the tree.
  for (int i = 0; i < 600 && !m_tree.FindHiddenNodeByKey(MakeServiceKey(1, 1101, 28101, 0, 192));
       ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  dialog->OnBnClickedScan();
  for (int i = 0; i < 200 && dialog->IsScanning(); ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  EXPECT_FALSE(dialog->Engine().IsRunning());
  EXPECT_NE(m_tree.FindHiddenNodeByKey(MakeServiceKey(1, 1101, 28101, 0, 192)), nullptr);
  EXPECT_EQ(m_tree.FindHiddenNodeByKey(MakeServiceKey(1, 1102, 28201, 0, 192)), nullptr);
  EXPECT_LT(Control<QProgressBar>(*dialog, IDC_SCAN_PROGRESS)->value(), 100);
}

// A region list whose only entry, 690 MHz, is not marked DVB-T2.
constexpr const char* kUnmarkedT2 = "[TERTYPE]\n1=Land\n2=Stadt\n[DVB]\n0=1\n1=K48,690,-1,-1,2\n";

using Bytes = std::vector<uint8_t>;

// A copy of a demo stream whose NIT says something else of one transport stream: `patch` edits
// that stream's descriptor loop. The changed NIT, which must fit one packet, also takes the
// place of every null packet, so that it is never what a scan still waits for.
bool WriteWithNit(const std::string& demo, const std::string& out, uint16_t tsid,
                  const std::function<void(Bytes& descriptors)>& patch) {
  std::ifstream in(demo, std::ios::binary);
  const Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto pidOf = [&](size_t at) { return (data[at + 1] & 0x1F) << 8 | data[at + 2]; };
  size_t first = 0;
  while (first + 188 <= data.size() && !(pidOf(first) == 0x10 && (data[first + 1] & 0x40)))
    first += 188;
  if (first + 188 > data.size() || data[first + 4] != 0) return false;
  const uint8_t* nit = &data[first + 5];
  const size_t length = 3 + ((nit[1] & 0x0F) << 8 | nit[2]);
  const size_t networkEnd = 10 + ((nit[8] & 0x0F) << 8 | nit[9]);
  Bytes loop;
  for (size_t at = networkEnd + 2; at + 6 <= length - 4;) {
    const uint16_t id = uint16_t(nit[at] << 8 | nit[at + 1]);
    const size_t size = (nit[at + 4] & 0x0F) << 8 | nit[at + 5];
    Bytes descriptors(nit + at + 6, nit + at + 6 + size);
    if (id == tsid) patch(descriptors);
    loop.insert(loop.end(), nit + at, nit + at + 4);
    loop.push_back(uint8_t(0xF0 | descriptors.size() >> 8));
    loop.push_back(uint8_t(descriptors.size()));
    loop.insert(loop.end(), descriptors.begin(), descriptors.end());
    at += 6 + size;
  }
  Bytes section(nit, nit + networkEnd);
  section.push_back(uint8_t(0xF0 | loop.size() >> 8));
  section.push_back(uint8_t(loop.size()));
  section.insert(section.end(), loop.begin(), loop.end());
  const size_t after = section.size() + 4 - 3;
  section[1] = uint8_t((section[1] & 0xF0) | after >> 8);
  section[2] = uint8_t(after);
  const uint32_t crc = platform::ts::Crc32Mpeg(section.data(), section.size());
  for (int i = 3; i >= 0; --i) section.push_back(uint8_t(crc >> (8 * i)));
  if (section.size() > 183) return false;
  Bytes copy = data;
  uint8_t counter = 0;
  for (size_t at = 0; at + 188 <= copy.size(); at += 188) {
    if (pidOf(at) != 0x10 && pidOf(at) != 0x1FFF) continue;
    Bytes packet(188, 0xFF);
    packet[0] = 0x47, packet[1] = 0x40, packet[2] = 0x10, packet[3] = 0x10 | (counter++ & 0x0F);
    packet[4] = 0;
    std::copy(section.begin(), section.end(), packet.begin() + 5);
    std::copy(packet.begin(), packet.end(), copy.begin() + long(at));
  }
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(copy.data()),
                                             std::streamsize(copy.size()));
  return true;
}

// Scans on a simulated Linux DVB adapter: the engine's tuning goes through the tuner component
// and the device layer to the simulated kernel, as on a real adapter.
class ScanOnDvbAdapter : public ScanOnReceiver {
 protected:
  // The adapter's receiver with its tuner of that index (the combined box: 0 cable,
  // 1 terrestrial), its graph built and running.
  void BuildDvbGraph(size_t tunerIndex, int network) {
    BuildGraphOn(channels_test::AddReceiver("/dev/dvb/adapter0", tunerIndex, network));
  }
  // The record of a service in the tree; nullptr when it is not there.
  const CBdaProgItem* Found(const std::string& key) {
    CTreeNode* node = m_tree.FindHiddenNodeByKey(key);
    auto* item = node ? dynamic_cast<CDigitalItem*>(node->item.get()) : nullptr;
    return item ? &item->GetRecord() : nullptr;
  }

  simdvb::ScopedSimDvb m_sim;
};

// A list from before the network moved to DVB-T2 marks nothing: on a frontend with DVB-T2 the
// entry is found as DVB-T2 once DVB-T gave it up, and its services tune it so.
TEST_F(ScanOnDvbAdapter, ATerrestrialScanFindsADvbT2MultiplexTheListDoesNotMark) {
  m_sim->AddAdapter(simdvb::CombinedAdapter());  // DVB-T2 at 690 MHz
  BuildDvbGraph(1, 3);
  auto dialog = ReceiverDialog(RegionFolder(kUnmarkedT2));
  ASSERT_TRUE(dialog->OnInitDialog());
  const int tunes = m_sim->TuneCount(0);
  ScanOnThread(*dialog);
  EXPECT_EQ(m_sim->TuneCount(0), tunes + 2);  // DVB-T, then DVB-T2
  ExpectDemoServices("terrestrial");          // the multiplex replays the demo's stream
  const CBdaProgItem* record = Found(MakeServiceKey(0x2114, 769, 16401, 0, 0));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_DVBParam.lFrequency, 690000);
  EXPECT_TRUE(DeliveryDetailsOf(record->m_DVBParam).secondGeneration);
}

// A frontend without DVB-T2 is not tried with it: one tuning of the entry, nothing found.
TEST_F(ScanOnDvbAdapter, AFrontendWithoutDvbT2IsNotTriedWithIt) {
  m_sim->AddAdapter(simdvb::TerrestrialAdapter());
  BuildDvbGraph(0, 3);
  auto dialog = ReceiverDialog(RegionFolder(kUnmarkedT2));
  ASSERT_TRUE(dialog->OnInitDialog());
  const int tunes = m_sim->TuneCount(0);
  ScanOnThread(*dialog);
  EXPECT_EQ(m_sim->TuneCount(0), tunes + 1);
  EXPECT_EQ(Found(MakeServiceKey(0x2114, 769, 16401, 0, 0)), nullptr);
}

// The satellite delivery descriptor of a descriptor loop: its flags byte (east, polarisation,
// roll-off, system, modulation) and its code rate say something else.
std::function<void(Bytes&)> SatelliteDelivery(uint8_t rollOff, uint8_t modulation, uint8_t fec) {
  return [=](Bytes& d) {
    for (size_t at = 0; at + 13 <= d.size(); at += 2 + d[at + 1]) {
      if (d[at] != 0x43) continue;
      d[at + 8] = uint8_t((d[at + 8] & 0xE0) | rollOff << 3 | 1 << 2 | modulation);
      d[at + 12] = uint8_t((d[at + 12] & 0xF0) | fec);
    }
  };
}

using Props = std::vector<std::pair<uint32_t, uint32_t>>;

// A DVB-S2 tuning of 12551.5 MHz V as the program sends it (intermediate frequency 1951.5 MHz).
Props DvbS2Tuning(uint32_t fec, uint32_t modulation, uint32_t rollOff) {
  return {{DTV_CLEAR, 0},        {DTV_DELIVERY_SYSTEM, SYS_DVBS2}, {DTV_FREQUENCY, 1951500},
          {DTV_SYMBOL_RATE, 22000000}, {DTV_INNER_FEC, fec},       {DTV_MODULATION, modulation},
          {DTV_ROLLOFF, rollOff}, {DTV_PILOT, PILOT_AUTO},         {DTV_INVERSION, INVERSION_AUTO},
          {DTV_TUNE, 0}};
}

// Behind a cx24116 a list entry without the DVB-S2 code rate cannot be received: the driver
// refuses the tuning without a word, and the program tells the user once, naming the value
// and what to do.
TEST_F(ScanOnDvbAdapter, ACx24116sRefusalOfTheListsCodeRateIsToldOnce) {
  m_sim->AddAdapter(simdvb::SatelliteAdapter(simdvb::SatelliteDriver::Cx24116));
  BuildDvbGraph(0, 1);
  const int tunes = m_sim->TuneCount(0);
  auto dialog = ReceiverDialog(SatFolder(192, {"12551.5,V,22000,AUTO,S2,AUTO"}));
  ASSERT_TRUE(dialog->OnInitDialog());
  ScanOnThread(*dialog);
  EXPECT_EQ(m_sim->TuneCount(0), tunes + 1);
  EXPECT_EQ(m_sim->Tuned(0)[DTV_INNER_FEC], uint32_t(FEC_AUTO));
  EXPECT_EQ(m_sim->Locked(0), -1);
  EXPECT_EQ(Found(MakeServiceKey(1, 1102, 28201, 0, 192)), nullptr);
  // The same tuning again: refused again, not told again.
  DVBParam block{};
  block.lFrequency = 12551500;
  block.lModulation = 23;
  block.lSymbolRate = 22000;
  block.lPolarisation = 2;
  block.lSpectralInversion = 1;
  block.lOrbitalPos = 192;
  m_receiverApp.m_graph->ChangeParameters(28201, &block);
  EXPECT_EQ(m_sim->TuneCount(0), tunes + 2);
  const std::vector<std::string> texts = m_frame.Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].substr(0, texts[0].find('\n')),
            "The receiver's driver refuses code rate AUTO for DVB-S2, so this channel cannot be "
            "received with its tuning values.");
}

class ScanWithNit : public ScanOnDvbAdapter {
 protected:
  // Scans the list on the adapter's receiver (a fresh tree), the given "FastScan".
  void Scan(const std::string& folder, int fastScan) {
    DeleteAllDigital(m_tree);
    glbSettings->FastScan = fastScan;
    auto dialog = ReceiverDialog(folder);
    ASSERT_TRUE(dialog->OnInitDialog());
    ScanOnThread(*dialog);
  }
  // Tunes the DVB-S transponder with a block of its own, then the record's service: the
  // properties of that second tuning.
  Props RetuneSatellite(const CBdaProgItem& record) {
    DVBParam away = record.m_DVBParam;
    away.lFrequency = 11836000;
    away.lModulation = 20;
    away.lPolarisation = 1;
    away.lSymbolRate = 27500;
    SetDeliveryDetails(away, {});
    m_receiverApp.m_graph->ChangeParameters(28101, &away);
    EXPECT_EQ(m_sim->Locked(0), 0);
    m_receiverApp.m_graph->ChangeParameters(28201, &record.m_DVBParam);
    return m_sim->LastProperties(0);
  }
  TestFolder m_streams{"nit"};
};

// The list says neither the code rate nor the modulation of the DVB-S2 carrier; its NIT says
// 8PSK, FEC 3/4, roll-off 0.20. The records keep what the NIT says, with "FastScan" and without,
// and tune the carrier with it.
TEST_F(ScanWithNit, TheNitsDeliveryOfADvbS2CarrierReachesTheRecordsAndTheirTuning) {
  const std::string stream = m_streams.File("dvbs-12551v.ts");
  ASSERT_TRUE(WriteWithNit(simdvb::DemoFile("dvbs-12551v.ts"), stream, 1102,
                           SatelliteDelivery(2, 2, 3)));
  simdvb::Adapter adapter = simdvb::SatelliteAdapter(simdvb::SatelliteDriver::Tda10071);
  adapter.transponders[1].file = stream;
  adapter.transponders[1].fec = FEC_3_4;
  adapter.transponders[1].rollOff = ROLLOFF_AUTO;  // the demodulator reads it from the frames
  m_sim->AddAdapter(adapter);
  BuildDvbGraph(0, 1);
  const std::string folder = SatFolder(192, {"12551.5,V,22000,AUTO,S2,AUTO"});
  for (int fastScan : {1, 0}) {
    SCOPED_TRACE(fastScan);
    Scan(folder, fastScan);
    const CBdaProgItem* record = Found(MakeServiceKey(1, 1102, 28201, 0, 192));
    ASSERT_NE(record, nullptr);
    // DVB-S2, 8PSK, roll-off 0.20, FEC 3/4; no pipe.
    EXPECT_EQ(record->m_DVBParam.lReserved[kDeliveryDetailsWord], 0x00003321);
    EXPECT_EQ(record->m_DVBParam.lReserved[kStreamIdWord], 0);
    EXPECT_EQ(RetuneSatellite(*record), DvbS2Tuning(FEC_3_4, PSK_8, ROLLOFF_20));
    EXPECT_EQ(m_sim->Locked(0), 1);
  }
}

// Behind a cx24116, which takes a DVB-S2 carrier with its code rate only, the list's code rate
// finds the carrier; the records keep it with the NIT's modulation and roll-off, and tune it
// again so.
TEST_F(ScanWithNit, ADvbS2ScanBehindACx24116KeepsTheCodeRateAndTheNitsValues) {
  const std::string stream = m_streams.File("dvbs-12551v.ts");
  ASSERT_TRUE(WriteWithNit(simdvb::DemoFile("dvbs-12551v.ts"), stream, 1102, [](Bytes&) {}));
  simdvb::Adapter adapter = simdvb::SatelliteAdapter(simdvb::SatelliteDriver::Cx24116);
  adapter.transponders[1].file = stream;
  m_sim->AddAdapter(adapter);
  BuildDvbGraph(0, 1);
  Scan(SatFolder(192, {"12551.5,V,22000,5/6,S2,AUTO"}), 1);
  const CBdaProgItem* record = Found(MakeServiceKey(1, 1102, 28201, 0, 192));
  ASSERT_NE(record, nullptr);
  // The demo's NIT: DVB-S2, 8PSK, roll-off 0.35, FEC 5/6.
  EXPECT_EQ(record->m_DVBParam.lReserved[kDeliveryDetailsWord], 0x00004121);
  EXPECT_EQ(RetuneSatellite(*record), DvbS2Tuning(FEC_5_6, PSK_8, ROLLOFF_35));
  EXPECT_EQ(m_sim->Locked(0), 1);
}

// The NIT names the DVB-T2 pipe of the multiplex the list does not mark: the records keep the
// pipe and tune it, not just the first one.
TEST_F(ScanWithNit, TheNitsDvbT2PipeReachesTheRecordsAndTheirTuning) {
  const std::string stream = m_streams.File("dvbt-506.ts");
  // T2 delivery system descriptor: pipe 1, T2 system 1.
  ASSERT_TRUE(WriteWithNit(simdvb::DemoFile("dvbt-506.ts"), stream, 769, [](Bytes& d) {
    d.insert(d.end(), {0x7F, 0x04, 0x04, 0x01, 0x00, 0x01});
  }));
  simdvb::Adapter adapter = simdvb::CombinedAdapter();  // DVB-T2 690 MHz, the stream in pipe 1
  adapter.transponders[1].file = stream;
  m_sim->AddAdapter(adapter);
  BuildDvbGraph(1, 3);
  Scan(RegionFolder(kUnmarkedT2), 1);
  const CBdaProgItem* record = Found(MakeServiceKey(0x2114, 769, 16401, 0, 0));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->m_DVBParam.lReserved[kDeliveryDetailsWord], 0x00000003);  // DVB-T2, a pipe
  EXPECT_EQ(record->m_DVBParam.lReserved[kStreamIdWord], 1);
  DVBParam away = record->m_DVBParam;
  away.lFrequency = 506000;
  SetDeliveryDetails(away, {});
  m_receiverApp.m_graph->ChangeParameters(16401, &away);
  EXPECT_EQ(m_sim->Tuned(0)[DTV_DELIVERY_SYSTEM], uint32_t(SYS_DVBT));
  m_receiverApp.m_graph->ChangeParameters(16401, &record->m_DVBParam);
  EXPECT_EQ(m_sim->Tuned(0)[DTV_DELIVERY_SYSTEM], uint32_t(SYS_DVBT2));
  EXPECT_EQ(m_sim->Tuned(0)[DTV_STREAM_ID], 1u);
  EXPECT_EQ(m_sim->Locked(0), 1);
}

}  // namespace
}  // namespace channels_test
