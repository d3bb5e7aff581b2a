// The region selection page: countries and regions of the terrestrial files, the frequency
// ranges and symbol rates of the cable files, the antenna power and what OK stores.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>

#include "settings/pages/CfgSelectRegionDlg.h"
#include "settings/pages/PageControls.h"
#include "tests/settings/CfgTestSupport.h"

namespace cfg_test {
namespace {

// Shared by both network kinds. A derived fixture writes region files and leaves their folder in
// m_folder; the test then sets glbSettings, builds the page, works its widgets in place of a user
// and reads back what ApplyRegion stored.
class CfgRegionPageTest : public CfgTest {
 protected:
  // The page takes its opening selection from m_folder and glbSettings while it is built, so both
  // must be set before this call.
  std::unique_ptr<CCfgSelectRegionDlg> MakePage() {
    return std::make_unique<CCfgSelectRegionDlg>(nullptr, m_folder);
  }
  template <typename T>
  static T* Control(const CCfgSelectRegionDlg& page, UINT id) {
    return PageControl<T>(page, id);
  }
  static std::vector<std::string> Items(const QComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
  }
  // "text" or "[x] text" for a checked one.
  static std::vector<std::string> Rates(const CCfgSelectRegionDlg& page) {
    std::vector<std::string> rates;
    auto* list = Control<QListWidget>(page, IDC_REGION_SYMBOLRATES);
    for (int i = 0; i < list->count(); ++i)
      rates.push_back((list->item(i)->checkState() == Qt::Checked ? "[x] " : "") +
                      list->item(i)->text().toStdString());
    return rates;
  }

  std::string m_folder;
};

class TerrestrialPageTest : public CfgRegionPageTest {
 protected:
  // Network type 3 makes the page read terrestrial files. 0008.ini has no country and 0010.ini is
  // damaged, and neither may add an entry. "germany north" begins like Germany when case is
  // ignored, yet must stay a country of its own.
  void SetUp() override {
    CfgRegionPageTest::SetUp();
    glbSettings->m_nNetworkType = 3;
    Put("0005.ini", "Germany", "Bayern");
    Put("0006.ini", "Germany", "Berlin");
    Put("0007.ini", "Austria", "Wien");
    Put("0008.ini", "", "Nameless");
    Put("0009.ini", "germany north", "Kiel");
    // The length 14 is given because the text starts with a NUL byte, which would end a plain C
    // string at once: 3 control bytes, 9 for [TERTYPE], the line break and the 1. The 70000 equals
    // signs make one line longer than 64 KiB.
    PutFile("ter", "0010.ini", std::string("\x00\x01\x02[TERTYPE]\n1", 14) + std::string(70000, '='));
  }
  void Put(const std::string& file, const std::string& country, const std::string& region) {
    m_folder = PutFile("ter", file, "[TERTYPE]\n1=" + country + "\n2=" + region + "\n[DVB]\n0=0\n");
  }
};

TEST_F(TerrestrialPageTest, OpensOnTheStoredFilesCountryAndRegionAndStoresTheChoice) {
  glbSettings->IniFileName = "0006.ini";
  auto page = MakePage();
  auto* countries = Control<QComboBox>(*page, IDC_REGION_COUNTRY);
  auto* regions = Control<QComboBox>(*page, IDC_REGION_REGION);
  EXPECT_EQ(Items(countries), (std::vector<std::string>{"Austria", "Germany", "germany north"}));
  EXPECT_EQ(countries->currentText().toStdString(), "Germany");
  // Two files of one country give one entry with both regions.
  EXPECT_EQ(Items(regions), (std::vector<std::string>{"Bayern", "Berlin"}));
  EXPECT_EQ(regions->currentText().toStdString(), "Berlin");
  EXPECT_EQ(Control<QLabel>(*page, IDC_REGION_COUNTRY_LABEL)->text().toStdString(),
            Text("IDS_CFG_COUNTRY"));
  EXPECT_EQ(Control<QLabel>(*page, IDC_REGION_REGION_LABEL)->text().toStdString(),
            Text("IDS_CFG_REGION"));
  // isHidden tells whether the page itself hid the control. isVisible would be false for every
  // control here, as the page is not shown in this test.
  EXPECT_TRUE(Control<QWidget>(*page, IDC_REGION_SYMBOLRATES)->isHidden());

  regions->setCurrentIndex(regions->findText("Bayern"));
  page->ApplyRegion();
  EXPECT_EQ(glbSettings->IniFileName, "0005.ini");

  countries->setCurrentIndex(countries->findText("Austria"));
  // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so the
  // test sends it to have the regions refilled.
  emit countries->activated(countries->currentIndex());
  EXPECT_EQ(Items(regions), std::vector<std::string>{"Wien"});
  EXPECT_EQ(regions->currentIndex(), 0);
  page->ApplyRegion();
  EXPECT_EQ(glbSettings->IniFileName, "0007.ini");
  // Nothing else was stored meanwhile.
  EXPECT_EQ(glbSettings->CableSymbModIdx, "");
}

// None of the four stored names leads to a listed region: an empty one, a file that does not
// exist, one without a country and one with a path in front.
TEST_F(TerrestrialPageTest, UnknownOrMissingFileOpensOnTheFirstEntriesAndKeepsTheName) {
  for (const char* stored : {"", "0042.ini", "0008.ini", "../0005.ini"}) {
    glbSettings->IniFileName = stored;
    auto page = MakePage();
    EXPECT_EQ(Control<QComboBox>(*page, IDC_REGION_COUNTRY)->currentText().toStdString(), "Austria")
        << stored;
    // Without this, OK would store 0007.ini, the file of the preselected Wien. With index -1 there
    // is no region to store, so the old name has to survive.
    Control<QComboBox>(*page, IDC_REGION_REGION)->setCurrentIndex(-1);
    page->ApplyRegion();
    EXPECT_EQ(glbSettings->IniFileName, stored);
  }
  m_folder = Folder("nothing-here");
  glbSettings->IniFileName = "0005.ini";
  auto empty = MakePage();
  EXPECT_EQ(Control<QComboBox>(*empty, IDC_REGION_COUNTRY)->count(), 0);
  empty->ApplyRegion();
  EXPECT_EQ(glbSettings->IniFileName, "0005.ini");
}

TEST_F(TerrestrialPageTest, WithNoChoiceYetTheLocalesCountryIsPreselected) {
  // A default-built QLocale copies the current default. It is put back as soon as the pages are
  // built, so later tests in the process do not see the changed locale.
  const QLocale before;
  glbSettings->IniFileName = "";
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto german = MakePage();
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
  auto austrian = MakePage();
  glbSettings->IniFileName = "0007.ini";  // a stored choice wins over the locale
  // Germany again, so that locale and stored file disagree: under the Austrian locale, Austria
  // would come up whichever of them won.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto stored = MakePage();
  QLocale::setDefault(before);
  EXPECT_EQ(Control<QComboBox>(*german, IDC_REGION_COUNTRY)->currentText().toStdString(),
            "Germany");
  EXPECT_EQ(Items(Control<QComboBox>(*german, IDC_REGION_REGION)),
            (std::vector<std::string>{"Bayern", "Berlin"}));
  EXPECT_EQ(Control<QComboBox>(*austrian, IDC_REGION_COUNTRY)->currentText().toStdString(),
            "Austria");
  EXPECT_EQ(Control<QComboBox>(*stored, IDC_REGION_COUNTRY)->currentText().toStdString(),
            "Austria");
}

TEST_F(TerrestrialPageTest, AntennaPowerIsOfferedOnlyWhenTheReceiverHasIt) {
  // When the receiver does not use antenna power, OK writes 0 over a stored 1; otherwise the
  // stored value comes back unchanged.
  const struct {
    int used, stored;
    bool shown;
    int afterOk;
  } cases[] = {{0, 1, false, 0}, {1, 1, true, 1}, {1, 0, true, 0}};
  for (const auto& c : cases) {
    glbSettings->m_bAntennaPowerUsed = c.used;
    glbSettings->ActiveAntennaPower = c.stored;
    auto page = MakePage();
    auto* power = Control<QAbstractButton>(*page, IDC_REGION_ANTENNA_POWER);
    EXPECT_EQ(!power->isHidden(), c.shown) << c.used;
    page->ApplyRegion();
    EXPECT_EQ(glbSettings->ActiveAntennaPower, c.afterOk) << c.used << c.stored;
  }
}

TEST(CfgRegionPrefixSearch, LooksAtItemZeroLastAndIgnoresCase) {
  int argc = 1;
  char name[] = "prefix";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QComboBox combo;
  for (const char* item : {"Germany", "Austria", "germany north", "Germanyx"}) combo.addItem(item);
  // The search visits items 1, 2, 3 and then 0. GERMANY therefore finds germany north at 2 before
  // the exact Germany at 0. An empty prefix, which would fit any item, counts as not found.
  const struct {
    const char* prefix;
    int found;
  } cases[] = {{"GERMANY", 2}, {"aus", 1}, {"Germanyx", 3}, {"germany n", 2},
               {"France", -1}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(FindPrefixAfterFirst(&combo, c.prefix), c.found) << c.prefix;
  QComboBox one;
  one.addItem("Germany");
  EXPECT_EQ(FindPrefixAfterFirst(&one, "ger"), 0);
}

class CablePageTest : public CfgRegionPageTest {
 protected:
  // Entries are key=rate,modulation,default flag, and key 0 holds the count. 0001.ini mixes in
  // awkward ones: entry 3 has only a rate, 4 to 10 have modulation code 9, which is shown as QAM
  // 64 like code 2, and 11 has a fraction, which is cut off, and a key that contains the digit 1.
  void SetUp() override {
    CfgRegionPageTest::SetUp();
    glbSettings->m_nNetworkType = 2;
    std::string rates = "[SYMBOLRATES]\n0=11\n1=6900,4,1\n2=6875,2,0\n3=6111\n";
    for (int n = 4; n <= 10; ++n) rates += std::to_string(n) + "=5000,9,0\n";
    rates += "11=6875.9,0,1\n";
    m_folder = PutFile("cab", "0001.ini", "[CABTYPE]\n1=Provider A\n2=all\n" + rates);
    PutFile("cab", "0002.ini", "[CABTYPE]\n1=Provider B\n2=all\n[SYMBOLRATES]\n0=1\n1=6900,3,1\n");
    // The count is the largest signed 32-bit number, so a loop that trusted it would run two
    // billion times. Entry 2 has separators but no values.
    PutFile("cab", "0003.ini",
            "[CABTYPE]\n1=Provider C\n[SYMBOLRATES]\n0=2147483647\n1=99999999999999,1,1\n"
            "2=,,,\n");
  }
};

TEST_F(CablePageTest, SymbolRatesStartFromTheirDefaultFlagsOrTheStoredKeys) {
  // An empty setting means no choice yet, so the flags in the file decide. Any other text replaces
  // them and is matched by whole keys: "21,x," holds neither 1 nor 2, so nothing is checked.
  const struct {
    const char* stored;
    std::vector<int> checked;  // entries 1, 2, 11
  } cases[] = {
      {"", {1, 0, 1}},
      {"1,11,", {1, 0, 1}},
      {"11,", {0, 0, 1}},  // key 1 is no entry of "11,"
      {"2,", {0, 1, 0}},
      {"21,x,", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    glbSettings->IniFileName = "0001.ini";
    glbSettings->CableSymbModIdx = c.stored;
    auto page = MakePage();
    const auto rates = Rates(*page);
    // Rows and keys part once entry 3 is dropped: row 1 is key 2, row 2 is key 4 and row 9 is key
    // 11. The ASSERT keeps the fixed indexes below inside the list.
    ASSERT_EQ(rates.size(), 10u);  // entry 3 has too few fields
    const std::string mark[] = {"", "[x] "};
    EXPECT_EQ(rates[0], mark[c.checked[0]] + "6900.000 - QAM 256");
    EXPECT_EQ(rates[1], mark[c.checked[1]] + "6875.000 - QAM 64");
    EXPECT_EQ(rates[2], "5000.000 - QAM 64");
    EXPECT_EQ(rates[9], mark[c.checked[2]] + "6875.000 - QAM 16");
    // OK stores what is checked, unchanged.
    page->ApplyRegion();
    // Each checked row adds its file key and a comma, so untouched default flags are stored as
    // "1,11,".
    std::string expected;
    const char* keys[] = {"1,", "2,", "11,"};
    for (int i : {0, 1, 2})
      if (c.checked[static_cast<size_t>(i)]) expected += keys[i];
    EXPECT_EQ(glbSettings->CableSymbModIdx, expected);
    EXPECT_EQ(glbSettings->IniFileName, "0001.ini");
  }
}

TEST_F(CablePageTest, ChoosingARangeShowsItsRatesAndOkStoresIt) {
  glbSettings->IniFileName = "0001.ini";
  auto page = MakePage();
  auto* ranges = Control<QComboBox>(*page, IDC_REGION_COUNTRY);
  EXPECT_EQ(Items(ranges), (std::vector<std::string>{"Provider A", "Provider B", "Provider C"}));
  EXPECT_EQ(ranges->currentText().toStdString(), "Provider A");
  EXPECT_EQ(Control<QLabel>(*page, IDC_REGION_COUNTRY_LABEL)->text().toStdString(),
            Text("IDS_CFG_FREQ_RANGE"));
  EXPECT_EQ(Control<QLabel>(*page, IDC_REGION_REGION_LABEL)->text().toStdString(),
            Text("IDS_CFG_SYMBOLRATE"));
  EXPECT_TRUE(Control<QWidget>(*page, IDC_REGION_REGION)->isHidden());
  EXPECT_TRUE(Control<QWidget>(*page, IDC_REGION_ANTENNA_NOTE)->isHidden());

  ranges->setCurrentIndex(1);
  emit ranges->activated(1);
  EXPECT_EQ(Rates(*page), std::vector<std::string>{"[x] 6900.000 - QAM 128"});
  page->ApplyRegion();
  EXPECT_EQ(glbSettings->IniFileName, "0002.ini");
  EXPECT_EQ(glbSettings->CableSymbModIdx, "1,");

  // A damaged file: the huge rate is cut, the empty entry left out, the count not believed.
  ranges->setCurrentIndex(2);
  emit ranges->activated(2);
  // 2147483 is the largest whole rate whose thousandfold, 2147483000, still fits a signed 32-bit
  // number with its limit of 2147483647.
  EXPECT_EQ(Rates(*page), std::vector<std::string>{"[x] 2147483.000 - QAM 32"});
}

TEST_F(CablePageTest, SelectingARateChecksItOnlyWhenNoneIsChecked) {
  glbSettings->IniFileName = "0001.ini";
  auto page = MakePage();
  auto* list = Control<QListWidget>(*page, IDC_REGION_SYMBOLRATES);
  // The default flags check rows 0 and 9, so all rows are cleared to reach the state in which
  // selecting a row also checks it.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
  page->ApplyRegion();
  EXPECT_EQ(glbSettings->CableSymbModIdx, "");

  list->setCurrentRow(1);
  EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
  list->setCurrentRow(2);
  EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
  page->ApplyRegion();
  EXPECT_EQ(glbSettings->CableSymbModIdx, "2,");
}

TEST_F(CablePageTest, Screenshot) {
  // Replaces the folder from SetUp with the shipped cable files; network type 2 stays. The counts
  // below are only lower bounds, so the shipped lists may grow.
  m_folder = std::string(LUMIVOX_PROGRAM_DIR) + "/CabFiles";
  glbSettings->IniFileName = "0001.ini";
  auto page = MakePage();
  EXPECT_GT(Control<QComboBox>(*page, IDC_REGION_COUNTRY)->count(), 10);
  EXPECT_GT(Control<QListWidget>(*page, IDC_REGION_SYMBOLRATES)->count(), 0);
  SaveScreenshot(*page, "cfg-region");
  // A first start on a German system: the shipped cable list opens on a German network.
  glbSettings->IniFileName = "";
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  auto first = MakePage();
  QLocale::setDefault(before);
  // Only the first seven letters are compared, as the entry may go on after the country.
  EXPECT_EQ(Control<QComboBox>(*first, IDC_REGION_COUNTRY)->currentText().left(7).toStdString(),
            "Germany");
  SaveScreenshot(*first, "cfg-region-first-start");
}

}  // namespace
}  // namespace cfg_test
