// The DiSEqC settings page: its rows from the LNB map and back, the satellite lists, the
// questions and refusals of its OK step, the sending option and the LNB test dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <memory>
#include <string>

#include "settings/Lnb.h"
#include "settings/pages/CfgDiseqcDlg.h"
#include "tests/common/TraceCapture.h"
#include "tests/settings/CfgTestSupport.h"

namespace cfg_test {
namespace {

constexpr WORD kSirius = 50, kHotBird = 130, kAstra = 192, kHispasat = 3300;

// What the LNB test dialog stand-in saw and how it answers.
struct TestDlgScript {
  bool accept = true;
  int runs = 0;
  WORD seenPosition = 0;
  std::string seenName;
};
// Global because the page receives the dialog from the factory as a unique_ptr, so a test has no
// handle on the instance to ask it anything.
TestDlgScript g_script;

class FakeLnbTestDlg : public ILnbTestDlg {
 public:
  CLnb& Lnb() override { return m_lnb; }
  void SetName(const std::string& name) override { m_name = name; }
  // Takes its notes from m_lnb and m_name, so the page must have filled both before this call. The
  // dummy entry is replaced before the answer is looked at, which means a rejected run leaves it
  // in the map as well.
  int DoModal() override {
    ++g_script.runs;
    g_script.seenPosition = m_lnb.OrbitalPos;
    g_script.seenName = m_name;
    // As the real dialog does: the record under test tunes through the map's dummy entry.
    auto dummy = std::make_unique<CLnb>();
    dummy->Copy(m_lnb);
    dummy->OrbitalPos = 0;
    glbSettings->SetLnbAt(CLnb::DUMMY_KEY, std::move(dummy));
    if (!g_script.accept) return QDialog::Rejected;
    // Differs from the 9750000 a fresh record holds, so a test can tell whether the edited record
    // found its way back to the row.
    m_lnb.LowOscillator = 5150000;
    return QDialog::Accepted;
  }

 private:
  CLnb m_lnb;
  std::string m_name;
};

std::unique_ptr<ILnbTestDlg> MakeFakeTestDlg(CProgramServices&, QWidget*) {
  return std::make_unique<FakeLnbTestDlg>();
}

class CfgDiseqcPageTest : public CfgTest {
 protected:
  void SetUp() override {
    CfgTest::SetUp();
    // The script outlives a single test, so the run count and the seen values are cleared here.
    g_script = {};
    // The factory is static state of the page class. It has to be set before a test button is
    // clicked, and TearDown clears it again so that it does not reach other tests.
    CCfgDiseqcDlg::SetLnbTestDlgFactory(&MakeFakeTestDlg);
    glbSettings->m_nNetworkType = 1;
    auto dummy = std::make_unique<CLnb>();
    dummy->OrbitalPos = 0;
    // This entry is the "LNB0_0000" in the expected key lists below. It belongs to no row, and
    // storing the rows must leave it in the map.
    glbSettings->SetLnbAt(CLnb::DUMMY_KEY, std::move(dummy));
    PutSatellite("0192.ini", kAstra, "Astra");
    PutSatellite("0130.ini", kHotBird, "Hot Bird");
    PutSatellite("0050.ini", kSirius, "Sirius");
    PutSatellite("3300.ini", kHispasat, "Hispasat");
  }
  void TearDown() override {
    CCfgDiseqcDlg::SetLnbTestDlgFactory(nullptr);
    CfgTest::TearDown();
  }

  // Key 1 of the section holds the position and key 2 the name. Each call also sets m_satFolder,
  // which MakePage hands to the page, so a test that wants other lists assigns m_satFolder after
  // SetUp.
  void PutSatellite(const std::string& file, int position, const std::string& name) {
    m_satFolder = PutFile("sat", file,
                          "[SATTYPE]\n1=" + std::to_string(position) + "\n2=" + name + "\n");
  }

  // The caller builds the key as row number from 1, underscore, position, for example "LNB2_130"
  // for Hot Bird in row 2. The type selects the switch mode the page opens with. HighOscillator
  // gets a recognisable value so that a test can follow the record through a load and a store.
  static void AddLnb(const std::string& key, WORD position, int type) {
    auto lnb = std::make_unique<CLnb>();
    lnb->OrbitalPos = position;
    lnb->DiseqcType = type;
    lnb->HighOscillator = 10750000;
    glbSettings->SetLnbAt(key, std::move(lnb));
  }

  std::unique_ptr<CCfgDiseqcDlg> MakePage() {
    return std::make_unique<CCfgDiseqcDlg>(glbSettings->ProgramServices(), nullptr, m_satFolder);
  }

  template <typename T>
  static T* Control(const CCfgDiseqcDlg& page, UINT id) {
    return PageControl<T>(page, id);
  }
  // Rows count from 0 here, while the control names and map keys count from 1. The ids are listed
  // one by one, so they need not be consecutive.
  static QComboBox* Satellites(const CCfgDiseqcDlg& page, int row) {
    static constexpr UINT kIds[] = {IDC_DISEQC_LNB1_SAT, IDC_DISEQC_LNB2_SAT,
                                    IDC_DISEQC_LNB3_SAT, IDC_DISEQC_LNB4_SAT};
    return Control<QComboBox>(page, kIds[row]);
  }
  // Adds the row to the first id, so the four check box ids must stay consecutive in the resource
  // header.
  static QAbstractButton* Use(const CCfgDiseqcDlg& page, int row) {
    return Control<QAbstractButton>(page, IDC_DISEQC_LNB1_USE + row);
  }
  // Checks the row (when it is not) and chooses the satellite.
  static void UseRow(const CCfgDiseqcDlg& page, int row, WORD position) {
    // A click toggles, so a row that is already checked, perhaps loaded from the map, must not be
    // clicked again.
    if (!Use(page, row)->isChecked()) Use(page, row)->click();
    QComboBox* list = Satellites(page, row);
    // findData gives -1 for a satellite that is not in the list, and index -1 clears the
    // selection. UsedRowWithoutSatelliteIsRefused depends on this.
    list->setCurrentIndex(list->findData(position));
  }
  static void ChooseMode(const CCfgDiseqcDlg& page, int mode) {
    static constexpr UINT kIds[] = {IDC_DISEQC_MODE_NONE, IDC_DISEQC_MODE_SIMPLE,
                                    IDC_DISEQC_MODE_DISEQC};
    Control<QAbstractButton>(page, kIds[mode])->click();
  }
  // The record still belongs to the map. Look it up again after anything that stores or clears the
  // map, since the old pointer may no longer be valid.
  static const CLnb* Stored(const std::string& key) {
    const auto& map = glbSettings->GetLnbMap();
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.get();
  }
  // Returns the keys in the map's own order, which the expected lists follow, with the dummy entry
  // first.
  static std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (const auto& [key, lnb] : glbSettings->GetLnbMap()) keys.push_back(key);
    return keys;
  }

  std::string m_satFolder;
};

TEST_F(CfgDiseqcPageTest, LoadsTheLnbMapIntoItsRowsAndStoresThemBackOnOk) {
  AddLnb("LNB1_192", kAstra, 2);
  AddLnb("LNB2_130", kHotBird, 2);
  glbSettings->DiseqcMode = 1;
  glbSettings->DiseqcRepeat = 2;
  glbSettings->UseSharedAntenna = 1;
  auto page = MakePage();

  EXPECT_TRUE(Control<QAbstractButton>(*page, IDC_DISEQC_MODE_DISEQC)->isChecked());
  EXPECT_TRUE(Control<QAbstractButton>(*page, IDC_DISEQC_DISEQC12)->isChecked());
  EXPECT_TRUE(Control<QAbstractButton>(*page, IDC_DISEQC_SHARED_ANTENNA)->isChecked());
  QComboBox* repeat = Control<QComboBox>(*page, IDC_DISEQC_REPEAT);
  EXPECT_TRUE(repeat->isEnabled());
  EXPECT_EQ(repeat->currentText().toStdString(), Text("IDS_SO_REPEAT2"));
  EXPECT_EQ(page->m_nInitialMode, 1);
  EXPECT_EQ(page->m_nInitialRepeat, 2);
  const struct {
    bool used;
    std::string shown;
  } rows[] = {{true, "(  19.2° E) Astra"}, {true, "(  13.0° E) Hot Bird"}, {false, "        "},
              {false, "        "}};
  // Rows 3 and 4 have no record: their lists stay visible but are disabled and show a blank entry.
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(Use(*page, r)->isChecked(), rows[r].used) << r;
    EXPECT_EQ(Satellites(*page, r)->currentText().toStdString(), rows[r].shown) << r;
    EXPECT_EQ(Satellites(*page, r)->isEnabled(), rows[r].used) << r;
    EXPECT_FALSE(Satellites(*page, r)->isHidden()) << r;
  }
  // DiSEqC mode labels the rows by switch input, so the tone burst label has to be hidden.
  EXPECT_FALSE(Control<QLabel>(*page, IDC_DISEQC_LNB1_INPUT)->isHidden());
  EXPECT_TRUE(Control<QLabel>(*page, IDC_DISEQC_TONEBURST_A)->isHidden());

  // Changed behind the page's back after it has read 1. Finding 1 again at the end proves that
  // ApplyLnbs wrote the check box and did not merely leave the setting alone.
  glbSettings->UseSharedAntenna = 0;
  ASSERT_TRUE(page->ApplyLnbs());
  EXPECT_TRUE(m_messages.empty());
  EXPECT_EQ(Keys(), (std::vector<std::string>{"LNB0_0000", "LNB1_192", "LNB2_130"}));
  const CLnb* first = Stored("LNB1_192");
  ASSERT_NE(first, nullptr);
  // The switch position counts from 0, so row 1 gets 0 and row 2 gets 1.
  EXPECT_EQ(first->TypeDiseqcPos, 0);
  EXPECT_EQ(first->TypeDiseqc, 2);
  // Comes from DiseqcRepeat, which was set to 2 above; AddLnb did not set it on the record.
  EXPECT_EQ(first->Repeat, 2);
  EXPECT_EQ(first->HighOscillator, 10750000);  // the record's own values travel with it
  EXPECT_EQ(first->LnbName, "(  19.2° E) Astra");
  EXPECT_EQ(Stored("LNB2_130")->TypeDiseqcPos, 1);
  EXPECT_EQ(glbSettings->UseSharedAntenna, 1);
}

// Each mode stores its own rows only, whatever the other rows' check boxes say.
TEST_F(CfgDiseqcPageTest, EachModeStoresOnlyItsOwnRows) {
  const struct {
    int mode;
    std::vector<std::string> keys;
    int typeDiseqc;
    int positionOption;  // of row 1
  } cases[] = {
      {0, {"LNB0_0000", "LNB1_50"}, 0, -1},
      {1, {"LNB0_0000", "LNB1_50", "LNB2_130"}, 1, 0},
      {2, {"LNB0_0000", "LNB1_50", "LNB2_130", "LNB3_192", "LNB4_3300"}, 2, 0},
  };
  // The map carries over from one case to the next. Because the modes go up, each case keeps the
  // rows stored before it, so no configured LNB is dropped on the way.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto page = MakePage();
    // All four rows are filled in mode 2 first, and the mode under test is chosen afterwards. Rows
    // beyond that mode therefore remain checked with a satellite, and still must not be stored.
    ChooseMode(*page, 2);
    const WORD positions[] = {kSirius, kHotBird, kAstra, kHispasat};
    for (int r = 0; r < 4; ++r) UseRow(*page, r, positions[r]);
    ChooseMode(*page, c.mode);
    ASSERT_TRUE(page->ApplyLnbs());
    EXPECT_EQ(Keys(), c.keys);
    EXPECT_EQ(Stored("LNB1_50")->TypeDiseqc, c.typeDiseqc);
    // With a single LNB and no switch the option is -1; in both switch modes row 1 gets 0.
    EXPECT_EQ(Stored("LNB1_50")->PositionOption, c.positionOption);
    if (c.mode == 1) {
      EXPECT_EQ(Stored("LNB2_130")->TypeDiseqcPos, 1);
    }
  }
}

TEST_F(CfgDiseqcPageTest, ListsEastSatellitesThenWestOnesAndSkipsBadFiles) {
  // 999 would be a valid position, so the missing name alone is what rules this file out. In the
  // next one the name is fine, but 4000 would be 400.0 degrees.
  PutSatellite("0999.ini", 999, "");          // no name
  PutSatellite("0998.ini", 4000, "Nowhere");  // no position
  // The length is passed explicitly because the text starts with a null character, which would
  // otherwise end it at once. The long tail adds a line far beyond what a real list contains.
  PutFile("sat", "0997.ini", std::string("\x00\xff[SATTYPE\n1=\x01", 12) + std::string(9000, 'x'));
  // Well formed, so it is the extension that keeps it out of the list.
  PutFile("sat", "0196.txt", "[SATTYPE]\n1=196\n2=Not a list\n");
  // SetUp writes Astra first, yet Sirius leads: the order comes from the position and not from the
  // files. With ShowDegrees 1, 3300 becomes 360.0 - 330.0 = 30.0° W; with 0 it stays 330.0°.
  const struct {
    int showDegrees;
    std::vector<std::string> items;
  } cases[] = {
      {1, {"(    5.0° E) Sirius", "(  13.0° E) Hot Bird", "(  19.2° E) Astra",
           "(  30.0° W) Hispasat"}},
      {0, {"Sirius (5.0°)", "Hot Bird (13.0°)", "Astra (19.2°)", "Hispasat (330.0°)"}},
  };
  for (const auto& c : cases) {
    glbSettings->ShowDegrees = c.showDegrees;
    auto page = MakePage();
    QComboBox* list = Satellites(*page, 0);
    std::vector<std::string> items;
    // The blank entry that an unused row shows is skipped, leaving the satellites alone to be
    // compared.
    for (int i = 0; i < list->count(); ++i)
      if (list->itemText(i).trimmed().size() > 0) items.push_back(list->itemText(i).toStdString());
    EXPECT_EQ(items, c.items) << c.showDegrees;
  }
}

TEST_F(CfgDiseqcPageTest, DroppingOrMovingAConfiguredLnbAsksFirst) {
  const struct {
    const char* what;
    void (*change)(CCfgDiseqcDlg&);
    const char* question;
  } cases[] = {
      {"unchecked", [](CCfgDiseqcDlg& p) { Use(p, 1)->click(); }, "IDS_MB_LNBCHANGE1"},
      {"left by the mode", [](CCfgDiseqcDlg& p) { ChooseMode(p, 0); }, "IDS_MB_LNBCHANGE1"},
      {"other satellite",
       [](CCfgDiseqcDlg& p) { Satellites(p, 1)->setCurrentIndex(Satellites(p, 1)->findData(kSirius)); },
       "IDS_MB_LNBCHANGE2"},
  };
  for (const auto& c : cases) {
    for (bool yes : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (yes ? " yes" : " no"));
      // Every round needs both records again, because a Yes in the round before has removed or
      // moved row 2.
      glbSettings->ClearLnbMap(FALSE);
      // Type 1 opens the page in the two-row mode, so switching to mode 0 leaves row 2 without a
      // place.
      AddLnb("LNB1_192", kAstra, 1);
      AddLnb("LNB2_130", kHotBird, 1);
      auto page = MakePage();
      c.change(*page);
      // Cleared after the change, so that the comparison below sees just what ApplyLnbs asks.
      m_messages.clear();
      m_answer = yes ? CFG_IDYES : CFG_IDNO;
      EXPECT_EQ(page->ApplyLnbs(), yes ? TRUE : FALSE);
      EXPECT_EQ(m_messages, std::vector<std::string>{Question(c.question)});
      // No keeps the map as it was; Yes leaves row 2 out or moves it.
      EXPECT_EQ(Stored("LNB2_130") != nullptr, !yes);
    }
  }
}

TEST_F(CfgDiseqcPageTest, TwoRowsOnOneSatelliteAreRefusedWithABeep) {
  auto page = MakePage();
  ChooseMode(*page, 2);
  UseRow(*page, 0, kAstra);
  UseRow(*page, 1, kHotBird);
  // Rows 1 and 3 now share Astra with a different satellite between them, so comparing
  // neighbouring rows would not find the clash. The focus is expected on the later of the two.
  UseRow(*page, 2, kAstra);
  const auto before = Keys();
  EXPECT_FALSE(page->ApplyLnbs());
  EXPECT_EQ(m_beeps, 1);
  EXPECT_EQ(page->focusWidget(), Satellites(*page, 2));
  EXPECT_EQ(Keys(), before);

  UseRow(*page, 2, kSirius);
  EXPECT_TRUE(page->ApplyLnbs());
  // Three rows plus the dummy entry.
  EXPECT_EQ(Keys().size(), 4u);
}

// Unused rows are no clash: one LNB behind a DiSEqC switch leaves three rows unused.
TEST_F(CfgDiseqcPageTest, UnusedRowsDoNotClash) {
  for (int mode : {0, 1, 2}) {
    auto page = MakePage();
    ChooseMode(*page, mode);
    UseRow(*page, 0, kAstra);
    EXPECT_TRUE(page->ApplyLnbs()) << mode;
    EXPECT_NE(Stored("LNB1_192"), nullptr) << mode;
  }
  // Beeps add up over the three modes, so one check after the loop covers them all.
  EXPECT_EQ(m_beeps, 0);
}

TEST_F(CfgDiseqcPageTest, UsedRowWithoutSatelliteIsRefused) {
  // No list files here, so UseRow checks the row but finds no satellite to select.
  m_satFolder = Folder("empty");
  auto page = MakePage();
  UseRow(*page, 0, kAstra);
  EXPECT_EQ(Satellites(*page, 0)->currentIndex(), -1);
  EXPECT_FALSE(page->ApplyLnbs());
  EXPECT_EQ(m_beeps, 1);
}

TEST_F(CfgDiseqcPageTest, SendingOptionChangesTheSettingsAtOnce) {
  glbSettings->DiseqcMode = 0;
  glbSettings->DiseqcRepeat = 0;
  auto page = MakePage();
  QComboBox* repeat = Control<QComboBox>(*page, IDC_DISEQC_REPEAT);
  EXPECT_FALSE(repeat->isEnabled());
  EXPECT_EQ(repeat->count(), 3);

  // ApplyLnbs is not called anywhere in this test: each value below has to reach the settings from
  // the click or the signal itself.
  Control<QAbstractButton>(*page, IDC_DISEQC_DISEQC12)->click();
  EXPECT_EQ(glbSettings->DiseqcMode, 1);
  EXPECT_TRUE(repeat->isEnabled());
  repeat->setCurrentIndex(1);
  // Qt sends activated for a choice made by the user, not for setCurrentIndex, so the test emits
  // it by hand.
  emit repeat->activated(1);
  EXPECT_EQ(glbSettings->DiseqcRepeat, 1);
  emit repeat->activated(-1);  // no selection changes nothing
  EXPECT_EQ(glbSettings->DiseqcRepeat, 1);
  // What the settings dialog's Cancel writes back.
  EXPECT_EQ(page->m_nInitialMode, 0);
  EXPECT_EQ(page->m_nInitialRepeat, 0);

  Control<QAbstractButton>(*page, IDC_DISEQC_INPUTRANGE)->click();
  EXPECT_EQ(glbSettings->DiseqcMode, 0);
  EXPECT_FALSE(repeat->isEnabled());
}

TEST_F(CfgDiseqcPageTest, LnbTestDialogWorksOnTheRowsRecord) {
  // The rejected run comes first and stores LNB1_130 with its default oscillator. The accepted run
  // then loads that record and has to change it.
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    g_script = {};
    g_script.accept = accept;
    auto page = MakePage();
    UseRow(*page, 0, kHotBird);
    Control<QAbstractButton>(*page, IDC_DISEQC_LNB1_TEST)->click();
    EXPECT_EQ(g_script.runs, 1);
    EXPECT_EQ(g_script.seenPosition, kHotBird);
    EXPECT_EQ(g_script.seenName, "(  13.0° E) Hot Bird");
    ASSERT_TRUE(page->ApplyLnbs());
    // After a rejected dialog the row keeps 9750000, as the edited copy is dropped; after an
    // accepted one the copy's value is stored.
    EXPECT_EQ(Stored("LNB1_130")->LowOscillator, accept ? 5150000 : 9750000);
    // The dummy entry the test tuned through stays.
    ASSERT_NE(Stored(CLnb::DUMMY_KEY), nullptr);
  }
  CCfgDiseqcDlg::SetLnbTestDlgFactory(nullptr);
  auto page = MakePage();
  Control<QAbstractButton>(*page, IDC_DISEQC_LNB1_TEST)->click();
  // The count covers the whole test, so this also shows that the two runs with a dialog did not
  // beep.
  EXPECT_EQ(m_beeps, 1);
}

TEST_F(CfgDiseqcPageTest, StaleRecordsAndUnknownModesDoNotSurvive) {
  // The new satellite gets another key, "LNB1_192", so this record would stay beside it if the
  // page did not remove it.
  AddLnb("LNB1_0", 0, 0);        // a satellite at 0.0 degrees, now replaced
  AddLnb("LNB2_130", kHotBird, 7);  // no such switch mode
  // Must exist before the page, because the message is traced while the rows are loaded.
  testing_support::TraceCapture trace;
  auto page = MakePage();
  EXPECT_TRUE(trace.Contains("unknown switch mode 7"));
  EXPECT_TRUE(Control<QAbstractButton>(*page, IDC_DISEQC_MODE_NONE)->isChecked());
  UseRow(*page, 0, kAstra);
  ASSERT_TRUE(page->ApplyLnbs());
  // The unknown mode fell back to no switch, which stores row 1 alone, so LNB2_130 is gone too.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"LNB0_0000", "LNB1_192"}));
}

TEST_F(CfgDiseqcPageTest, Screenshot) {
  AddLnb("LNB1_192", kAstra, 2);
  AddLnb("LNB2_130", kHotBird, 2);
  glbSettings->DiseqcMode = 1;
  // Replaces the four small test files with the satellite lists that come with the program, hence
  // the large count expected below.
  m_satFolder = std::string(LUMIVOX_PROGRAM_DIR) + "/SatFiles";
  auto page = MakePage();
  EXPECT_GT(Satellites(*page, 0)->count(), 100);
  SaveScreenshot(*page, "cfg-diseqc");
}

}  // namespace
}  // namespace cfg_test
