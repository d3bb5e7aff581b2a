// The LNB settings dialog: oscillators in MHz from and into its record, the C band switch, the
// default values and the MHz numbers it takes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <climits>

#include "settings/pages/LnbConfigDlg.h"
#include "tests/settings/CfgTestSupport.h"

namespace cfg_test {
namespace {

// Gives each test a new dialog whose record is filled before OnInitDialog, which copies the record
// into the controls. The record holds kHz and the controls show MHz, so 9750000 appears as "9750".
class LnbConfigDlgTest : public CfgTest {
 protected:
  void SetUp() override {
    CfgTest::SetUp();
    m_dlg = std::make_unique<CLnbConfigDlg>();
    m_dlg->m_Lnb.LowOscillator = 9750000;
    m_dlg->m_Lnb.HighOscillator = 10600000;
    m_dlg->m_Lnb.LNBSwitch = 11700000;
    m_dlg->m_Lnb.Use22kHz = 0;
    m_dlg->m_Lnb.OrbitalPos = 192;
  }
  void TearDown() override {
    m_dlg.reset();
    CfgTest::TearDown();
  }
  // The id must name a line edit: the cast gives nullptr for any other control, and the tests use
  // the result directly.
  QLineEdit* Edit(UINT id) { return dynamic_cast<QLineEdit*>(m_dlg->Controls().Find(id)); }
  QAbstractButton* Button(UINT id) {
    return dynamic_cast<QAbstractButton*>(m_dlg->Controls().Find(id));
  }
  QComboBox* SingleList() {
    return dynamic_cast<QComboBox*>(m_dlg->Controls().Find(IDC_LNBCFG_SINGLE_LOF));
  }
  // The texts come in the order low oscillator, switch frequency, high oscillator, which the
  // expected lists have to follow.
  std::vector<std::string> EditTexts() {
    std::vector<std::string> texts;
    for (UINT id : {IDC_LNBCFG_LOF1, IDC_LNBCFG_SWITCH, IDC_LNBCFG_LOF2})
      texts.push_back(Edit(id)->text().toStdString());
    return texts;
  }

  std::unique_ptr<CLnbConfigDlg> m_dlg;
};

TEST_F(LnbConfigDlgTest, ShowsTheRecordInMHzAndStoresItBackOnOk) {
  m_dlg->OnInitDialog();
  EXPECT_EQ(m_dlg->windowTitle().toStdString(), "LNB Settings");
  EXPECT_EQ(EditTexts(), (std::vector<std::string>{"9750", "11700", "10600"}));
  EXPECT_FALSE(Button(IDC_LNBCFG_22KHZ)->isChecked());
  EXPECT_FALSE(Button(IDC_LNBCFG_CBAND)->isChecked());
  EXPECT_TRUE(SingleList()->isHidden());
  EXPECT_TRUE(Button(IDC_LNBCFG_HELP)->isHidden());

  Edit(IDC_LNBCFG_LOF1)->setText("9751");
  Edit(IDC_LNBCFG_SWITCH)->setText("11800");
  Edit(IDC_LNBCFG_LOF2)->setText("10601");
  // The record starts with Use22kHz at 0, so one click turns the box on and OK stores 1.
  Button(IDC_LNBCFG_22KHZ)->click();
  Button(IDOK)->click();
  EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
  EXPECT_EQ(m_dlg->m_Lnb.LowOscillator, 9751000);
  EXPECT_EQ(m_dlg->m_Lnb.LNBSwitch, 11800000);
  EXPECT_EQ(m_dlg->m_Lnb.HighOscillator, 10601000);
  EXPECT_EQ(m_dlg->m_Lnb.Use22kHz, 1);
  EXPECT_EQ(m_dlg->m_Lnb.LNBType, 0);
  EXPECT_EQ(m_dlg->m_Lnb.OrbitalPos, 192);  // the rest of the record stays
}

TEST_F(LnbConfigDlgTest, CancelLeavesTheRecord) {
  m_dlg->OnInitDialog();
  // Typed text stays in the control until OK, so Cancel has nothing to undo in the record.
  Edit(IDC_LNBCFG_LOF1)->setText("1");
  Button(IDCANCEL)->click();
  EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
  EXPECT_EQ(m_dlg->m_Lnb.LowOscillator, 9750000);
}

TEST_F(LnbConfigDlgTest, CBandTakesOneOscillatorAndGivesBackTheStartingValues) {
  m_dlg->OnInitDialog();
  // This value differs from the record, so the checks below can tell the starting values from the
  // typed text: neither the single list nor the edits shown again may hold 1234.
  Edit(IDC_LNBCFG_LOF1)->setText("1234");
  Button(IDC_LNBCFG_CBAND)->click();
  EXPECT_FALSE(SingleList()->isHidden());
  EXPECT_TRUE(Edit(IDC_LNBCFG_LOF1)->isHidden());
  EXPECT_FALSE(Edit(IDC_LNBCFG_LOF2)->isEnabled());
  EXPECT_FALSE(Edit(IDC_LNBCFG_SWITCH)->isEnabled());
  EXPECT_EQ(SingleList()->currentText().toStdString(), "9750");
  EXPECT_EQ(SingleList()->count(), 8);

  Button(IDC_LNBCFG_CBAND)->click();
  EXPECT_EQ(EditTexts(), (std::vector<std::string>{"9750", "11700", "10600"}));
  EXPECT_TRUE(Edit(IDC_LNBCFG_LOF2)->isEnabled());

  Button(IDC_LNBCFG_CBAND)->click();
  // The single value goes into both oscillators on OK, so 5150 MHz is stored twice as 5150000 kHz.
  SingleList()->setEditText("5150");
  Button(IDOK)->click();
  EXPECT_EQ(m_dlg->m_Lnb.LNBType, 1);
  EXPECT_EQ(m_dlg->m_Lnb.LowOscillator, 5150000);
  EXPECT_EQ(m_dlg->m_Lnb.HighOscillator, 5150000);
}

TEST_F(LnbConfigDlgTest, DefaultGivesAUniversalLnbAndKeepsCBand) {
  m_dlg->m_Lnb.LNBType = 1;
  m_dlg->m_Lnb.LowOscillator = m_dlg->m_Lnb.HighOscillator = 5150000;
  m_dlg->OnInitDialog();
  EXPECT_TRUE(Button(IDC_LNBCFG_CBAND)->isChecked());
  EXPECT_EQ(SingleList()->currentText().toStdString(), "5150");
  // Default refills the three edits and turns 22 kHz on, but leaves the C band box checked as the
  // record had set it.
  Button(IDC_LNBCFG_DEFAULT)->click();
  EXPECT_EQ(EditTexts(), (std::vector<std::string>{"9750", "11700", "10600"}));
  EXPECT_TRUE(Button(IDC_LNBCFG_22KHZ)->isChecked());
  EXPECT_TRUE(Button(IDC_LNBCFG_CBAND)->isChecked());
}

// Leading blanks are skipped and reading ends at the first character that is no digit, so "12.9"
// gives 12 MHz, or 12000 kHz. Text without a leading number gives 0. Results outside int are
// clamped: 2147483 MHz still fits as 2147483000, while 2147484 MHz would be 2147484000, above
// INT_MAX (2147483647).
TEST_F(LnbConfigDlgTest, TypedTextsBecomeKHzWithinTheIntRange) {
  const struct {
    const char* text;
    int kHz;
  } cases[] = {
      {"9750", 9750000},         {"  10600 MHz", 10600000}, {"-5", -5000},
      {"+7", 7000},              {"abc", 0},                {"", 0},
      {"2147483", 2147483000},   {"2147484", INT_MAX},      {"-2147484", INT_MIN},
      {"99999999999999999999999", INT_MAX},                 {"12.9", 12000},
  };
  for (const auto& c : cases) EXPECT_EQ(MHzTextToKHz(c.text), c.kHz) << c.text;

  m_dlg->OnInitDialog();
  // The same limits hold on the way through the dialog: 4000000 MHz would be 4000000000 kHz, so OK
  // stores INT_MAX.
  Edit(IDC_LNBCFG_LOF2)->setText("4000000");
  // Unreadable text is stored as 0 and does not keep the earlier 9750000.
  Edit(IDC_LNBCFG_LOF1)->setText("oscillator");
  Button(IDOK)->click();
  EXPECT_EQ(m_dlg->m_Lnb.HighOscillator, INT_MAX);
  EXPECT_EQ(m_dlg->m_Lnb.LowOscillator, 0);
}

TEST_F(LnbConfigDlgTest, Screenshot) {
  m_dlg->OnInitDialog();
  SaveScreenshot(*m_dlg, "cfg-lnb");
}

}  // namespace
}  // namespace cfg_test
