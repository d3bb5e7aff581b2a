// The channel parameter dialog: the service's values by network type, the audio tracks and
// modes, Tune, Set and OK on the working record and the graph, the item's record and key after
// OK, the refusal while the picture records, and the modeless form that the tree refills and
// that reaches no graph.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "channels/AnalogItem.h"
#include "channels/ChannelDialogs.h"
#include "channels/ItemDialogs.h"
#include "channels/ParameterDlg.h"
#include "platform/devices/Devices.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/NullSeams.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"
#include "tests/channels/DialogTestSupport.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"

namespace channels_test {
namespace {

// Gives null when the control is of another class, which Text relies on to try one class after the
// other.
template <class T>
T* Control(const CParameterDlg& dialog, UINT id) {
  return dynamic_cast<T*>(dialog.Controls().Find(id));
}

// Returns "?" when the control is neither an edit nor a combo box, so a wrong id cannot pass for
// an empty field.
QString Text(const CParameterDlg& dialog, UINT id) {
  if (auto* edit = Control<QLineEdit>(dialog, id)) return edit->text();
  if (auto* combo = Control<QComboBox>(dialog, id)) return combo->currentText();
  return "?";
}

// The dialog works on its own copy of the record, so the tests look in three places: the controls,
// dialog.Record() and the item's record.
class ParameterDlgTest : public DialogTest {
 protected:
  // The LNB sits at the orbital position of the service below, which is how the dialog finds it.
  // Its three frequencies, in kHz, are the ones the DVB-S cases expect to see.
  void SetUp() override {
    DialogTest::SetUp();
    auto lnb = std::make_unique<CLnb>();
    lnb->OrbitalPos = 192;
    lnb->LowOscillator = 9750000;
    lnb->HighOscillator = 10600000;
    lnb->LNBSwitch = 11700000;
    glbSettings->SetLnbAt("LNB1_192", std::move(lnb));
  }
  void TearDown() override {
    // A modeless dialog is still registered when a test stops early. It is deleted before the base
    // class takes down the services it uses.
    if (IParameterDlg* open = glbSettings->ProgramServices().m_pParamDlg.load())
      delete dynamic_cast<CParameterDlg*>(open);
    DialogTest::TearDown();
  }
  // A DVB-S service on 19.2E with two audio tracks and one AC-3 track.
  static std::shared_ptr<CDigitalItem> Service(int favoriteId = FAVORITE_NONE) {
    ServiceSpec spec;
    spec.name = "Das Erste";
    spec.serviceId = 28106;
    spec.favoriteId = favoriteId;
    auto item = MakeService(spec);
    CBdaProgItem& record = item->GetRecord();
    record.m_DVBParam.lModulation = 20;
    record.m_DVBParam.lSpectralInversion = 1;
    record.m_DVBParam.lOrbitalPos = 192;
    record.m_DVBParam.lNetworkID = 1;
    // These read 258 and 259 in the dialog, which shows PIDs in decimal.
    for (WORD pid : {0x102, 0x103}) {
      record.m_pAudioTracks.push_back(std::make_unique<CTypeAudio>());
      record.m_pAudioTracks.back()->m_wPID = pid;
    }
    record.m_pAC3Tracks.push_back(std::make_unique<CTypeAC3>());
    record.m_pAC3Tracks.back()->m_wPID = 0x106;
    // The PID of the second track, so the audio list must open on index 1 and not simply on its
    // first entry.
    record.m_wAudioPID = 0x103;
    record.m_wAC3PID = 0x106;
    record.m_wTeletextPID = 0x104;
    return item;
  }
  // Sets the text without calling a handler; the dialog reads its fields when Tune, Set or OK is
  // run.
  static void Type(CParameterDlg& dialog, UINT id, const char* text) {
    Control<QLineEdit>(dialog, id)->setText(text);
  }
};

// A record's raw values by network type and the texts the dialog must show for them.
struct NetworkCase {
  const char* name;
  DWORD network;
  LONG modulation, symbolRate, polarisation;
  const char* shownModulation;
  const char* shownSymbolRate;
  const char* shownBandwidth;  // empty: the bandwidth is hidden
  bool dvbs;
};

class ParameterDlgNetworks : public ParameterDlgTest,
                             public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(ParameterDlgNetworks, ShowsTheValuesOfTheNetworkType) {
  const NetworkCase& c = GetParam();
  // The dialog goes by the graph's network type to choose its fields, so the graph and the record
  // are given the same one.
  Graph().m_network = int(c.network);
  auto item = Service();
  DVBParam& block = item->GetRecord().m_DVBParam;
  item->GetRecord().SetNetworkType(c.network);
  block.lModulation = c.modulation;
  block.lSymbolRate = c.symbolRate;
  block.lPolarisation = c.polarisation;
  CParameterDlg dialog(ProgramServices(), item.get(), nullptr);
  dialog.OnInitDialog();
  EXPECT_EQ(Text(dialog, IDC_PARAM_NAME), "Das Erste");
  EXPECT_EQ(Text(dialog, IDC_PARAM_SERVICE_ID), "28106");
  EXPECT_EQ(Text(dialog, IDC_PARAM_FREQUENCY), "11836000");
  EXPECT_EQ(Text(dialog, IDC_PARAM_MODULATION), c.shownModulation);
  EXPECT_EQ(Text(dialog, IDC_PARAM_INVERSION), "AUTOMATIC");
  EXPECT_EQ(Text(dialog, IDC_PARAM_SYMBOLRATE), c.shownSymbolRate);
  // The dialog is never shown here, so isVisible would be false for every control; isVisibleTo
  // tells whether the control itself is hidden within the dialog.
  EXPECT_EQ(Control<QWidget>(dialog, IDC_PARAM_BANDWIDTH)->isVisibleTo(&dialog),
            *c.shownBandwidth != 0);
  if (*c.shownBandwidth) {
    EXPECT_EQ(Text(dialog, IDC_PARAM_BANDWIDTH), c.shownBandwidth);
  }
  EXPECT_EQ(Control<QWidget>(dialog, IDC_PARAM_LOF_LOW)->isVisibleTo(&dialog), c.dvbs);
  if (c.dvbs) {
    EXPECT_EQ(Text(dialog, IDC_PARAM_POLARISATION), "LINEAR H");
    EXPECT_EQ(Text(dialog, IDC_PARAM_ORBITAL), "192");
    EXPECT_EQ(Text(dialog, IDC_PARAM_LOF_LOW), "9750000");
    EXPECT_EQ(Text(dialog, IDC_PARAM_LOF_HIGH), "10600000");
    EXPECT_EQ(Text(dialog, IDC_PARAM_LNB_SWITCH), "11700000");
  }
  EXPECT_FALSE(Control<QWidget>(dialog, IDC_PARAM_FREQUENCY)->isEnabled());
  EXPECT_FALSE(Control<QWidget>(dialog, IDC_PARAM_INVERSION)->isEnabled());
}

// The bandwidth has no field of its own: DVB-C keeps it in the polarisation and DVB-T in the
// symbol rate. So 3 gives 8MHz in both, from different fields, and the DVB-T row shows 0 as its
// symbol rate. In the last row polarisation 4 is AUTO, and modulation -1 is NOT SET.
INSTANTIATE_TEST_SUITE_P(
    , ParameterDlgNetworks,
    ::testing::Values(NetworkCase{"DvbS", 1, 20, 27500, 1, "DVB-S", "27500", "", true},
                      NetworkCase{"DvbS2", 1, 23, 22000, 1, "DVB-S2", "22000", "", true},
                      NetworkCase{"DvbC", 2, 11, 6900, 3, "256QAM", "6900", "8MHz", false},
                      NetworkCase{"DvbT", 3, 3, 3, 0, "64QAM", "0", "8MHz", false},
                      NetworkCase{"NotSet", 2, -1, 6900, 4, "NOT SET", "6900", "AUTO", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every list begins with NOT SET for -1, so value v stands at index v + 1. With 6 bandwidth
// entries the highest value is 4, at index 5.
TEST_F(ParameterDlgTest, EveryListEntryHasItsText) {
  struct List {
    TuningList list;
    int count;
    const char* last;
  };
  for (const List& l : {List{TuningList::Modulation, 28, "ANALOG FREQUENCY"},
                        List{TuningList::Inversion, 5, "INVERTED"},
                        List{TuningList::Polarisation, 6, "CIRCULAR R"},
                        List{TuningList::Bandwidth, 6, "AUTO"}}) {
    QComboBox combo;
    FillTuningList(&combo, l.list);
    ASSERT_EQ(combo.count(), l.count);
    EXPECT_EQ(combo.itemText(0), "NOT SET");
    EXPECT_EQ(combo.itemText(l.count - 1), l.last);
    // A value past the end must not pick a wrong entry; it reads back as -1.
    SelectTuningValue(&combo, l.count);  // beyond the list
    EXPECT_EQ(SelectedTuningValue(&combo), -1);
    SelectTuningValue(&combo, l.count - 2);
    EXPECT_EQ(SelectedTuningValue(&combo), l.count - 2);
  }
}

// Both faults are traced and neither stops the dialog. Without an LNB the oscillator fields stay
// empty; with an unknown network type the tuning fields do, while the PIDs are filled in
// regardless.
TEST_F(ParameterDlgTest, AMissingLnbAndAnUnknownNetworkAreTraced) {
  auto item = Service();
  // The settings hold an LNB for 192 alone, so 130 finds none.
  item->GetRecord().m_DVBParam.lOrbitalPos = 130;
  testing_support::TraceCapture trace;
  CParameterDlg dialog(ProgramServices(), item.get(), nullptr);
  dialog.OnInitDialog();
  EXPECT_TRUE(trace.Contains("CParameterDlg::UpdateDVBParam: GetParamLNB() failed!"));
  EXPECT_TRUE(trace.Contains("CParameterDlg::InitControlsDVBS() pLNB = NULL"));
  EXPECT_EQ(Text(dialog, IDC_PARAM_LOF_LOW), "");
  Graph().m_network = 7;
  CParameterDlg other(ProgramServices(), item.get(), nullptr);
  other.OnInitDialog();
  EXPECT_TRUE(trace.Contains("CParameterDlg::UpdateDVBParam: Unknown Network Type!"));
  EXPECT_EQ(Text(other, IDC_PARAM_FREQUENCY), "");
  EXPECT_EQ(Text(other, IDC_PARAM_AUDIO_PID), "259") << "the PIDs are shown all the same";
}

// The graph's audio format decides the mode the dialog opens in, and the mode decides which of the
// two PID fields can be edited. Both track lists are filled in either mode.
TEST_F(ParameterDlgTest, TracksAndTheAudioModeFollowTheGraph) {
  for (int format : {AUDIO_FORMAT_UNKNOWN, AUDIO_FORMAT_AC3_RENDERED}) {
    SCOPED_TRACE(format);
    Graph().SetAudioFormat(format);
    auto item = Service();
    CParameterDlg dialog(ProgramServices(), item.get(), nullptr);
    dialog.OnInitDialog();
    auto* audio = Control<QComboBox>(dialog, IDC_PARAM_AUDIO_LIST);
    ASSERT_EQ(audio->count(), 2);
    EXPECT_EQ(audio->itemText(1), "Audio 2");
    // The record's audio PID 0x103 is that of the second track. The AC-3 list counts for itself,
    // so its single track is Audio 1 again.
    EXPECT_EQ(audio->currentIndex(), 1);
    EXPECT_EQ(Control<QComboBox>(dialog, IDC_PARAM_AC3_LIST)->currentText(), "Audio 1");
    const bool ac3 = format == AUDIO_FORMAT_AC3_RENDERED;
    EXPECT_EQ(dialog.AC3Mode(), ac3 ? 1 : 0);
    EXPECT_EQ(Control<QRadioButton>(dialog, IDC_PARAM_AC3_MODE)->isChecked(), ac3);
    EXPECT_EQ(Control<QWidget>(dialog, IDC_PARAM_AC3_PID)->isEnabled(), ac3);
    EXPECT_EQ(Control<QWidget>(dialog, IDC_PARAM_AUDIO_PID)->isEnabled(), !ac3);
  }
}

TEST_F(ParameterDlgTest, AChosenTrackBecomesTheRecordsPid) {
  auto item = Service();
  item->GetRecord().m_wAudioPID = 0x1FF;  // matches no track
  CParameterDlg dialog(ProgramServices(), item.get(), nullptr);
  dialog.OnInitDialog();
  // No track is selected for an unknown PID, instead of a first one that is not playing.
  EXPECT_EQ(Control<QComboBox>(dialog, IDC_PARAM_AUDIO_LIST)->currentIndex(), -1);
  // Choosing a track writes its PID into the field and the working record together: index 0 is
  // 0x102, shown as 258.
  dialog.OnAudioChosen(0);
  EXPECT_EQ(Text(dialog, IDC_PARAM_AUDIO_PID), "258");
  EXPECT_EQ(dialog.Record().m_wAudioPID, 0x102);
  dialog.OnAC3Chosen(0);
  EXPECT_EQ(Text(dialog, IDC_PARAM_AC3_PID), "262");
}

// The AC-3 mode and PID before the buttons are used, and the flag each button must send to the
// graph.
struct SetCase {
  const char* name;
  bool ac3Mode;
  const char* ac3Pid;
  LONG dolbyBySet, dolbyByOk;
};

class ParameterDlgSet : public ParameterDlgTest, public ::testing::WithParamInterface<SetCase> {};

// Set and OK work the flag out differently. Set wants the AC-3 mode and a PID other than 0; for OK
// the mode is enough. The two part ways when the mode is on and the PID is 0: Set sends 0 and OK
// sends 1.
TEST_P(ParameterDlgSet, TheAc3FlagOfSetAndOk) {
  const SetCase& c = GetParam();
  auto item = Service();
  CParameterDlg dialog(ProgramServices(), item.get(), nullptr);
  dialog.OnInitDialog();
  // Called before the PID is typed, so the text under test is what the field holds when Set reads
  // it.
  if (c.ac3Mode) dialog.OnAC3Mode();
  Type(dialog, IDC_PARAM_AC3_PID, c.ac3Pid);
  dialog.OnSet();
  ASSERT_EQ(Graph().m_pids.size(), 1u);
  EXPECT_EQ(Graph().m_pids[0].dolby, c.dolbyBySet);
  dialog.accept();
  // OK sends its PIDs after those of Set, so its flag is in the last record.
  EXPECT_EQ(Graph().m_pids.back().dolby, c.dolbyByOk);
}

INSTANTIATE_TEST_SUITE_P(, ParameterDlgSet,
                         ::testing::Values(SetCase{"Ac3ModeWithoutPid", true, "0", 0, 1},
                                           SetCase{"Ac3ModeWithPid", true, "262", 1, 1},
                                           SetCase{"AudioModeWithPid", false, "262", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// OK reads the fields into the working record, tunes the graph with it and writes it to the item.
// The key must survive, or whatever refers to the item by key would lose it.
TEST_F(ParameterDlgTest, OkAppliesTheEditsAndKeepsTheKey) {
  auto item = Service(7);  // favourite number 4
  const std::string key = item->GetKey();
  CParameterDlg dialog(ProgramServices(), item.get(), nullptr);
  dialog.OnInitDialog();
  // Index 24 is value 23, because NOT SET takes index 0; likewise index 3 of the polarisation is
  // value 2.
  Control<QComboBox>(dialog, IDC_PARAM_MODULATION)->setCurrentIndex(24);  // DVB-S2
  Control<QComboBox>(dialog, IDC_PARAM_POLARISATION)->setCurrentIndex(3);  // LINEAR V
  Type(dialog, IDC_PARAM_VIDEO_PID, "300");
  Type(dialog, IDC_PARAM_TELETEXT_PID, "no pid");
  // A PID has 13 bits, so 8191 is the largest and 9000 is none.
  Type(dialog, IDC_PARAM_H264_PID, "9000");
  Control<QCheckBox>(dialog, IDC_PARAM_CA)->click();
  dialog.accept();
  const CBdaProgItem& record = item->GetRecord();
  EXPECT_EQ(record.m_DVBParam.lModulation, 23);
  EXPECT_EQ(record.m_DVBParam.lPolarisation, 2);
  EXPECT_EQ(record.m_DVBParam.lFrequency, 11836000);
  EXPECT_EQ(record.m_DVBParam.lSymbolRate, 27500);
  EXPECT_EQ(record.m_wVideoPID, 300);
  EXPECT_EQ(record.m_wTeletextPID, 0) << "a field that cannot be read gives 0";
  EXPECT_EQ(record.m_wH264PID, 0) << "a number that is no PID gives 0";
  EXPECT_EQ(record.m_dwScrambled, 1u);
  EXPECT_EQ(item->GetKey(), key);
  EXPECT_EQ(item->GetFavoriteID(), 7) << "an unchanged favourite keeps its number";
  ASSERT_FALSE(Graph().m_blocks.empty());
  EXPECT_EQ(Graph().m_blocks.back().lModulation, 23);
  // The tuning block takes its original network ID from the record's network ID, which Service
  // sets to 1.
  EXPECT_EQ(Graph().m_blocks.back().lONID, 1);
  EXPECT_EQ(Graph().m_blocks.back().lTSID, 1000 + 28106);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The record's delivery details belong to its transponder: a tuning of other values goes
// without them, one of the same values keeps them.
TEST_F(ParameterDlgTest, ATransponderEditedInGetsNoneOfTheRecordsDeliveryDetails) {
  platform::DeliveryDetails s2;
  s2.secondGeneration = true;
  s2.innerFec = platform::CodeRate::R5_6;
  for (bool edit : {false, true}) {
    SCOPED_TRACE(edit);
    auto item = Service();
    item->GetRecord().m_DVBParam.lModulation = 23;
    // Stored in the tuning block itself, after the modulation has been set to DVB-S2 to match
    // them.
    SetDeliveryDetails(item->GetRecord().m_DVBParam, s2);
    CParameterDlg dialog(ProgramServices(), item.get(), nullptr);
    dialog.OnInitDialog();
    if (edit) Control<QComboBox>(dialog, IDC_PARAM_POLARISATION)->setCurrentIndex(3);  // V
    dialog.OnTune();
    ASSERT_FALSE(Graph().m_blocks.empty());
    EXPECT_EQ(DeliveryDetailsOf(Graph().m_blocks.back()),
              edit ? platform::DeliveryDetails{} : s2);
  }
}

// A click turns the state round: a service without a favourite becomes a plain one, and the
// numbered favourite 9 loses its number.
TEST_F(ParameterDlgTest, TheFavouriteCheckBoxSetsTheState) {
  for (int start : {int(FAVORITE_NONE), 9}) {
    SCOPED_TRACE(start);
    auto item = Service(start);
    CParameterDlg dialog(ProgramServices(), item.get(), nullptr);
    dialog.OnInitDialog();
    EXPECT_EQ(Control<QCheckBox>(dialog, IDC_PARAM_FAVORITE)->isChecked(), start != FAVORITE_NONE);
    Control<QCheckBox>(dialog, IDC_PARAM_FAVORITE)->click();
    dialog.accept();
    EXPECT_EQ(item->GetFavoriteID(), start == FAVORITE_NONE ? FAVORITE_PLAIN : FAVORITE_NONE);
  }
}

// Set goes as far as the dialog's working record and the graph; the item's own record changes with
// OK alone.
TEST_F(ParameterDlgTest, SetAndCancelLeaveTheItemsRecord) {
  auto item = Service();
  CParameterDlg dialog(ProgramServices(), item.get(), nullptr);
  dialog.OnInitDialog();
  Type(dialog, IDC_PARAM_VIDEO_PID, "300");
  Type(dialog, IDC_PARAM_SERVICE_ID, "70000");  // no service id: the record keeps its own
  // The two fields are judged one by one: 300 is taken over, while 70000 does not fit into the 16
  // bits of a service ID, and the old 28106 stays.
  dialog.OnSet();
  EXPECT_EQ(dialog.Record().m_wVideoPID, 300);
  EXPECT_EQ(dialog.Record().m_wServiceID, 28106);
  ASSERT_EQ(Graph().m_pids.size(), 1u);
  EXPECT_EQ(Graph().m_pids[0].video, 300);
  dialog.reject();
  // Still 0x101, the PID the service was made with, although Set has already sent 300 to the
  // graph.
  EXPECT_EQ(item->GetRecord().m_wVideoPID, 0x101);
  EXPECT_FALSE(dialog.IsTimerActive());
}

// With no graph to give a network type, OK must still not write empty or zero values over the
// record.
TEST_F(ParameterDlgTest, WithoutAGraphOkWritesTheShownValuesBack) {
  m_app.m_slots[0].reset();
  m_app.m_buildFails = true;
  auto item = Service();
  CParameterDlg dialog(ProgramServices(), item.get(), nullptr);
  dialog.OnInitDialog();
  dialog.accept();
  const CBdaProgItem& record = item->GetRecord();
  EXPECT_EQ(record.m_DVBParam.lFrequency, 11836000);
  EXPECT_EQ(record.m_DVBParam.lModulation, 20);
  EXPECT_EQ(record.m_wAudioPID, 0x103);
  EXPECT_EQ(record.m_wVideoPID, 0x101);
}

// The graph is requested just before the dialog opens. The second call meets a recording, so it
// shows the message and neither opens the dialog nor requests the graph again.
TEST_F(ParameterDlgTest, TheItemOpensItModallyExceptWhileThePictureRecords) {
  // Registers the function through which an item opens this dialog. It is global, so the test
  // clears it at the end.
  InstallChannelDialogs();
  auto item = Service();
  int shown = 0;
  m_dialogAnswer = [&](QDialog* dialog) {
    ++shown;
    EXPECT_NE(dynamic_cast<CParameterDlg*>(dialog), nullptr);
    return int(QDialog::Rejected);
  };
  item->SetServices(&ProgramServices());  // as the tree it belongs to gives them
  item->ItemDlg(nullptr);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(m_app.m_updates, std::vector<int>{GRAPH_DIGITAL});
  Graph().SetRecording(TRUE);
  item->ItemDlg(nullptr);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(m_app.m_updates.size(), 1u);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], glbLangMaster.LocalizeString("IDS_MB_RECORDACTIVE"));
  GetItemDialogs().parameterDlg = nullptr;
}

// A tree whose selected item the test sets.
class SelectionTree : public CNullTreeView {
 public:
  ITreeItem* GetCurrSelTreeItem() override { return m_selected; }
  // Not owned; the test keeps the item alive.
  ITreeItem* m_selected = nullptr;
};

// The modeless form follows the selection and shows the signal, but Tune, Set and OK change
// neither the graph nor the item.
TEST_F(ParameterDlgTest, TheModelessDialogShowsTheSelectionAndReachesNoGraph) {
  SelectionTree tree;
  glbSettings->ProgramServices().m_pTreeView = &tree;
  auto first = Service();
  tree.m_selected = first.get();
  // The dialog registers itself in m_pParamDlg, which is how a second call finds it and the tree
  // reaches it to show another item.
  ShowParameterDlg(ProgramServices(), nullptr);
  auto* dialog = dynamic_cast<CParameterDlg*>(glbSettings->ProgramServices().m_pParamDlg.load());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(m_app.m_updates.empty()) << "the current graph stays as it is";
  EXPECT_EQ(Text(*dialog, IDC_PARAM_NAME), "Das Erste");
  // Opened again: the same dialog.
  ShowParameterDlg(ProgramServices(), nullptr);
  EXPECT_EQ(glbSettings->ProgramServices().m_pParamDlg.load(), dialog);

  ServiceSpec spec;
  spec.name = "ZDF";
  spec.serviceId = 28006;
  auto second = MakeService(spec);
  EXPECT_TRUE(ShowItemInParameterDlg(ProgramServices(), second.get()));
  EXPECT_EQ(Text(*dialog, IDC_PARAM_SERVICE_ID), "28006");
  // A folder and an analogue item have no digital parameters to show: both are refused, and the
  // dialog keeps the values of ZDF.
  auto folder = MakeService({"Provider", BMP_FOLDER});
  EXPECT_FALSE(ShowItemInParameterDlg(ProgramServices(), folder.get()));
  CAnalogItem analog;
  EXPECT_FALSE(ShowItemInParameterDlg(ProgramServices(), &analog));
  EXPECT_EQ(Text(*dialog, IDC_PARAM_NAME), "ZDF");

  Graph().m_strength = 64;
  Graph().m_quality = 32;
  Graph().m_locked = TRUE;
  // Reading the signal is still allowed in this form, so the bars follow the graph as in the modal
  // one.
  dialog->OnTimer();
  EXPECT_EQ(Control<QProgressBar>(*dialog, IDC_PARAM_STRENGTH)->value(), 64);
  EXPECT_EQ(Control<QProgressBar>(*dialog, IDC_PARAM_QUALITY)->value(), 32);
  EXPECT_EQ(Control<QProgressBar>(*dialog, IDC_PARAM_LOCK)->value(), 1);

  // An edit is made first, so that Tune and Set would have something to pass on.
  Type(*dialog, IDC_PARAM_VIDEO_PID, "300");
  dialog->OnTune();
  dialog->OnSet();
  EXPECT_TRUE(Graph().m_blocks.empty());
  EXPECT_TRUE(Graph().m_pids.empty());
  EXPECT_EQ(second->GetRecord().m_wVideoPID, 0x101);

  // QPointer turns null when the dialog is destroyed, so it can be asked safely after the raw
  // pointer is no longer valid.
  QPointer<CParameterDlg> watch(dialog);
  dialog->accept();
  // Closing deletes the dialog through a posted event. No event loop runs here, so that event is
  // delivered by hand; until then the dialog would still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(glbSettings->ProgramServices().m_pParamDlg.load(), nullptr);
  EXPECT_TRUE(Graph().m_pids.empty());
  EXPECT_EQ(second->GetRecord().m_wVideoPID, 0x101);
}

// The tick fills the bars from the graph before the dialog is shown and saved.
TEST_F(ParameterDlgTest, Screenshot) {
  Graph().m_strength = 70;
  Graph().m_quality = 45;
  Graph().m_locked = TRUE;
  auto item = Service(FAVORITE_PLAIN);
  CParameterDlg dialog(ProgramServices(), item.get(), nullptr);
  dialog.OnInitDialog();
  dialog.OnTimer();
  dialog.show();
  testing_support::SaveScreenshot(dialog, "parameter-dialog");
}

}  // namespace
}  // namespace channels_test
