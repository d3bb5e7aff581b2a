// The analog scan dialog on an analog graph of the test (channels with a signal, a tuner range),
// the choice between the scans, and the main window's channel search.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <atomic>
#include <mutex>
#include <cstring>
#include <set>

#include "channels/AnalogScan.h"
#include "channels/ChannelDialogs.h"
#include "channels/ChannelScanDlg.h"
#include "channels/ChannelScanTree.h"
#include "channels/SearchSelectionDlg.h"
#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/NullSeams.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "tests/channels/DialogTestSupport.h"
#include "tests/common/Screenshot.h"

namespace channels_test {
namespace {

// An analog tuner of channels 1..69 with a signal on some of them; PutChannel may be held back
// by the test (a gate), so that a run can be caught in the middle.
class AnalogTunerGraph : public RecordingGraph {
 public:
  AnalogTunerGraph() : RecordingGraph(GRAPH_ANALOG) {}
  // The range is handed out as m_highest stands at this call, so a test that wants another range
  // sets it before it makes the dialog.
  BOOL InitTuner(int input, LONG& value, int& lowest, int& highest) override {
    m_tunerInput = input;
    value = 0;
    lowest = 1;
    highest = m_highest;
    return TRUE;
  }
  LONG PutChannel(int channel, BOOL* signal) override {
    while (m_gate.load() == 0) QThread::msleep(1);
    // A positive gate is used up by one per tune, while -1 stays as it is. With a gate of 3, three
    // tunes pass and the fourth waits above until the test changes the gate. The wait comes before
    // m_lock is taken, so Tuned() can still be read meanwhile.
    if (m_gate > 0) --m_gate;
    std::lock_guard<std::mutex> guard(m_lock);
    m_tuned.push_back(channel);
    // The caller may pass no signal pointer. A channel counts as received when it is in m_signals.
    if (signal) *signal = m_signals.count(channel) ? TRUE : FALSE;
    return 0;
  }
  LONG StoreAutoTune() override {
    ++m_stores;
    return 0;
  }
  // Returns a copy made under the lock, because the run may add channels from its own thread while
  // the test reads.
  std::vector<int> Tuned() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_tuned;
  }
  std::set<int> m_signals{5, 12, 17};
  int m_highest = 20;
  std::atomic<int> m_gate{-1};  // tunes let through; -1 all
  int m_stores = 0;

 private:
  std::mutex m_lock;
  std::vector<int> m_tuned;
};

// Stands in for the document and counts the saves, so that a test can tell whether OK or Cancel
// stored anything.
struct CountingDoc : CNullTelvanaDoc {
  BOOL SaveModified() override {
    ++saves;
    return TRUE;
  }
  int saves = 0;
};

// The control table is a separate argument because QDialog itself has no Controls().
template <class T>
T* Control(const QDialog& dialog, const platform::ControlTable& table, UINT id) {
  (void)dialog;
  return dynamic_cast<T*>(table.Find(id));
}

class AnalogSearchTest : public DialogTest {
 protected:
  // Builds the tree with its hidden digital and analog roots, then hands the tree and the counting
  // document to the program's services, through which the tests watch what OK changes.
  void SetUp() override {
    DialogTest::SetUp();
    m_app.m_slots[0] = std::make_unique<AnalogTunerGraph>();
    m_tree.InitTreeCtrl();
    m_tree.NewDigitalRootHidden();
    m_tree.NewAnalogRootHidden();
    glbSettings->ProgramServices().m_pTreeView = &m_tree;
    glbSettings->ProgramServices().m_pDocument = &m_doc;
    glbSettings->TunerInput = 1;
  }
  void TearDown() override {
    // m_doc belongs to the fixture and dies with it, so the shared services must let go of the
    // pointer first.
    glbSettings->ProgramServices().m_pDocument = nullptr;
    DialogTest::TearDown();
  }
  AnalogTunerGraph& Tuner() { return *static_cast<AnalogTunerGraph*>(m_app.Slot(1)); }
  // Initialises the dialog without showing it. The tuner range is read here, so the graph has to
  // be set up beforehand.
  std::unique_ptr<CAnalogSearch> MakeDialog() {
    auto dialog = std::make_unique<CAnalogSearch>(ProgramServices(), &m_item, nullptr);
    EXPECT_TRUE(dialog->OnInitDialog());
    return dialog;
  }
  // Lets the run end (20 s at most) and its reports arrive.
  static void WaitForEnd(CAnalogSearch& dialog) {
    // Sleeps between the checks and handles no events, so reports to the dialog's thread wait
    // until the run has ended.
    for (int i = 0; i < 2000 && dialog.IsScanning(); ++i) QThread::msleep(10);
    // Delivers the reports that queued up. Without this the result label and the found channels
    // could lag behind the run. Several rounds also cover events posted while others are handled.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  std::string Result(const CAnalogSearch& dialog) {
    return Control<QLabel>(dialog, dialog.Controls(), IDC_ASCAN_RESULT)->text().toStdString();
  }

  CChannelTree m_tree{ProgramServices()};
  CountingDoc m_doc;
  CAnalogItem m_item;
};

TEST_F(AnalogSearchTest, AllChannelsAreTunedAndOkPutsTheFoundOnesUnderTheRoot) {
  auto dialog = MakeDialog();
  EXPECT_EQ(dialog->Lowest(), 1);
  EXPECT_EQ(dialog->Highest(), 20);
  dialog->OnBnClickedEnterChannel();
  WaitForEnd(*dialog);
  // The run must visit 1 to 20 in rising order and each channel once.
  std::vector<int> all;
  for (int c = 1; c <= 20; ++c) all.push_back(c);
  EXPECT_EQ(Tuner().Tuned(), all);
  EXPECT_EQ(dialog->FoundChannels(), (std::vector<int>{5, 12, 17}));
  EXPECT_EQ(Result(*dialog), "3 channels found");
  EXPECT_EQ(m_tree.GetNodeHidden(ITEM_ANALOG)->children.size(), 0u);  // only OK changes the tree
  dialog->accept();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // The key carries the channel number in three digits, so channel 12 is found under "T012".
  ASSERT_NE(m_tree.FindHiddenNodeByKey("T012"), nullptr);
  EXPECT_EQ(m_tree.FindHiddenNodeByKey("T012")->item->Name(), "Channel 12");
  EXPECT_EQ(m_tree.GetNodeHidden(ITEM_ANALOG)->children.size(), 3u);
  // One save and one store for the whole search, not one for each of the three channels.
  EXPECT_EQ(m_doc.saves, 1);
  EXPECT_EQ(Tuner().m_stores, 1);
}

TEST_F(AnalogSearchTest, OneChannelIsTunedAndTypedChannelsAreClamped) {
  // Set before MakeDialog(), which reads the range; the clamping below then works with 1 to 69.
  Tuner().m_highest = 69;
  auto dialog = MakeDialog();
  // The box for all channels starts ticked, so this click switches to a single channel.
  Control<QCheckBox>(*dialog, dialog->Controls(), IDC_ASCAN_ALL)->click();
  dialog->SetChannel(200);
  EXPECT_EQ(dialog->Channel(), 69);
  dialog->SetChannel(-3);
  EXPECT_EQ(dialog->Channel(), 1);
  dialog->SetChannel(5);
  dialog->OnBnClickedEnterChannel();
  WaitForEnd(*dialog);
  EXPECT_EQ(Tuner().Tuned(), std::vector<int>{5});
  EXPECT_EQ(Result(*dialog), "1 channels found");
  // A step up moves from 5 to 6 and starts a run by itself. Channel 6 has no signal, and the empty
  // list shows that the find of the earlier run is not carried over.
  dialog->OnSpin(1);
  WaitForEnd(*dialog);
  EXPECT_EQ(Tuner().Tuned(), (std::vector<int>{5, 6}));
  EXPECT_TRUE(dialog->FoundChannels().empty());
}

TEST_F(AnalogSearchTest, CancelDuringARunEndsItAndLeavesTheTree) {
  auto old = std::make_shared<CAnalogItem>();
  old->SetTunerInputValue(CAnalogItem::INPUT_ANTENNA);
  old->SetChannel(7);
  m_tree.InsertHidden(m_tree.GetNodeHidden(ITEM_ANALOG), old);
  // Lets three tunes through and holds the fourth, so the run is still going when OK and Cancel
  // are pressed.
  Tuner().m_gate = 3;
  auto dialog = MakeDialog();
  // With the deletion of old channels ticked, the item on channel 7 would be lost if a cancelled
  // run were still applied.
  Control<QCheckBox>(*dialog, dialog->Controls(), IDC_ASCAN_DELETE_OLD)->click();
  dialog->OnBnClickedEnterChannel();
  for (int i = 0; i < 2000 && Tuner().Tuned().size() < 3; ++i) QThread::msleep(1);
  ASSERT_TRUE(dialog->IsScanning());
  dialog->accept();  // refused while the run goes on
  EXPECT_EQ(m_beeps, 1);
  dialog->reject();  // deferred to the run's end
  EXPECT_EQ(dialog->result(), 0);
  // Frees the held tune. The run cannot end while PutChannel waits at the gate.
  Tuner().m_gate = -1;
  WaitForEnd(*dialog);
  // Three tunes passed the gate and the held one may still finish, which makes four at most.
  EXPECT_LE(Tuner().Tuned().size(), 4u);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  ASSERT_EQ(m_tree.GetNodeHidden(ITEM_ANALOG)->children.size(), 1u);
  EXPECT_EQ(m_doc.saves, 0);
}

TEST_F(AnalogSearchTest, DestroyingTheDialogStopsItsRun) {
  Tuner().m_gate = 2;
  {
    auto dialog = MakeDialog();
    dialog->OnBnClickedEnterChannel();
    for (int i = 0; i < 2000 && Tuner().Tuned().size() < 2; ++i) QThread::msleep(1);
    // Opened before the dialog goes out of scope, because a destructor that waits for the run
    // would hang on a tune held at the gate.
    Tuner().m_gate = -1;
  }
  const size_t tuned = Tuner().Tuned().size();
  QThread::msleep(100);
  EXPECT_EQ(Tuner().Tuned().size(), tuned);
  // Fewer than 10 of the 20 channels shows that the run was cut short and had not simply finished.
  EXPECT_LT(tuned, 10u);
}

TEST_F(AnalogSearchTest, AReplacedGraphIsNotTuned) {
  auto dialog = MakeDialog();
  Control<QCheckBox>(*dialog, dialog->Controls(), IDC_ASCAN_ALL)->click();
  // This assignment destroys the graph the dialog was opened on. From here Tuner() gives the new
  // graph, which the run must leave alone even though it sits in the same slot.
  m_app.m_slots[0] = std::make_unique<AnalogTunerGraph>();  // the slot gets another graph
  Tuner().SetPipIndex(1);
  dialog->OnBnClickedEnterChannel();
  WaitForEnd(*dialog);
  EXPECT_TRUE(Tuner().Tuned().empty());
  EXPECT_TRUE(dialog->FoundChannels().empty());
}

TEST_F(AnalogSearchTest, DeleteAllOldWithNothingFoundEmptiesTheRoot) {
  m_tree.InsertHidden(m_tree.GetNodeHidden(ITEM_ANALOG), std::make_shared<CAnalogItem>());
  // With no signal anywhere the run finds nothing, and OK must still carry out the deletion that
  // was ticked.
  Tuner().m_signals.clear();
  auto dialog = MakeDialog();
  Control<QCheckBox>(*dialog, dialog->Controls(), IDC_ASCAN_DELETE_OLD)->click();
  dialog->OnBnClickedEnterChannel();
  WaitForEnd(*dialog);
  dialog->accept();
  EXPECT_TRUE(m_tree.GetNodeHidden(ITEM_ANALOG)->children.empty());
}

TEST_F(AnalogSearchTest, WithoutAnAnalogGraphTuneDoesNothing) {
  // With the slot empty and building a graph made to fail, the dialog gets no tuner. It is
  // constructed by hand here because MakeDialog() expects OnInitDialog() to succeed.
  m_app.m_buildFails = true;
  m_app.m_slots[0].reset();
  CAnalogSearch dialog(ProgramServices(), &m_item, nullptr);
  EXPECT_FALSE(dialog.OnInitDialog());
  dialog.OnBnClickedEnterChannel();
  EXPECT_FALSE(dialog.IsScanning());
}

TEST_F(AnalogSearchTest, Screenshots) {
  auto dialog = MakeDialog();
  dialog->OnBnClickedEnterChannel();
  WaitForEnd(*dialog);
  dialog->show();
  testing_support::SaveScreenshot(*dialog, "analog-search-dialog");
  CSearchSelectionDlg selection;
  selection.show();
  testing_support::SaveScreenshot(selection, "search-selection-dialog");
}

TEST_F(AnalogSearchTest, TheSelectionSetsTheChoiceAndItsCloseBoxOnlyBeeps) {
  CSearchSelectionDlg dialog;
  EXPECT_EQ(dialog.GetChoice(), CSearchSelectionDlg::CHOICE_DIGITAL);
  EXPECT_TRUE(Control<QRadioButton>(dialog, dialog.Controls(), IDC_SEARCHSEL_DIGITAL)->isChecked());
  Control<QRadioButton>(dialog, dialog.Controls(), IDC_SEARCHSEL_ANALOG)->click();
  EXPECT_EQ(dialog.GetChoice(), CSearchSelectionDlg::CHOICE_ANALOG);
  dialog.show();
  // The close box gives no choice, so the dialog stays open and beeps once.
  dialog.close();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(m_beeps, 1);
}

TEST_F(AnalogSearchTest, TheChannelSearchRunsTheScanOfTheReceiversKind) {
  struct Case {
    bool digital, analog;
    int selection;  // the user's choice, 0: no selection dialog expected
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {true, false, 0, {"digital"}},
      {false, true, 0, {"analog"}},
      {true, true, CSearchSelectionDlg::CHOICE_ANALOG, {"selection", "analog"}},
      {true, true, CSearchSelectionDlg::CHOICE_DIGITAL, {"selection", "digital"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.back());
    // Removes the device of the previous case; otherwise its digital or analog part would count
    // for this case too.
    glbSettings->DeleteDevices();
    auto device = std::make_unique<CParamDevice>();
    // A name in the digital or the analog part is what makes the device count as a receiver of
    // that kind.
    if (c.digital) std::strcpy(device->m_Digital.szCaptureName, "Capture");
    if (c.analog) std::strcpy(device->m_Analog.szTunerName, "Analog Tuner");
    glbSettings->AddDevice(std::move(device));
    std::vector<std::string> shown;
    // Plays the user and notes the order of the dialogs. The selection is answered with the case's
    // radio button and OK, while a scan dialog is cancelled so that no scan runs.
    m_dialogAnswer = [&](QDialog* dialog) {
      if (auto* selection = dynamic_cast<CSearchSelectionDlg*>(dialog)) {
        shown.push_back("selection");
        Control<QRadioButton>(*selection, selection->Controls(),
                              c.selection == CSearchSelectionDlg::CHOICE_ANALOG
                                  ? IDC_SEARCHSEL_ANALOG
                                  : IDC_SEARCHSEL_DIGITAL)
            ->click();
        return int(QDialog::Accepted);
      }
      if (dynamic_cast<CDigitalSearch*>(dialog)) shown.push_back("digital");
      if (dynamic_cast<CAnalogSearch*>(dialog)) shown.push_back("analog");
      return int(QDialog::Rejected);
    };
    // The result is TRUE although the scan dialog was cancelled.
    EXPECT_TRUE(RunChannelSearch(ProgramServices(), nullptr));
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
}  // namespace channels_test
