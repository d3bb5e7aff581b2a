#include "settings/pages/LnbConfigDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/pages/PageControls.h"

namespace {

constexpr const char* kSection = "DLG_IDD_LNB_CONFIG";
// The oscillators of the usual single-oscillator LNBs, MHz.
constexpr const char* kSingleOscillators[] = {"5150",  "9600",  "9750",  "10500",
                                              "10600", "10750", "11125", "11475"};
constexpr const char* kDefaultLof1 = "9750";
constexpr const char* kDefaultLof2 = "10600";
constexpr const char* kDefaultSwitch = "11700";

QString MHzText(int kHz) { return QString::number(kHz / 1000); }

}  // namespace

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
  const int64_t kHz = (negative ? -mhz : mhz) * 1000;
  return static_cast<int>(std::clamp<int64_t>(kHz, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

CLnbConfigDlg::CLnbConfigDlg(QWidget* parent) : QDialog(parent), m_controls(this) {
  BuildControls();
}

void CLnbConfigDlg::BuildControls() {
  setWindowTitle("LNB Settings");
  auto* lof1Label = new QLabel("LOF 1:", this);
  m_pSwitchLabel = new QLabel("Switch:", this);
  m_pLof2Label = new QLabel("LOF 2:", this);
  auto* lof1MHz = new QLabel("MHz", this);
  m_pSwitchMHz = new QLabel("MHz", this);
  m_pLof2MHz = new QLabel("MHz", this);
  m_pLof1 = new QLineEdit("9750", this);
  m_pSwitch = new QLineEdit(this);
  m_pLof2 = new QLineEdit("10600", this);
  m_pSingleLof = new QComboBox(this);
  m_pSingleLof->setEditable(true);
  for (const char* value : kSingleOscillators) m_pSingleLof->addItem(value);
  m_pSingleLof->hide();
  m_p22kHz = new QCheckBox("22 KHz", this);
  m_pCBand = new QCheckBox("C-Band", this);
  auto* defaults = new QPushButton("Default", this);
  auto* help = new QPushButton("Help", this);
  help->hide();  // there is no help to show
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  ok->setDefault(true);

  auto* grid = new QGridLayout;
  auto* lof1Field = new QHBoxLayout;
  lof1Field->setContentsMargins(0, 0, 0, 0);
  lof1Field->addWidget(m_pLof1);
  lof1Field->addWidget(m_pSingleLof);
  grid->addWidget(lof1Label, 0, 0);
  grid->addLayout(lof1Field, 0, 1);
  grid->addWidget(lof1MHz, 0, 2);
  grid->addWidget(m_pSwitchLabel, 1, 0);
  grid->addWidget(m_pSwitch, 1, 1);
  grid->addWidget(m_pSwitchMHz, 1, 2);
  grid->addWidget(m_pLof2Label, 2, 0);
  grid->addWidget(m_pLof2, 2, 1);
  grid->addWidget(m_pLof2MHz, 2, 2);
  auto* checks = new QHBoxLayout;
  checks->addWidget(m_p22kHz);
  checks->addWidget(m_pCBand);
  checks->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(defaults);
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(checks);
  layout->addLayout(buttons);

  connect(m_pCBand, &QCheckBox::clicked, this, [this] { OnBnClickedSingleOsc(); });
  connect(defaults, &QPushButton::clicked, this, [this] { OnBnClickedDefault(); });
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  m_controls.Add(IDOK, ok);
  m_controls.Add(IDCANCEL, cancel);
  m_controls.Add(IDC_LNBCFG_LOF1, m_pLof1);
  m_controls.Add(IDC_LNBCFG_SWITCH, m_pSwitch);
  m_controls.Add(IDC_LNBCFG_LOF2, m_pLof2);
  m_controls.Add(IDC_LNBCFG_SINGLE_LOF, m_pSingleLof);
  m_controls.Add(IDC_LNBCFG_22KHZ, m_p22kHz);
  m_controls.Add(IDC_LNBCFG_CBAND, m_pCBand);
  m_controls.Add(IDC_LNBCFG_DEFAULT, defaults);
  m_controls.Add(IDC_LNBCFG_HELP, help);
  m_controls.Add(IDC_LNBCFG_LOF1_LABEL, lof1Label);
  m_controls.Add(IDC_LNBCFG_SWITCH_LABEL, m_pSwitchLabel);
  m_controls.Add(IDC_LNBCFG_LOF2_LABEL, m_pLof2Label);
  m_controls.Add(IDC_LNBCFG_MHZ1, lof1MHz);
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
  m_LnbSaved.Copy(m_Lnb);
  m_pCBand->setChecked(m_Lnb.LNBType == 1);
  OnBnClickedSingleOsc();
}

int CLnbConfigDlg::exec() {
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
    m_pSingleLof->setEditText(MHzText(m_Lnb.LowOscillator));
    m_Lnb.LNBType = 1;
    return;
  }
  m_pLof1->setText(MHzText(m_LnbSaved.LowOscillator));
  m_pSwitch->setText(MHzText(m_LnbSaved.LNBSwitch));
  m_pLof2->setText(MHzText(m_LnbSaved.HighOscillator));
  m_Lnb.LNBType = 0;
}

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
  if (m_Lnb.LNBType == 1)
    m_Lnb.LowOscillator = m_Lnb.HighOscillator =
        MHzTextToKHz(m_pSingleLof->currentText().toStdString());
}

void CLnbConfigDlg::accept() {
  StoreValues();
  QDialog::accept();
}
