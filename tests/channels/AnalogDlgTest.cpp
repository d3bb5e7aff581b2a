// The analog channel dialog on a recording analog graph: range, live tuning, OK and Cancel, the
// refusal while the picture records; the media rescan dialog's scan and its showing time.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "channels/AnalogDlg.h"
#include "channels/ItemDialogs.h"
#include "channels/ChannelDialogs.h"
#include "channels/ChannelTree.h"
#include "channels/PlayItem.h"
#include "channels/PlaySearchDlg.h"
#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "tests/channels/DialogTestSupport.h"
#include "tests/common/Screenshot.h"

namespace channels_test {
namespace {

// An analog graph whose tuner covers 1 to 125 and refuses the channels listed.
class AnalogGraph : public SignalGraph {
 public:
  AnalogGraph() : SignalGraph(GRAPH_ANALOG) {}
  // The base call comes first because it writes "InitTuner 1" into m_calls, which a test reads.
  // The range it leaves is then overwritten with 1 to 125.
  BOOL InitTuner(int input, LONG& value, int& lowest, int& highest) override {
    SignalGraph::InitTuner(input, value, lowest, highest);
    lowest = 1;
    highest = 125;
    return TRUE;
  }
  // The base class records the call before the answer is chosen, so a refused channel still shows
  // up in Tunes(). The refused channel returns 1 and any other returns 0.
  LONG PutChannel(int channel, BOOL* signal) override {
    SignalGraph::PutChannel(channel, signal);
    return channel == m_refused ? 1 : 0;
  }
  // Keeps the calls that begin with "PutChannel", in the order they were made. rfind with position
  // 0 can match just at the start of the string.
  std::vector<std::string> Tunes() const {
    std::vector<std::string> tunes;
    for (const std::string& call : m_calls)
      if (call.rfind("PutChannel", 0) == 0) tunes.push_back(call);
    return tunes;
  }
  // -1 matches no channel in the range, so nothing is refused until a test sets this.
  int m_refused = -1;
};

// Puts an analog graph into the first slot and sets up an antenna item on channel 33 with
// favourite number 7. The tests compare that item with what the graph recorded.
class AnalogDlgTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    m_app.m_slots[0] = std::make_unique<AnalogGraph>();
    m_item.SetName("ZDF");
    m_item.SetChannel(33);
    m_item.SetTunerInputValue(CAnalogItem::INPUT_ANTENNA);
    m_item.SetFavoriteID(7);
    m_item.SetServices(&ProgramServices());  // as the tree it belongs to gives them
  }
  // Slot() counts from 1 while m_slots counts from 0, so Slot(1) is the graph SetUp() stored in
  // m_slots[0]. The cast holds as long as that slot keeps an AnalogGraph.
  AnalogGraph& Tuner() { return *static_cast<AnalogGraph*>(m_app.Slot(1)); }
  template <class T>
  T* Control(CAnalogDlg& dialog, UINT id) {
    // Gives null when the control under this id is of another type than T.
    return dynamic_cast<T*>(dialog.Controls().Find(id));
  }
  CAnalogItem m_item;
};

TEST_F(AnalogDlgTest, ShowsTheItemInTheTunersRangeAndClampsWhatIsTyped) {
  CAnalogDlg dialog(ProgramServices(), &m_item);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.windowTitle(), "Analog Channel");
  EXPECT_EQ(Tuner().m_calls.front(), "InitTuner 1") << "the item's input, forced";
  EXPECT_EQ(dialog.Lowest(), 1);
  EXPECT_EQ(dialog.Highest(), 125);
  EXPECT_EQ(Control<QLineEdit>(dialog, IDC_ANALOG_CHANNEL)->text(), "33");
  EXPECT_TRUE(Control<QAbstractButton>(dialog, IDC_ANALOG_ANTENNA)->isChecked());
  EXPECT_FALSE(Control<QAbstractButton>(dialog, IDC_ANALOG_ANTENNA)->isEnabled());
  EXPECT_FALSE(Control<QAbstractButton>(dialog, IDC_ANALOG_CABLE)->isEnabled());
  EXPECT_TRUE(Control<QCheckBox>(dialog, IDC_ANALOG_FAVORITE)->isChecked());
  dialog.show();
  testing_support::SaveScreenshot(dialog, "analog_channel_dialog");

  // 1200 lies above the tuner's 125. The click on Tune must write 125 back into the field, tune
  // 125 and put 125 into the working copy, without tuning 1200 first.
  Control<QLineEdit>(dialog, IDC_ANALOG_CHANNEL)->setText("1200");
  Control<QPushButton>(dialog, IDC_ANALOG_TUNE)->click();
  EXPECT_EQ(Control<QLineEdit>(dialog, IDC_ANALOG_CHANNEL)->text(), "125");
  EXPECT_EQ(Tuner().Tunes(), std::vector<std::string>{"PutChannel 125"});
  EXPECT_EQ(dialog.Working().GetChannel(), 125);
  dialog.hide();
}

TEST_F(AnalogDlgTest, CancelLeavesTheItemAndTunesItsChannelAgain) {
  CAnalogDlg dialog(ProgramServices(), &m_item);
  dialog.OnInitDialog();
  // The spin control is made of two tool buttons. The first found counts up and the second down,
  // so from 33 the three clicks tune 34, 35 and 34.
  const auto down = dialog.Controls().Find(IDC_ANALOG_SPIN)->findChildren<QToolButton*>();
  ASSERT_EQ(down.size(), 2u);
  down[0]->click();  // up
  down[0]->click();
  down[1]->click();  // down
  EXPECT_EQ(Tuner().Tunes(), (std::vector<std::string>{"PutChannel 34", "PutChannel 35", "PutChannel 34"}));
  // The clicks left the tuner on 34 while the item still holds 33, so Cancel has to tune 33 once
  // more.
  dialog.reject();
  EXPECT_EQ(m_item.GetChannel(), 33);
  EXPECT_EQ(Tuner().Tunes().back(), "PutChannel 33") << "picture, tree and info agree again";
}

TEST_F(AnalogDlgTest, OkKeepsTheLastGoodChannelAndTheFavouriteNumber) {
  CAnalogDlg dialog(ProgramServices(), &m_item);
  dialog.OnInitDialog();
  Control<QLineEdit>(dialog, IDC_ANALOG_CHANNEL)->setText("40");
  Control<QPushButton>(dialog, IDC_ANALOG_TUNE)->click();
  // The refusal is set after 40 has been tuned, which makes 40 the last good channel. 41 is typed
  // without a click on Tune, so accept() is the first to deal with it.
  Tuner().m_refused = 41;
  Control<QLineEdit>(dialog, IDC_ANALOG_CHANNEL)->setText("41");
  dialog.accept();
  EXPECT_EQ(m_item.GetChannel(), 40) << "channel 41 could not be tuned";
  EXPECT_EQ(m_item.GetFavoriteID(), 7) << "the box stayed ticked: the number stays";
  EXPECT_EQ(m_item.GetTunerInput(), CAnalogItem::INPUT_ANTENNA);
  EXPECT_EQ(m_item.GetName(), "ZDF");

  // A second dialog on the same item starts with the box ticked, because the item still has number
  // 7. The click unticks it and OK then drops the number.
  CAnalogDlg again(ProgramServices(), &m_item);
  again.OnInitDialog();
  Control<QCheckBox>(again, IDC_ANALOG_FAVORITE)->click();
  again.accept();
  EXPECT_EQ(m_item.GetFavoriteID(), FAVORITE_NONE);
}

TEST_F(AnalogDlgTest, DoesNotOpenWhileThePictureRecordsOrTimeShifts) {
  InstallChannelDialogs();
  int shown = 0;
  // Answers a dialog in place of the user and counts it, so a dialog that opens against the rule
  // shows up in the count.
  m_dialogAnswer = [&](QDialog*) {
    ++shown;
    return int(QDialog::Rejected);
  };
  // Each pass sets one condition alone: recording in the first, time shift in the second. Either
  // must be enough to refuse the dialog and show the message box, hence two boxes.
  for (int state = 0; state < 2; ++state) {
    Tuner().SetRecording(state == 0);
    Tuner().SetTimeShift(state == 1 ? 2 : 0);
    m_item.ItemDlg(nullptr);
  }
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(m_boxes, std::vector<std::string>(2, glbLangMaster.LocalizeString("IDS_MB_RECORDACTIVE")));
  // Opening the dialog would start with InitTuner, so an empty call list shows that the refusal
  // comes before the tuner is touched.
  EXPECT_TRUE(Tuner().m_calls.empty()) << "nothing was tuned";
  // The last pass already turned recording off, so clearing the time shift removes the remaining
  // obstacle and the dialog opens.
  Tuner().SetTimeShift(0);
  m_item.ItemDlg(nullptr);
  EXPECT_EQ(shown, 1);
}

class PlaySearchDlgTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    m_tree.InitTreeCtrl();
    m_tree.NewPlayRootHidden();
    // Empties all four media folders, so that a rescan sees just the folder a test sets
    // afterwards.
    glbSettings->Video = glbSettings->Audio = glbSettings->Picture = glbSettings->Playlist = "";
  }
  CChannelTree m_tree{ProgramServices()};
  TestFolder m_files{"rescan"};
};

TEST_F(PlaySearchDlgTest, RescansThePlayRootAndStaysUpThreeSecondsFromItsStart) {
  std::ofstream(m_files.File("new.ts")) << "x";
  glbSettings->Video = m_files.Path().string();
  glbSettings->FavoriteNodeVideo = 1;
  // An old node the rescan drops.
  m_tree.InsertHidden(m_tree.GetNodeHidden(ITEM_PLAY),
                      std::make_shared<CPlayItem>(BMP_PLAY_FILE, "gone", "/nowhere/gone.ts", TRUE, TRUE));
  // The dialog lives on the heap and is watched through a QPointer, because the last check accepts
  // a deleted dialog as well as a hidden one.
  auto* dialog = new CPlaySearchDlg(ProgramServices(), nullptr, &m_tree);
  QPointer<CPlaySearchDlg> alive(dialog);
  EXPECT_EQ(dialog->windowTitle(), "Media files");
  dialog->show();
  // Called directly, so that the scan does not have to wait for a timer to fire.
  dialog->OnStartTimer();
  testing_support::SaveScreenshot(*dialog, "media_rescan_dialog");
  EXPECT_EQ(m_tree.FindHiddenNodeByKey("/nowhere/gone.ts"), nullptr);
  ASSERT_NE(m_tree.FindHiddenNodeByKey(m_files.File("new.ts")), nullptr);
  CTreeNode* video = m_tree.FindTreeNodeByName(m_tree.GetNodeHidden(ITEM_PLAY),
                                               glbLangMaster.LocalizeString("IDS_MY_VIDEO"));
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->item->IsFavorite());
  EXPECT_EQ(m_frame.m_sentCommands, std::vector<uint64_t>{CPlaySearchDlg::kCmdUpdateTreeView});
  EXPECT_TRUE(dialog->CloseTimer().isActive());
  EXPECT_TRUE(dialog->Animation().Movie() && dialog->Animation().Movie()->state() == QMovie::Running);

  // A scan of 500 ms leaves 2500 ms; one longer than the minimum closes at once.
  dialog->FinishScan(500);
  EXPECT_EQ(dialog->CloseTimer().interval(), 2500);
  // 3500 ms is past the 3000 ms minimum. The remainder would be -500, and the interval has to stop
  // at 0.
  dialog->FinishScan(3500);
  EXPECT_EQ(dialog->CloseTimer().interval(), 0);
  // Runs the event loop while it waits, which the 0 ms timer needs in order to fire and close the
  // dialog.
  QTRY_VERIFY_WITH_TIMEOUT(alive.isNull() || !alive->isVisible(), 1000);
}

}  // namespace
}  // namespace channels_test
