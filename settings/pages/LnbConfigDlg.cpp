/*
 * Edits one LNB record: OnInitDialog shows m_Lnb in MHz and keeps a copy in m_LnbSaved, and accept
 * reads the controls back into m_Lnb in kHz. The C band check box switches between three edits and
 * one list and writes LNBType at once, which StoreValues later relies on to choose the source of
 * the oscillators. The other fields of the record change only on OK. The record must be filled
 * before OnInitDialog runs.
 */
#include "settings/pages/LnbConfigDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/pages/PageControls.h"
#include "ui_LnbConfigDlg.h"

namespace {

constexpr const char* kSection = "DLG_IDD_LNB_CONFIG";
// The oscillators of the usual single-oscillator LNBs, MHz.
constexpr const char* kSingleOscillators[] = {"5150",  "9600",  "9750",  "10500",
                                              "10600", "10750", "11125", "11475"};
constexpr const char* kDefaultLof1 = "9750";
constexpr const char* kDefaultLof2 = "10600";
constexpr const char* kDefaultSwitch = "11700";

// Whole MHz only: 9750500 kHz shows as "9750", and OK then stores 9750000.
QString MHzText(int kHz) { return QString::number(kHz / 1000); }

}  // namespace

// Reads sign and digits by hand, so odd input gives a number and never an exception: "11700" gives
// 11700000, " -5x" gives -5000, "9750.5" gives 9750000 and "abc" gives 0.
int MHzTextToKHz(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Beyond this many MHz the result is clamped anyway; stop before 64 bits overflow.
  constexpr int64_t kEnough = int64_t{1} << 40;
  int64_t mhz = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    mhz = std::min(mhz * 10 + (text[i] - '0'), kEnough);
  // With the digits capped at 2^40 the product still fits 64 bits. 3000000 MHz would be 3000000000
  // kHz, so the clamp returns 2147483647.
  const int64_t kHz = (negative ? -mhz : mhz) * 1000;
  return static_cast<int>(std::clamp<int64_t>(kHz, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

CLnbConfigDlg::CLnbConfigDlg(QWidget* parent) : QDialog(parent), m_controls(this) {
  BuildControls();
}

void CLnbConfigDlg::BuildControls() {
  // The ui object is only needed here: the widgets belong to the dialog, so the pointers copied
  // from it stay valid after it is gone.
  Ui::LnbConfigDlg ui;
  ui.setupUi(this);
  m_pLof1 = ui.lof1;
  m_pSwitch = ui.switchFrequency;
  m_pLof2 = ui.lof2;
  m_pSingleLof = ui.singleLof;
  m_p22kHz = ui.tone22kHz;
  m_pCBand = ui.cBand;
  m_pSwitchLabel = ui.switchLabel;
  m_pLof2Label = ui.lof2Label;
  m_pSwitchMHz = ui.switchMHz;
  m_pLof2MHz = ui.lof2MHz;
  for (const char* value : kSingleOscillators) m_pSingleLof->addItem(value);

  // The clicked signal comes from the user alone; setChecked in OnInitDialog doesn't raise it,
  // which is why that method calls the handler itself.
  connect(m_pCBand, &QCheckBox::clicked, this, [this] { OnBnClickedSingleOsc(); });
  connect(ui.defaults, &QPushButton::clicked, this, [this] { OnBnClickedDefault(); });
  connect(ui.ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(ui.cancel, &QPushButton::clicked, this, [this] { reject(); });

  m_controls.Add(IDOK, ui.ok);
  m_controls.Add(IDCANCEL, ui.cancel);
  m_controls.Add(IDC_LNBCFG_LOF1, m_pLof1);
  m_controls.Add(IDC_LNBCFG_SWITCH, m_pSwitch);
  m_controls.Add(IDC_LNBCFG_LOF2, m_pLof2);
  m_controls.Add(IDC_LNBCFG_SINGLE_LOF, m_pSingleLof);
  m_controls.Add(IDC_LNBCFG_22KHZ, m_p22kHz);
  m_controls.Add(IDC_LNBCFG_CBAND, m_pCBand);
  m_controls.Add(IDC_LNBCFG_DEFAULT, ui.defaults);
  m_controls.Add(IDC_LNBCFG_HELP, ui.help);
  m_controls.Add(IDC_LNBCFG_LOF1_LABEL, ui.lof1Label);
  m_controls.Add(IDC_LNBCFG_SWITCH_LABEL, m_pSwitchLabel);
  m_controls.Add(IDC_LNBCFG_LOF2_LABEL, m_pLof2Label);
  m_controls.Add(IDC_LNBCFG_MHZ1, ui.lof1MHz);
  m_controls.Add(IDC_LNBCFG_MHZ2, m_pSwitchMHz);
  m_controls.Add(IDC_LNBCFG_MHZ3, m_pLof2MHz);
}

void CLnbConfigDlg::OnInitDialog() {
  m_bInitialised = true;
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog(kSection, &m_controls, &m_toolTips);
  m_pSwitch->setText(MHzText(m_Lnb.LNBSwitch));
  m_pLof1->setText(MHzText(m_Lnb.LowOscillator));
  m_pLof2->setText(MHzText(m_Lnb.HighOscillator));
  m_p22kHz->setChecked(m_Lnb.Use22kHz != 0);
  // The copy must be made before OnBnClickedSingleOsc runs below, because with two oscillators
  // that method refills the edits from m_LnbSaved.
  m_LnbSaved.Copy(m_Lnb);
  m_pCBand->setChecked(m_Lnb.LNBType == 1);
  OnBnClickedSingleOsc();
}

int CLnbConfigDlg::exec() {
  // A caller that has already run OnInitDialog keeps whatever it has put into the controls since.
  if (!m_bInitialised) OnInitDialog();
  return QDialog::exec();
}

void CLnbConfigDlg::OnBnClickedSingleOsc() {
  const bool single = m_pCBand->isChecked();
  for (QWidget* control : {static_cast<QWidget*>(m_pSwitch), static_cast<QWidget*>(m_pLof2),
                           static_cast<QWidget*>(m_pSwitchLabel),
                           static_cast<QWidget*>(m_pLof2Label),
                           static_cast<QWidget*>(m_pSwitchMHz), static_cast<QWidget*>(m_pLof2MHz)})
    control->setEnabled(!single);
  m_pLof1->setVisible(!single);
  m_pSingleLof->setVisible(single);
  if (single) {
    // The list starts with the record's low oscillator, not with text typed into the hidden edit,
    // since edits reach m_Lnb only in StoreValues.
    m_pSingleLof->setEditText(MHzText(m_Lnb.LowOscillator));
    m_Lnb.LNBType = 1;
    return;
  }
  // Going back to two oscillators drops what was typed before the switch and shows the saved
  // values again.
  m_pLof1->setText(MHzText(m_LnbSaved.LowOscillator));
  m_pSwitch->setText(MHzText(m_LnbSaved.LNBSwitch));
  m_pLof2->setText(MHzText(m_LnbSaved.HighOscillator));
  m_Lnb.LNBType = 0;
}

// Fills controls only, so Cancel still discards the defaults. In C band they land in the hidden or
// disabled edits and the single oscillator list keeps its value.
void CLnbConfigDlg::OnBnClickedDefault() {
  m_pLof1->setText(kDefaultLof1);
  m_pLof2->setText(kDefaultLof2);
  m_pSwitch->setText(kDefaultSwitch);
  m_p22kHz->setChecked(true);
}

void CLnbConfigDlg::StoreValues() {
  m_Lnb.LowOscillator = MHzTextToKHz(m_pLof1->text().toStdString());
  m_Lnb.HighOscillator = MHzTextToKHz(m_pLof2->text().toStdString());
  m_Lnb.LNBSwitch = MHzTextToKHz(m_pSwitch->text().toStdString());
  m_Lnb.Use22kHz = m_p22kHz->isChecked() ? 1 : 0;
  // With one oscillator both fields take the list's value, replacing what was just read from the
  // edits: "5150" makes both 5150000. The switch frequency still comes from its disabled edit.
  if (m_Lnb.LNBType == 1)
    m_Lnb.LowOscillator = m_Lnb.HighOscillator =
        MHzTextToKHz(m_pSingleLof->currentText().toStdString());
}

void CLnbConfigDlg::accept() {
  // The record has to be complete before the base class ends exec, because the caller reads m_Lnb
  // as soon as that returns.
  StoreValues();
  QDialog::accept();
}
