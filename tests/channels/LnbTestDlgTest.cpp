// The LNB test dialog: the record under test in the map entry the digital graph tunes through,
// the transponder list, typed values tuned at once and checked later, the range warnings, the
// LNB settings, the refusal while the picture records, the retune after it closes, and the
// signal bars on the digital graph of a virtual receiver.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractButton>
#include <QComboBox>
#include <QProgressBar>
#include <QThread>

#include "channels/ChannelDialogs.h"
#include "channels/ItemDialogs.h"
#include "channels/ChannelTree.h"
#include "channels/LnbTestDlg.h"
#include "graph/DigitalGraph.h"
#include "platform/devices/Devices.h"
#include "platform/media/ReceiverFacts.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "ui/GradientProgressCtrl.h"
#include "settings/pages/CfgDiseqcDlg.h"
#include "settings/pages/LnbConfigDlg.h"
#include "tests/channels/DialogTestSupport.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"
#include "tests/platform/media/support/ReceiverGraph.h"

namespace channels_test {
namespace {

// Orbital position in tenths of a degree: 192 is the 19.2E of the dialog's name, and it comes back
// as the end of the map key LNB1_192.
constexpr int kAstra = 192;
// The entries differ on purpose: the first carries all its fields, the second stops after the
// symbol rate, the third cannot be parsed and the fourth has a lower-case polarisation. The broken
// one sits in the middle so that the numbering of the entries behind it can be checked.
const std::vector<std::string> kAstraList = {"11836,H,27500,AUTO,S,AUTO", "12551,V,22000",
                                             "broken", "12188,h,27500"};

// The cast gives null for a control of another class, and the tests use the result directly, so T
// has to name the class the dialog really created under the id.
template <class T>
T* Control(const CLnbTestDlg& dialog, UINT id) {
  return dynamic_cast<T*>(dialog.Controls().Find(id));
}

// Shared ground of the dialog tests: a map entry for the record under test and a dialog with
// recognisable values. The tests call the handlers and OnTimer themselves, so no event loop is
// needed to move the dialog on.
class LnbTestDlgTest : public DialogTest {
 protected:
  // The base class goes first because the entry is stored in glbSettings. The dialog expects this
  // entry to exist already; its position 0 differs from the satellite's 192, which lets the tests
  // see that the dialog copies the record without its orbital position.
  void SetUp() override {
    DialogTest::SetUp();
    auto dummy = std::make_unique<CLnb>();
    dummy->OrbitalPos = 0;
    glbSettings->SetLnbAt(CLnb::DUMMY_KEY, std::move(dummy));
  }
  // The record is filled before OnInitDialog, because that call copies it into the map entry. The
  // oscillator is in kHz, so 9750000 is 9750 MHz. The values differ from those of the fresh entry,
  // which still has PositionOption 0, so a missing copy is noticed.
  std::unique_ptr<CLnbTestDlg> MakeDialog() {
    auto dialog = std::make_unique<CLnbTestDlg>(ProgramServices(), nullptr, SatFolder(kAstra, kAstraList));
    CLnb& lnb = dialog->Lnb();
    lnb.OrbitalPos = kAstra;
    lnb.LnbName = "Astra";
    lnb.LowOscillator = 9750000;
    lnb.PositionOption = 256;
    dialog->SetName("Astra 19.2E");
    return dialog;
  }
  // Looks the entry up anew on each call, since a test may have removed it; then the result is
  // null. The map keeps ownership of the record.
  CLnb* Dummy() {
    const auto& map = glbSettings->GetLnbMap();
    auto entry = map.find(CLnb::DUMMY_KEY);
    return entry == map.end() ? nullptr : entry->second.get();
  }
  // Types the text into the edit as the user does.
  static void Type(CLnbTestDlg& dialog, UINT id, const char* text) {
    // QLineEdit emits textEdited for the user's typing but not for setText, so the handler has to
    // be called by hand.
    Control<QLineEdit>(dialog, id)->setText(text);
    dialog.OnTextEdited();
  }
  // The recorded frequencies in the order of the tunes, one per tune. Comparing the whole list
  // therefore checks how often the dialog tuned as well as where to.
  std::vector<LONG> TunedKHz() {
    std::vector<LONG> kHz;
    for (const DVBParam& block : Graph().m_blocks) kHz.push_back(block.lFrequency);
    return kHz;
  }
};

// Opening does the whole chain at once: it asks for the digital graph, copies the record into the
// map entry, fills the list and tunes the first transponder.
TEST_F(LnbTestDlgTest, OpensOnTheFirstTransponderWithTheRecordInTheMapEntry) {
  auto dialog = MakeDialog();
  dialog->OnInitDialog();
  EXPECT_EQ(m_app.m_updates, std::vector<int>{GRAPH_DIGITAL});
  ASSERT_NE(Dummy(), nullptr);
  EXPECT_EQ(Dummy()->PositionOption, 256);
  EXPECT_EQ(Dummy()->LnbName, "Astra");
  // The position stays 0 although the record says 192. The tuning block below carries 0 too, so
  // the two belong together and the real satellite's settings are not involved.
  EXPECT_EQ(Dummy()->OrbitalPos, 0);
  auto* list = Control<QComboBox>(*dialog, IDC_LNBTEST_TRANSPONDER);
  ASSERT_EQ(list->count(), 3);  // the broken entry is left out
  EXPECT_EQ(list->itemText(0), "11836,H,27500,AUTO,S,AUTO");
  // The item data is the entry's place in the satellite's list, counted from 1 with the broken
  // entry included: the third item shown is the fourth entry, hence 4 and not 3.
  EXPECT_EQ(list->itemData(2).toInt(), 4);
  EXPECT_EQ(Control<QLineEdit>(*dialog, IDC_LNBTEST_FREQUENCY)->text(), "11836");
  ASSERT_EQ(Graph().m_blocks.size(), 1u);
  const DVBParam& block = Graph().m_blocks[0];
  // The list holds MHz and the block kHz: 11836 * 1000 = 11836000.
  EXPECT_EQ(block.lFrequency, 11836000);
  EXPECT_EQ(block.lSymbolRate, 27500);
  // H becomes 1, and V becomes 2 in the next test. In the parameter dialog's lists, inversion 1
  // reads AUTOMATIC and modulation 20 reads DVB-S, which matches the entry's text.
  EXPECT_EQ(block.lPolarisation, 1);
  EXPECT_EQ(block.lSpectralInversion, 1);
  EXPECT_EQ(block.lModulation, 20);
  EXPECT_EQ(block.lOrbitalPos, 0);
  EXPECT_TRUE(dialog->IsTimerActive());
  EXPECT_EQ(dialog->windowTitle(), "LNB Test: Astra 19.2E");
  EXPECT_TRUE(m_boxes.empty());
}

// Index 2 is the entry with the lower-case h, so the test also covers that its polarisation is
// read like a capital H.
TEST_F(LnbTestDlgTest, AChosenTransponderSetsItsValuesAndTunes) {
  auto dialog = MakeDialog();
  dialog->OnInitDialog();
  Control<QComboBox>(*dialog, IDC_LNBTEST_TRANSPONDER)->setCurrentIndex(2);
  // The test calls the selection handler itself after moving the combo box, so the second tune in
  // the list below comes from this call.
  dialog->OnSelchangeTransponder();
  EXPECT_EQ(dialog->FrequencyMHz(), 12188);
  EXPECT_EQ(dialog->SymbolRate(), 27500);
  EXPECT_EQ(dialog->Polarisation(), 1);
  EXPECT_TRUE(Control<QRadioButton>(*dialog, IDC_LNBTEST_HORIZONTAL)->isChecked());
  EXPECT_EQ(Control<QLineEdit>(*dialog, IDC_LNBTEST_SYMBOLRATE)->text(), "27500");
  EXPECT_EQ(TunedKHz(), (std::vector<LONG>{11836000, 12188000}));

  // click() emits the button's signal as a real click does, so this goes through the dialog's own
  // connection. The new polarisation is tuned with the frequency chosen before.
  Control<QRadioButton>(*dialog, IDC_LNBTEST_VERTICAL)->click();
  EXPECT_EQ(Graph().m_blocks.back().lPolarisation, 2);
  EXPECT_EQ(Graph().m_blocks.back().lFrequency, 12188000);
}

// One typed text with the frequency it must tune and the warning it must bring.
struct TypedCase {
  // Becomes the end of the test's name, so it may hold letters, digits and underscores only, as
  // GoogleTest demands.
  const char* name;
  UINT edit;
  const char* text;
  LONG kHz;             // tuned at once and again after the check
  const char* warning;  // part of the warning after the check, or empty
};

class LnbTestTyping : public LnbTestDlgTest, public ::testing::WithParamInterface<TypedCase> {};

// Typing tunes at once and starts a countdown at 1. Three ticks just count; the fourth tunes
// again, checks the range and puts the countdown back to 0. The delay keeps half-typed numbers
// from raising a warning.
TEST_P(LnbTestTyping, TunesAtOnceAndChecksAfterFourTicks) {
  const TypedCase& c = GetParam();
  auto dialog = MakeDialog();
  dialog->OnInitDialog();
  // Drops the tune made on opening, so that the counts below start with the typing.
  Graph().m_blocks.clear();
  Type(*dialog, c.edit, c.text);
  EXPECT_EQ(TunedKHz(), std::vector<LONG>{c.kHz});
  EXPECT_TRUE(m_boxes.empty()) << "the typed value is not checked at once";
  EXPECT_EQ(dialog->Countdown(), 1);
  // Typing on does not restart the countdown.
  Type(*dialog, c.edit, c.text);
  EXPECT_EQ(dialog->Countdown(), 1);
  for (int tick = 1; tick <= 3; ++tick) dialog->OnTimer();
  // Two tunes so far, one for each call of Type; the three ticks have added none.
  EXPECT_EQ(TunedKHz().size(), 2u);
  dialog->OnTimer();
  // The third tune comes from the check. It happens for values out of range as well: 9000 is tuned
  // as 9000000 kHz and warned about, not held back or corrected.
  EXPECT_EQ(TunedKHz(), (std::vector<LONG>{c.kHz, c.kHz, c.kHz}));
  EXPECT_EQ(dialog->Countdown(), 0);
  // An empty text marks a value within the range, for which no box may appear.
  if (*c.warning) {
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find(c.warning), std::string::npos) << m_boxes[0];
  } else {
    EXPECT_TRUE(m_boxes.empty());
  }
}

// A typed symbol rate leaves the frequency of the first transponder, hence 11836000 in that row.
// 11836.5 keeps its half MHz as 11836500 kHz, text without a number counts as 0, and 1e30 is held
// at 2147483647, the largest 32-bit signed value, instead of overflowing.
INSTANTIATE_TEST_SUITE_P(
    , LnbTestTyping,
    ::testing::Values(TypedCase{"InRange", IDC_LNBTEST_FREQUENCY, "11836", 11836000, ""},
                      TypedCase{"LowFrequency", IDC_LNBTEST_FREQUENCY, "9000", 9000000,
                                "between 10700 and 12750 MHz"},
                      TypedCase{"HighSymbolRate", IDC_LNBTEST_SYMBOLRATE, "250000", 11836000,
                                "between 0 and 100000 kS/s"},
                      TypedCase{"Fraction", IDC_LNBTEST_FREQUENCY, "11836.5", 11836500, ""},
                      TypedCase{"NoNumber", IDC_LNBTEST_FREQUENCY, "abc", 0,
                                "between 10700 and 12750 MHz"},
                      TypedCase{"Huge", IDC_LNBTEST_FREQUENCY, "1e30", 2147483647,
                                "between 10700 and 12750 MHz"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing map entry is reported in the trace, but the dialog carries on: it lists the three
// transponders and tunes the first.
TEST_F(LnbTestDlgTest, WithoutTheMapEntryItTracesAndStillListsTheTransponders) {
  glbSettings->RemoveLnb(CLnb::DUMMY_KEY);
  auto dialog = MakeDialog();
  // Created before OnInitDialog, since the message is written during that call.
  testing_support::TraceCapture trace;
  dialog->OnInitDialog();
  EXPECT_TRUE(trace.Contains("CLnbTestDlg::OnInitDialog() Dummy-LNB not found!"));
  EXPECT_EQ(Control<QComboBox>(*dialog, IDC_LNBTEST_TRANSPONDER)->count(), 3);
  EXPECT_EQ(TunedKHz(), std::vector<LONG>{11836000});
}

// With the slot emptied and the build failing, the dialog gets no graph. It then stops before it
// copies the record, fills the list or starts the timer.
TEST_F(LnbTestDlgTest, WithoutADigitalGraphNothingIsListedOrTimed) {
  m_app.m_slots[0].reset();
  m_app.m_buildFails = true;
  auto dialog = MakeDialog();
  dialog->OnInitDialog();
  EXPECT_EQ(Control<QComboBox>(*dialog, IDC_LNBTEST_TRANSPONDER)->count(), 0);
  EXPECT_FALSE(dialog->IsTimerActive());
  EXPECT_EQ(Dummy()->PositionOption, 0) << "the map entry is left alone";
}

// The bars are refreshed by the timer, so the graph's values show after a tick and not when they
// change.
TEST_F(LnbTestDlgTest, TheBarsShowTheGraphsSignal) {
  auto dialog = MakeDialog();
  dialog->OnInitDialog();
  Graph().m_strength = 63;
  Graph().m_quality = 71;
  Graph().m_locked = TRUE;
  dialog->OnTimer();
  EXPECT_EQ(Control<CGradientProgressCtrl>(*dialog, IDC_LNBTEST_STRENGTH)->GetPos(), 63);
  EXPECT_EQ(Control<CGradientProgressCtrl>(*dialog, IDC_LNBTEST_QUALITY)->GetPos(), 71);
  EXPECT_EQ(Control<QProgressBar>(*dialog, IDC_LNBTEST_LOCK)->value(), 1);
  EXPECT_EQ(Control<CGradientProgressCtrl>(*dialog, IDC_LNBTEST_STRENGTH)->PercentText(), "63%");
  // A tune starts from empty bars.
  dialog->OnPolarisation(2);
  EXPECT_EQ(Control<CGradientProgressCtrl>(*dialog, IDC_LNBTEST_STRENGTH)->GetPos(), 0);
  EXPECT_EQ(Control<QProgressBar>(*dialog, IDC_LNBTEST_LOCK)->value(), 0);
}

// Cancel runs before OK, and each pass has its own dialog starting from 9750000, so neither answer
// depends on the other.
TEST_F(LnbTestDlgTest, TheLnbSettingsChangeTheRecordUnderTestOnlyOnOk) {
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    auto dialog = MakeDialog();
    dialog->OnInitDialog();
    Graph().m_blocks.clear();
    // Called in place of the modal loop with the dialog that would be shown, so it plays the
    // user's part. A dialog of another kind is turned down.
    m_dialogAnswer = [accept](QDialog* shown) {
      auto* config = dynamic_cast<CLnbConfigDlg*>(shown);
      if (!config) return int(QDialog::Rejected);
      EXPECT_EQ(config->m_Lnb.LowOscillator, 9750000);
      // Typed for both answers, so that Cancel has an edit to throw away. The field is in MHz:
      // 9800 becomes 9800000 kHz in the record.
      dynamic_cast<QLineEdit*>(config->Controls().Find(IDC_LNBCFG_LOF1))->setText("9800");
      if (!accept) return int(QDialog::Rejected);
      // accept() is what takes the fields over into the configuration's record; the returned value
      // merely tells the caller how the dialog ended.
      config->accept();
      return int(QDialog::Accepted);
    };
    dialog->OnLnbSettings();
    const int expected = accept ? 9800000 : 9750000;
    EXPECT_EQ(dialog->Lnb().LowOscillator, expected);
    EXPECT_EQ(Dummy()->LowOscillator, expected);
    EXPECT_EQ(Dummy()->OrbitalPos, 0);
    // Counted from the clear above: one tune after Cancel and two after OK.
    EXPECT_EQ(Graph().m_blocks.size(), accept ? 2u : 1u);
  }
}

TEST_F(LnbTestDlgTest, RunsModallyAndRetunesThePlayingItemAfterwards) {
  // Service A plays; the user has moved the selection to B in the tree meanwhile.
  CChannelTree tree{ProgramServices()};
  // The hidden tree is filled first and copied into the visible one afterwards, because selecting
  // by key needs the visible nodes.
  tree.InitTreeCtrl();
  CTreeNode* provider = tree.InsertHidden(tree.NewDigitalRootHidden(),
                                          MakeService({"P", BMP_FOLDER, 0}));
  const std::string playing = tree.InsertHidden(provider, MakeService({"A", BMP_DIGITAL_TV, 1}))
                                  ->item->GetKey();
  const std::string other = tree.InsertHidden(provider, MakeService({"B", BMP_DIGITAL_TV, 2}))
                                ->item->GetKey();
  tree.CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
  // The tree lives on this test's stack, so the pointer is taken back at the end, before the tree
  // is destroyed.
  glbSettings->ProgramServices().m_pTreeView = &tree;
  glbSettings->LastProg = playing;
  for (int answer : {int(QDialog::Accepted), int(QDialog::Rejected)}) {
    SCOPED_TRACE(answer);
    m_frame.m_tunedItems.clear();
    // Needed in both passes, since the first one ends with the playing item selected again.
    ASSERT_TRUE(tree.SelectItemByKey(other));
    auto dialog = MakeDialog();
    // Runs while the dialog counts as open, which makes it the place to check that the playing
    // item is not tuned too early.
    m_dialogAnswer = [&](QDialog* shown) {
      EXPECT_EQ(shown, dialog.get());
      EXPECT_TRUE(m_frame.m_tunedItems.empty());
      if (answer == QDialog::Accepted) dialog->accept();
      return answer;
    };
    // Whether the user leaves with OK or Cancel, the timer stops and the item named by LastProg is
    // tuned exactly once, not the one selected in the tree.
    EXPECT_EQ(dialog->DoModal(), answer);
    EXPECT_FALSE(dialog->IsTimerActive());
    ASSERT_EQ(m_frame.m_tunedItems.size(), 1u);
    ASSERT_NE(m_frame.m_tunedItems[0].second, nullptr);
    EXPECT_EQ(m_frame.m_tunedItems[0].second->GetKey(), playing) << "the playing item is tuned";
    ASSERT_NE(tree.GetCurrSelTreeItem(), nullptr);
    EXPECT_EQ(tree.GetCurrSelTreeItem()->GetKey(), playing) << "and selected again";
  }
  glbSettings->ProgramServices().m_pTreeView = nullptr;
}

// Without a graph the test dialog has not disturbed the picture, so there is nothing to bring
// back.
TEST_F(LnbTestDlgTest, NoRetuneWhenNothingWasTuned) {
  m_app.m_slots[0].reset();
  m_app.m_buildFails = true;
  auto dialog = MakeDialog();
  EXPECT_EQ(dialog->DoModal(), QDialog::Rejected);
  EXPECT_TRUE(m_frame.m_tunedItems.empty());
}

// Recording and time shift are refused with the same message. The refusal comes before anything is
// touched: no graph is asked for, nothing is tuned and the map entry keeps its PositionOption 0.
TEST_F(LnbTestDlgTest, DoesNotOpenWhileThePictureRecordsOrRunsInTimeShift) {
  for (int kind : {0, 1}) {
    SCOPED_TRACE(kind);
    // Both passes share these lists, so what the first one left is cleared before the counts of
    // the second.
    m_boxes.clear();
    m_app.m_updates.clear();
    auto graph = std::make_unique<SignalGraph>();
    if (kind == 0) graph->SetRecording(TRUE);
    else graph->SetTimeShift(2);
    m_app.m_slots[0] = std::move(graph);
    bool shown = false;
    m_dialogAnswer = [&](QDialog*) {
      shown = true;
      return int(QDialog::Accepted);
    };
    auto dialog = MakeDialog();
    EXPECT_EQ(dialog->DoModal(), QDialog::Rejected);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(m_app.m_updates.empty());
    EXPECT_TRUE(Graph().m_blocks.empty());
    EXPECT_EQ(Dummy()->PositionOption, 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], glbLangMaster.LocalizeString("IDS_MB_RECORDACTIVE"));
  }
}

TEST_F(LnbTestDlgTest, Screenshot) {
  auto dialog = MakeDialog();
  // The tick comes before the picture is taken because the bars take their values from the graph
  // on the timer.
  dialog->OnInitDialog();
  Graph().m_strength = 82;
  Graph().m_quality = 55;
  Graph().m_locked = TRUE;
  dialog->OnTimer();
  dialog->show();
  testing_support::SaveScreenshot(*dialog, "lnb-test-dialog");
}

// On the digital graph of the virtual satellite receiver: the record under test selects the
// switch input, and the bars show what the receiver reports for the tuned transponder.
class LnbTestOnReceiver : public LnbTestDlgTest {
 protected:
  // Stands in for the program and offers the real digital graph as picture 1. UpdateGraph builds
  // nothing; it just reports whether the graph is there, so the fixture has to build it
  // beforehand.
  class GraphApp : public ITelvanaApp {
   public:
    CFilterGraph* GetPipGraph(int pip) override { return pip == 1 ? m_graph.get() : nullptr; }
    BOOL IsAnyGraphRecording() override { return FALSE; }
    void LockGraphs() override {}
    void UnlockGraphs() override {}
    BOOL UpdateGraph(int, ChannelInfo) override { return m_graph != nullptr; }
    void SetPipVideoRender(int, BOOL, BOOL) override {}
    std::unique_ptr<CDigitalGraph> m_graph;
  };

  // The base sets up its own program double first, and this then puts GraphApp in its place. The
  // receiver is added before the graph, which is built on it; BuildGraph returns 0 on success.
  void SetUp() override {
    LnbTestDlgTest::SetUp();
    media_test::UseDemoReceivers();
    glbSettings->ProgramServices().m_pApp = &m_graphApp;
    glbSettings->VideoRender = RENDERER_VMR9;
    glbSettings->TimeOSD = 0;
    glbSettings->UseDynamicPIDs = 0;
    CParamDevice* raw = AddVirtualReceiver("sat", 1);
    m_graphApp.m_graph = std::make_unique<CDigitalGraph>(glbSettings->ProgramServices());
    ASSERT_EQ(m_graphApp.m_graph->BuildGraph(raw), 0);
  }
  // The graph was made with a reference to the program's services, so it goes before the base
  // class takes its surroundings down.
  void TearDown() override {
    m_graphApp.m_graph.reset();
    LnbTestDlgTest::TearDown();
  }
  // Ticks the dialog's timer until the lock bar shows the lock state, 20 s at most.
  static bool TickUntilLock(CLnbTestDlg& dialog, int lock) {
    // Each round ticks before it looks, so the bar is never judged by a value from before the
    // call. Handling events and sleeping 50 ms gives the receiver time between ticks.
    for (int i = 0; i < 400; ++i) {
      dialog.OnTimer();
      if (Control<QProgressBar>(dialog, IDC_LNBTEST_LOCK)->value() == lock) return true;
      QCoreApplication::processEvents();
      QThread::msleep(50);
    }
    return false;
  }
  GraphApp m_graphApp;
};

TEST_F(LnbTestOnReceiver, TheBarsFollowTheReceiversValues) {
  auto dialog = MakeDialog();
  // Set before OnInitDialog, which copies the record into the map entry that the graph tunes
  // through.
  dialog->Lnb().PositionOption = 0;  // the receiver's dish is on input A
  dialog->OnInitDialog();
  ASSERT_TRUE(TickUntilLock(*dialog, 1));
  EXPECT_EQ(Control<CGradientProgressCtrl>(*dialog, IDC_LNBTEST_STRENGTH)->GetPos(), 82);
  EXPECT_EQ(Control<CGradientProgressCtrl>(*dialog, IDC_LNBTEST_QUALITY)->GetPos(), 91);
  // The second entry, 12551 V with symbol rate 22000. Its own strength and quality show that the
  // bars have moved on from the first transponder.
  Control<QComboBox>(*dialog, IDC_LNBTEST_TRANSPONDER)->setCurrentIndex(1);
  dialog->OnSelchangeTransponder();
  ASSERT_TRUE(TickUntilLock(*dialog, 1));
  EXPECT_EQ(Control<CGradientProgressCtrl>(*dialog, IDC_LNBTEST_STRENGTH)->GetPos(), 76);
  EXPECT_EQ(Control<CGradientProgressCtrl>(*dialog, IDC_LNBTEST_QUALITY)->GetPos(), 88);
  // The wrong polarisation finds nothing.
  Control<QRadioButton>(*dialog, IDC_LNBTEST_HORIZONTAL)->click();
  EXPECT_TRUE(TickUntilLock(*dialog, 0));
}

// The same transponder as in the test above but with the other switch input, so the missing lock
// is down to the record under test.
TEST_F(LnbTestOnReceiver, AnLnbOnTheWrongInputGetsNoLock) {
  auto dialog = MakeDialog();
  dialog->Lnb().PositionOption = 1;  // input B
  dialog->OnInitDialog();
  for (int i = 0; i < 5; ++i) dialog->OnTimer();
  EXPECT_EQ(Control<QProgressBar>(*dialog, IDC_LNBTEST_LOCK)->value(), 0);
  EXPECT_EQ(Control<CGradientProgressCtrl>(*dialog, IDC_LNBTEST_QUALITY)->GetPos(), 0);
}

// Follows a record through the whole chain: the page's row hands it to the test dialog, the dialog
// changes it, the row takes it back on OK, and ApplyLnbs stores it in the settings.
TEST_F(LnbTestDlgTest, TheDiseqcPagesTestButtonRunsItOnTheRowsRecord) {
  InstallChannelDialogs();
  glbSettings->m_nNetworkType = 1;
  CCfgDiseqcDlg page(ProgramServices(), nullptr, SatFolder(kAstra, kAstraList));
  auto control = [&](UINT id) { return dynamic_cast<QAbstractButton*>(page.Controls().Find(id)); };
  control(IDC_DISEQC_LNB1_USE)->click();
  auto* satellites = dynamic_cast<QComboBox*>(page.Controls().Find(IDC_DISEQC_LNB1_SAT));
  // The satellites carry their orbital position as item data, so the row is found by 192 and not
  // by its name or place.
  satellites->setCurrentIndex(satellites->findData(kAstra));
  int runs = 0;
  m_dialogAnswer = [&](QDialog* shown) {
    auto* dialog = dynamic_cast<CLnbTestDlg*>(shown);
    if (!dialog) return int(QDialog::Rejected);
    ++runs;
    EXPECT_EQ(dialog->Lnb().OrbitalPos, kAstra);
    EXPECT_EQ(Dummy()->OrbitalPos, 0);
    // Changed directly in the dialog's record, as the LNB settings would do it. The value has to
    // turn up in the map below.
    dialog->Lnb().LowOscillator = 9800000;
    return int(QDialog::Accepted);
  };
  control(IDC_DISEQC_LNB1_TEST)->click();
  EXPECT_EQ(runs, 1);
  // The row keeps the changed record to itself until this call, so the map is read afterwards.
  ASSERT_TRUE(page.ApplyLnbs());
  const auto& map = glbSettings->GetLnbMap();
  ASSERT_EQ(map.count("LNB1_192"), 1u);
  EXPECT_EQ(map.at("LNB1_192")->LowOscillator, 9800000);
  EXPECT_EQ(m_frame.m_tunedItems.size(), 1u);
  // The factories are global and would outlast this test, so they are taken out again.
  CCfgDiseqcDlg::SetLnbTestDlgFactory(nullptr);
  GetItemDialogs().parameterDlg = nullptr;
}

}  // namespace
}  // namespace channels_test
