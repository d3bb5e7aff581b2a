/*
 * Edits a working copy of an analog item and tunes the receiver with it as the user goes along.
 * DoModal is the way in: it sets the controls and the channel range up once and then runs the
 * dialog. The spin buttons, Tune and OK all go through TuneChannel, which clamps the number, shows
 * it and tunes the working copy. The item itself changes only in accept; reject leaves its values
 * alone and, if there was a tuning, sends the graph back to its channel.
 */
#include "channels/AnalogDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "channels/ChannelDialogs.h"
#include "foundation/LangMaster.h"
#include "foundation/ui/CfgPrompt.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/pages/PageControls.h"

namespace {

constexpr const char* kSection = "DLG_IDD_SELECT_ANALOG";

}  // namespace

CAnalogDlg::CAnalogDlg(CProgramServices& services, CAnalogItem* item, QWidget* parent)
    : QDialog(parent), m_pItem(item), m_controls(this) {
  m_working.SetServices(&services);
  // Without an item the working copy keeps its defaults, channel 0 on cable, and accept has
  // nothing to write back to.
  if (item) {
    m_working.Copy(*item);
    m_working.SetTunerInputValue(item->GetTunerInput());
    m_working.SetChannel(item->GetChannel());
  }
  BuildControls();
}

void CAnalogDlg::BuildControls() {
  setWindowTitle("Analog Channel");
  auto* label = new QLabel("Channel Index", this);
  m_pChannel = new QLineEdit(this);
  // Digits only; the range is checked when the number is tuned.
  m_pChannel->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,6}"), m_pChannel));
  m_pChannel->setMaximumWidth(80);
  const SpinButtons spinButtons = MakeSpinButtons(this);
  QWidget* spin = spinButtons.widget;
  m_pUp = spinButtons.up;
  m_pDown = spinButtons.down;
  auto* tune = new QPushButton("Tune", this);
  m_pCable = new QRadioButton("Input Cable", this);
  m_pAntenna = new QRadioButton("Input Antenna", this);
  m_pFavorite = new QCheckBox("Favorite", this);
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  ok->setDefault(true);

  auto* grid = new QGridLayout;
  grid->addWidget(label, 0, 0);
  grid->addWidget(m_pChannel, 0, 1);
  grid->addWidget(spin, 0, 2);
  grid->addWidget(tune, 0, 3);
  grid->addWidget(m_pCable, 1, 0, 1, 2);
  grid->addWidget(m_pAntenna, 2, 0, 1, 2);
  grid->addWidget(m_pFavorite, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  connect(m_pUp, &QToolButton::clicked, this, [this] { OnStep(1); });
  connect(m_pDown, &QToolButton::clicked, this, [this] { OnStep(-1); });
  connect(tune, &QPushButton::clicked, this, [this] { OnTune(); });
  // The clicked signal comes from the user and not from setChecked, so filling in the box during
  // set-up does not change the favourite mark.
  connect(m_pFavorite, &QCheckBox::clicked, this, [this](bool checked) { OnFavorite(checked); });
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

  m_controls.Add(IDOK, ok);
  m_controls.Add(IDCANCEL, cancel);
  m_controls.Add(IDC_ANALOG_CHANNEL_LABEL, label);
  m_controls.Add(IDC_ANALOG_CHANNEL, m_pChannel);
  m_controls.Add(IDC_ANALOG_SPIN, spin);
  m_controls.Add(IDC_ANALOG_TUNE, tune);
  m_controls.Add(IDC_ANALOG_CABLE, m_pCable);
  m_controls.Add(IDC_ANALOG_ANTENNA, m_pAntenna);
  m_controls.Add(IDC_ANALOG_FAVORITE, m_pFavorite);
}

int CAnalogDlg::DoModal() {
  // It tunes the current receiver live.
  if (RefuseWhileRecording(parentWidget())) return QDialog::Rejected;
  OnInitDialog();
  return CfgRunDialog(this);
}

void CAnalogDlg::OnInitDialog() {
  // A repeated DoModal keeps the state of the first one instead of setting up again.
  if (m_bInitialised) return;
  m_bInitialised = true;
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog(kSection, &m_controls, &m_toolTips);
  const int input = m_working.GetTunerInput();
  m_pCable->setChecked(input == CAnalogItem::INPUT_CABLE);
  m_pAntenna->setChecked(input == CAnalogItem::INPUT_ANTENNA);
  int lowest = kDefaultLowest, highest = kDefaultHighest;
  // Forced, because SetTunerInput returns early when the input is already set and then reports no
  // range. If the tuner fails, 0 to 999 stays; a reversed range is dropped too, since std::clamp
  // needs the lower bound first.
  if (m_working.SetTunerInput(input, TRUE, nullptr, &lowest, &highest) && lowest <= highest) {
    m_nLowest = lowest;
    m_nHighest = highest;
  }
  // Has to follow the range, which it clamps to.
  ShowChannel(m_working.GetChannel());
  // The two buttons just show the item's input; it cannot be changed here.
  m_pCable->setEnabled(false);
  m_pAntenna->setEnabled(false);
  m_pFavorite->setChecked(m_working.IsFavorite());
}

// Returns the number as shown, so that the caller tunes what the user sees. With a range of 1 to
// 99, 120 becomes 99 and the up button is disabled.
int CAnalogDlg::ShowChannel(int channel) {
  channel = std::clamp(channel, m_nLowest, m_nHighest);
  m_pChannel->setText(QString::number(channel));
  m_pUp->setEnabled(channel < m_nHighest);
  m_pDown->setEnabled(channel > m_nLowest);
  return channel;
}

void CAnalogDlg::TuneChannel(int channel) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  channel = ShowChannel(channel);
  // Set whatever the outcome, so that Cancel tunes back after a failed attempt as well.
  m_bTuned = true;
  // On success the working copy takes the channel; on failure it keeps the one it had, and accept
  // writes that one back.
  m_working.TuneChannel(channel, nullptr);
  QApplication::restoreOverrideCursor();
}

// An empty field reads as 0, which ShowChannel then lifts to the lowest channel if need be.
int CAnalogDlg::EditNumber() const {
  const long value = std::strtol(m_pChannel->text().toStdString().c_str(), nullptr, 10);
  return int(std::clamp<long>(value, 0, std::numeric_limits<int>::max()));
}

void CAnalogDlg::OnStep(int step) { TuneChannel(EditNumber() + step); }

void CAnalogDlg::OnTune() { TuneChannel(EditNumber()); }

// An item that came in as a favourite gets its own ID back when the box is unticked and ticked
// again; others get the plain mark.
void CAnalogDlg::OnFavorite(bool checked) {
  // A numbered favourite keeps its number while the box stays ticked.
  if (!checked)
    m_working.SetFavoriteID(FAVORITE_NONE);
  else if (!m_working.IsFavorite())
    m_working.SetFavoriteID(m_pItem && m_pItem->IsFavorite() ? m_pItem->GetFavoriteID() : FAVORITE_PLAIN);
}

void CAnalogDlg::accept() {
  // The number may have been typed without pressing Tune, so it is tuned before it is stored.
  TuneChannel(EditNumber());
  if (m_pItem) {
    m_pItem->Copy(m_working);
    // Input and channel are set in addition to Copy, as in the constructor.
    m_pItem->SetTunerInputValue(m_working.GetTunerInput());
    m_pItem->SetChannel(m_working.GetChannel());
  }
  QDialog::accept();
}

void CAnalogDlg::reject() {
  // The graph goes back to the channel the item keeps.
  if (m_bTuned && m_pItem) m_pItem->TuneChannel(m_pItem->GetChannel(), nullptr);
  QDialog::reject();
}
