/*
 * Wires the controls at construction and leaves the set-up to DoModal, which runs the dialog and
 * afterwards gives the receiver back to the playing item. The events of the controls lead to
 * CheckedTune, which reads both edits into the members; Tune then builds the tuning block from
 * those members. The LNB record has to be in the dummy map entry before the first tune, as the
 * block refers to it only by position 0. One timer refreshes the signal display and also delays
 * the range check of typed values.
 */
#include "channels/LnbTestDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "channels/ChannelDialogs.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "resources/lang/TelvanaResource.h"
#include "graph/FilterGraph.h"
#include "settings/BDASettings.h"
#include "settings/TransponderFile.h"
#include "ui/GradientProgressCtrl.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/pages/LnbConfigDlg.h"
#include "settings/pages/PageControls.h"
#include "si/BdaProgItem.h"
#include "ui_LnbTestDlg.h"

namespace {

constexpr const char* kSection = "DLG_IDD_LNB_TEST";
constexpr int kTimerMs = 1000;
// Seconds after the first typed change at which the typed values are checked.
constexpr int kCheckAfter = 4;

// The leading decimal number of a text (blanks before it skipped); 0 when there is none.
double LeadingNumber(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // " 11836.5 MHz" gives 11836.5 and "abc" gives 0, since strtod then leaves the end at the start.
  // strtod also accepts "inf" and "nan", which the finite test turns into 0.
  return end == start || !std::isfinite(value) ? 0.0 : value;
}

// Twelve significant digits without trailing zeros: 11836.5 shows as "11836.5" and 27500 as
// "27500".
QString NumberText(double value) { return QString::number(value, 'g', 12); }

// MHz to kHz within the range of the tuning block.
LONG KHzOf(double mhz) {
  // Rounded because the product of a binary fraction can fall just short of the whole kHz, which
  // the cast would cut off. 11836.5 MHz becomes 11836500.
  const double kHz = std::round(mhz * 1000.0);
  // The limits are tested before the cast, as converting a double outside the range of LONG is
  // undefined. The negated comparison would catch a NaN too.
  if (!(kHz > std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
  if (!(kHz < std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(kHz);
}

// Clamps like KHzOf but cuts the fraction off instead of rounding: 27500.9 becomes 27500.
LONG WholeOf(double value) {
  if (!(value > std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
  if (!(value < std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
  return static_cast<LONG>(value);
}

}  // namespace

CLnbTestDlg::CLnbTestDlg(CProgramServices& services, QWidget* parent, std::string satFolder)
    : QDialog(parent),
      m_services(services),
      m_strSatFolder(std::move(satFolder)),
      m_controls(this) {
  BuildControls();
  m_timer.setInterval(kTimerMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CLnbTestDlg::~CLnbTestDlg() { m_timer.stop(); }

void CLnbTestDlg::BuildControls() {
  // The ui object may go out of scope here: the widgets it creates belong to the dialog, so the
  // member pointers stay valid.
  Ui::LnbTestDlg ui;
  ui.setupUi(this);
  m_pTransponders = ui.transponders;
  m_pFrequency = ui.frequency;
  m_pSymbolRate = ui.symbolRate;
  m_pHorizontal = ui.horizontal;
  m_pVertical = ui.vertical;
  m_pStrength = ui.strength;
  m_pQuality = ui.quality;
  m_pLock = ui.lock;

  // The signals activated, textEdited and clicked come from the user only. ShowValues,
  // FillTransponders and ApplyTransponder can therefore set the controls without starting a tune;
  // textChanged or toggled would break that.
  connect(m_pTransponders, &QComboBox::activated, this, [this] { OnSelchangeTransponder(); });
  connect(m_pFrequency, &QLineEdit::textEdited, this, [this] { OnTextEdited(); });
  connect(m_pSymbolRate, &QLineEdit::textEdited, this, [this] { OnTextEdited(); });
  connect(m_pHorizontal, &QRadioButton::clicked, this, [this] { OnPolarisation(1); });
  connect(m_pVertical, &QRadioButton::clicked, this, [this] { OnPolarisation(2); });
  connect(ui.lnbSettings, &QPushButton::clicked, this, [this] { OnLnbSettings(); });
  connect(ui.ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(ui.cancel, &QPushButton::clicked, this, [this] { reject(); });

  // LocalizeDialog gets this table, not the widgets, so a new control with a text must be added
  // here as well.
  m_controls.Add(IDOK, ui.ok);
  m_controls.Add(IDCANCEL, ui.cancel);
  m_controls.Add(IDC_LNBTEST_HELP, ui.help);
  m_controls.Add(IDC_LNBTEST_LNB_SETTINGS, ui.lnbSettings);
  m_controls.Add(IDC_LNBTEST_TRANSPONDER, m_pTransponders);
  m_controls.Add(IDC_LNBTEST_FREQUENCY, m_pFrequency);
  m_controls.Add(IDC_LNBTEST_SYMBOLRATE, m_pSymbolRate);
  m_controls.Add(IDC_LNBTEST_HORIZONTAL, m_pHorizontal);
  m_controls.Add(IDC_LNBTEST_VERTICAL, m_pVertical);
  m_controls.Add(IDC_LNBTEST_STRENGTH, m_pStrength);
  m_controls.Add(IDC_LNBTEST_QUALITY, m_pQuality);
  m_controls.Add(IDC_LNBTEST_LOCK, m_pLock);
  m_controls.Add(IDC_LNBTEST_TRANSPONDER_LABEL, ui.transponderLabel);
  m_controls.Add(IDC_LNBTEST_FREQUENCY_LABEL, ui.frequencyLabel);
  m_controls.Add(IDC_LNBTEST_SYMBOLRATE_LABEL, ui.symbolRateLabel);
  m_controls.Add(IDC_LNBTEST_POLARISATION_GROUP, ui.polarisation);
  m_controls.Add(IDC_LNBTEST_STRENGTH_LABEL, ui.strengthLabel);
  m_controls.Add(IDC_LNBTEST_QUALITY_LABEL, ui.qualityLabel);
  m_controls.Add(IDC_LNBTEST_LOCK_LABEL, ui.lockLabel);
}

int CLnbTestDlg::DoModal() {
  // Refused before any set-up, so neither the map entry nor the receiver is touched.
  if (RefuseWhileRecording(parentWidget())) return QDialog::Rejected;
  OnInitDialog();
  const int result = CfgRunDialog(this);
  // Cancel does not pass through accept, so the timer is stopped here as well.
  m_timer.stop();
  // The test left the receiver on its transponder; the tree and the info still name the item.
  if (m_bTuned) RetunePlayingItem(m_services);
  return result;
}

void CLnbTestDlg::OnInitDialog() {
  // The set-up runs once per dialog object, however often it is called.
  if (m_bInitialised) return;
  m_bInitialised = true;
  RequestDigitalGraph(m_services);
  // Asked only after the request above, which may be what provides the graph. Without one, the
  // dialog opens with just the polarisation shown: no tune and no timer.
  const bool haveGraph = CurrentTransportGraph(m_services) != nullptr;
  if (haveGraph) {
    SetUpBars();
    SetToolTipColor(this);
    glbLangMaster.LocalizeDialog(kSection, &m_controls, &m_toolTips);
    // The name is appended after the localisation, so that a title set there does not replace it.
    setWindowTitle(windowTitle() + ": " + QString::fromStdString(m_strName));
    // The record must be in the map before CheckedTune below, and the list must be filled before
    // ApplyTransponder reads its current row.
    CopyToDummyLnb();
    FillTransponders();
  }
  m_pHorizontal->setChecked(m_lPolarisation == 1);
  m_pVertical->setChecked(m_lPolarisation == 2);
  if (!haveGraph) return;
  ApplyTransponder();
  CheckedTune(true);
  m_timer.start();
}

void CLnbTestDlg::SetUpBars() {
  for (CGradientProgressCtrl* bar : {m_pStrength, m_pQuality}) {
    SetUpSignalBar(bar);
    bar->SetPos(0);
  }
  m_pLock->setRange(0, 3);
  m_pLock->setValue(0);
}

void CLnbTestDlg::CopyToDummyLnb() {
  const auto& map = glbSettings->GetLnbMap();
  const auto entry = map.find(CLnb::DUMMY_KEY);
  if (entry == map.end() || !entry->second) {
    // A missing entry is only traced; the dialog goes on with whatever the map holds.
    TraceErr("CLnbTestDlg::OnInitDialog() Dummy-LNB not found!");
    return;
  }
  entry->second->Copy(m_Lnb);
  // Must follow Copy, which would otherwise bring in the record's own position. Tune sends
  // position 0, and the two have to agree.
  entry->second->OrbitalPos = 0;
}

std::string CLnbTestDlg::TransponderFile() const {
  std::string folder = m_strSatFolder, extension, path;
  if (folder.empty()) GetTransponderFolder(CBdaProgItem::NETWORK_DVB_S, folder, extension);
  // Uses the position of m_Lnb, not the zeroed one of the map entry, so the list is that of the
  // record's satellite.
  GetTransponderFileName(folder, path, m_Lnb.OrbitalPos);
  return path;
}

void CLnbTestDlg::FillTransponders() {
  m_pTransponders->clear();
  const CTransponderFile file(TransponderFile());
  for (int n = 1; n <= file.GetCount(); ++n) {
    DVBParam block{};
    std::string entry;
    double mhz = 0;
    if (!file.ReadSatTransponder(n, &block, entry, mhz)) continue;
    // The number in the file is kept as item data because unreadable entries are skipped. If entry
    // 2 fails, row 1 holds number 3, and ApplyTransponder still reads the right one.
    m_pTransponders->addItem(QString::fromStdString(entry), n);
  }
  if (m_pTransponders->count() > 0) m_pTransponders->setCurrentIndex(0);
}

void CLnbTestDlg::ApplyTransponder() {
  const int index = m_pTransponders->currentIndex();
  DVBParam block{};
  std::string entry;
  double mhz = 0;
  // An empty list gives index -1. Then, as after a failed read, the dialog beeps and the former
  // values stay.
  if (index < 0 || !ReadSatTransponder(TransponderFile(), m_pTransponders->itemData(index).toInt(),
                                       &block, entry, mhz)) {
    CfgBeep();
    return;
  }
  m_dFrequency = mhz;
  m_dSymbolRate = block.lSymbolRate;
  m_lPolarisation = block.lPolarisation;
  m_pHorizontal->setChecked(m_lPolarisation == 1);
  m_pVertical->setChecked(m_lPolarisation == 2);
  ShowValues();
}

void CLnbTestDlg::ShowValues() {
  m_pFrequency->setText(NumberText(m_dFrequency));
  m_pSymbolRate->setText(NumberText(m_dSymbolRate));
}

// Takes over what the edits show and tunes in either case. With the check, a value out of range
// brings up a warning but is neither corrected nor held back.
void CLnbTestDlg::CheckedTune(bool check) {
  const double frequency = LeadingNumber(m_pFrequency->text().toStdString());
  const double symbolRate = LeadingNumber(m_pSymbolRate->text().toStdString());
  if (check) {
    struct Range {
      double value;
      double lower, upper;
      const char* key;
      const char* fallback;
      QLineEdit* edit;
    };
    int minFrequency = 0, maxFrequency = 0, minRate = 0, maxRate = 0;
    // The ranges come in units a thousand times smaller than the edits, so both limits are divided
    // by 1000 before they are compared and shown.
    CBDASettings::GetFrequencyRange(minFrequency, maxFrequency);
    CBDASettings::GetSymbolRateRange(minRate, maxRate);
    const Range ranges[] = {
        {frequency, double(minFrequency / 1000), double(maxFrequency / 1000),
         "IDS_FREQUENCY_OUTOFRANGE", "The frequency must lie between %.0f and %.0f MHz.",
         m_pFrequency},
        {symbolRate, double(minRate / 1000), double(maxRate / 1000), "IDS_SYMBOLRATE_OUTOFRANGE",
         "The symbol rate must lie between %.0f and %.0f kS/s.", m_pSymbolRate},
    };
    for (const Range& range : ranges) {
      if (range.value >= range.lower && range.value <= range.upper) continue;
      const std::string text = FormatLangText(glbLangMaster.LocalizeString(range.key), "ff",
                                              range.fallback, range.lower, range.upper);
      CfgMessageBox({this, text, glbLangMaster.LocalizeString("IDS_MB_TITLE_ATTENTION"),
                     CfgButtons::Ok, CfgIcon::Warning});
      // The warning has been given, so a pending countdown must not repeat it.
      m_nCountdown = 0;
      // Shows the number that was understood: "5 abc" becomes "5". Setting the text in code does
      // not start a new countdown.
      range.edit->setText(NumberText(range.value));
    }
  }
  m_dFrequency = frequency;
  m_dSymbolRate = symbolRate;
  Tune();
}

void CLnbTestDlg::Tune() {
  DVBParam block{};
  block.lFrequency = KHzOf(m_dFrequency);
  block.lSpectralInversion = 1;
  block.lModulation = 20;  // DVB-S
  block.lSymbolRate = WholeOf(m_dSymbolRate);
  block.lPolarisation = m_lPolarisation;
  block.lOrbitalPos = 0;  // the map entry of the LNB under test
  // A card record retunes the current digital graph; it needs no tree item.
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_S);
  // Stays set once any tune succeeded; DoModal retunes the playing item only then.
  if (record.ChangeParameters(CurrentTransportGraph(m_services), &block)) m_bTuned = true;
  TraceMsg("\nTELVANA::Tune: %d KHz \t", block.lFrequency);
  // Clears the reading of the former transponder until the next timer tick brings a new one.
  ShowSignal(0, 0, FALSE);
}

void CLnbTestDlg::ShowSignal(LONG strength, LONG quality, BOOL locked) {
  m_lStrength = strength;
  m_lQuality = quality;
  m_bLocked = locked;
  m_pStrength->SetPos(int(strength));
  m_pQuality->SetPos(int(quality));
  m_pLock->setValue(locked ? 1 : 0);
}

void CLnbTestDlg::OnSelchangeTransponder() {
  ApplyTransponder();
  CheckedTune(true);
}

void CLnbTestDlg::OnTextEdited() {
  // Only the first change starts the count, so further typing does not put off the check. The tune
  // below runs unchecked, as a half-typed number would bring up a warning at each key.
  if (m_nCountdown == 0) m_nCountdown = 1;
  CheckedTune(false);
}

void CLnbTestDlg::OnPolarisation(LONG polarisation) {
  m_lPolarisation = polarisation;
  CheckedTune(true);
}

void CLnbTestDlg::OnLnbSettings() {
  CLnbConfigDlg dialog(this);
  // The settings dialog works on a copy, so Cancel leaves the record under test as it was.
  dialog.m_Lnb.Copy(m_Lnb);
  dialog.OnInitDialog();
  if (CfgRunDialog(&dialog) == QDialog::Accepted) {
    m_Lnb.Copy(dialog.m_Lnb);
    // The tuner reads the map entry, not m_Lnb, so the edited record has to be copied there before
    // tuning.
    CopyToDummyLnb();
    Tune();
  }
  CheckedTune(true);
}

void CLnbTestDlg::OnTimer() {
  if (CFilterGraph* graph = CurrentTransportGraph(m_services)) {
    // Starts from the last values, and they are shown again only if the graph reports statistics.
    LONG strength = m_lStrength, quality = m_lQuality;
    BOOL locked = m_bLocked;
    if (graph->GetSignalStatistics(strength, quality, locked))
      ShowSignal(strength, quality, locked);
  }
  if (m_nCountdown == 0) return;
  // The count starts at 1 on typing, so the ticks make it 2, 3, 4 and 5, and the fourth tick runs
  // the check.
  if (++m_nCountdown > kCheckAfter) {
    m_nCountdown = 0;
    CheckedTune(true);
  }
}

void CLnbTestDlg::accept() {
  // Takes over values typed since the last check. A warning here does not keep the dialog open.
  CheckedTune(true);
  m_timer.stop();
  QDialog::accept();
}
