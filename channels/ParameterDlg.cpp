/*
 * Shows a service's tuning values, PIDs and marks, and passes edits on to the current transport
 * graph. UpdateDVBParam fills the form from a record; the buttons read the edits back through
 * ReadTuningValues and ApplyPIDs into the working record m_ProgItem, which also carries them to
 * the graph. The tree item itself changes only in accept, which copies the working record back, so
 * Tune and Set can be tried and then cancelled without touching the item. OnInitDialog must run
 * before the dialog is used, as it localizes the controls, fills them and starts the signal timer;
 * DoModal and Create both call it.
 */
#include "channels/ParameterDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "channels/ChannelDialogs.h"
#include "channels/TreeItem.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "resources/lang/TelvanaResource.h"
#include "graph/FilterGraph.h"
#include "platform/devices/Devices.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/ProgramServices.h"
#include "settings/pages/PageControls.h"
#include "ui_ParameterDlg.h"

namespace {

constexpr const char* kSection = "DLG_IDD_SELECT_PARAMETERS";
constexpr int kTimerMs = 500;

// A signed number of an edit; 0 when the text is none.
LONG NumberOf(const QLineEdit* edit) {
  // Parsed in 64 bits and then checked against the signed 32-bit range, so a number too large
  // gives 0 instead of wrapping: "2147483647" is taken as it is, "2147483648" becomes 0.
  bool ok = false;
  const long long value = edit->text().trimmed().toLongLong(&ok);
  if (!ok || value < -2147483647LL - 1 || value > 2147483647LL) return 0;
  return static_cast<LONG>(value);
}

void SetNumber(QLineEdit* edit, long long value) { edit->setText(QString::number(value)); }

void SetEnabled(const std::vector<QWidget*>& controls, bool on) {
  for (QWidget* control : controls) control->setEnabled(on);
}

void SetVisible(const std::vector<QWidget*>& controls, bool on) {
  for (QWidget* control : controls) control->setVisible(on);
}

}  // namespace

CParameterDlg::CParameterDlg(CProgramServices& services, CTreeItem* item, QWidget* parent)
    : QDialog(parent), m_services(services), m_pItem(item), m_controls(this) {
  // The working record is a copy, so edits stay away from the item until OK. Without an item, or
  // when the item hands out no record, it stays as constructed.
  if (m_pItem) {
    CBdaProgItem* record = nullptr;
    (void)m_pItem->GetProgItem(&record);  // network items answer FALSE but hand the record
    if (record) m_ProgItem.Copy(*record);
  }
  BuildControls();
  m_timer.setInterval(kTimerMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CParameterDlg::~CParameterDlg() {
  m_timer.stop();
  // The modeless dialog may outlive the settings at the end.
  if (glbSettings) {
    // The comparison needs the IParameterDlg pointer, whose address can differ from that of the
    // QDialog part. The entry is cleared only if it still names this dialog, so a modal dialog
    // that closes leaves a registered modeless one in place.
    IParameterDlg* self = this;
    m_services.m_pParamDlg.compare_exchange_strong(self, nullptr);
  }
}

void CParameterDlg::BuildControls() {
  // The ui object is only needed here: setupUi makes the widgets children of the dialog, so the
  // pointers kept below stay valid after it goes out of scope and Qt deletes the widgets with the
  // dialog.
  Ui::ParameterDlg ui;
  ui.setupUi(this);
  m_pName = ui.stationName;
  m_pServiceId = ui.serviceId;
  m_pFrequency = ui.frequency;
  m_pSymbolRate = ui.symbolRate;
  m_pModulation = ui.modulation;
  m_pInversion = ui.inversion;
  m_pPolarisation = ui.polarisation;
  m_pBandwidth = ui.bandwidth;
  m_pOrbital = ui.orbital;
  m_pLofLow = ui.lofLow;
  m_pLofHigh = ui.lofHigh;
  m_pLnbSwitch = ui.lnbSwitch;
  m_pService = ui.service;
  m_pVideo = ui.video;
  m_pH264 = ui.h264;
  m_pAudio = ui.audio;
  m_pAC3 = ui.ac3;
  m_pTeletext = ui.teletext;
  m_pAudioList = ui.audioList;
  m_pAC3List = ui.ac3List;
  m_pAudioMode = ui.audioMode;
  m_pAC3ModeButton = ui.ac3Mode;
  m_pFavorite = ui.favorite;
  m_pCommonAccess = ui.commonAccess;
  m_pStrength = ui.strength;
  m_pQuality = ui.quality;
  m_pLock = ui.lock;
  m_pEnterAll = ui.enterAll;
  m_pSettings = ui.settings;
  FillTuningList(m_pModulation, TuningList::Modulation);
  FillTuningList(m_pInversion, TuningList::Inversion);
  FillTuningList(m_pPolarisation, TuningList::Polarisation);
  FillTuningList(m_pBandwidth, TuningList::Bandwidth);

  // The labels are in the groups too, so that a label disappears or greys out together with its
  // field.
  m_dvbsControls = {ui.polarisationLabel, m_pPolarisation, ui.orbitalLabel, m_pOrbital,
                    ui.lofLowLabel,       m_pLofLow,       ui.lofHighLabel, m_pLofHigh,
                    ui.lnbSwitchLabel,    m_pLnbSwitch};
  m_bandwidthControls = {ui.bandwidthLabel, m_pBandwidth};
  m_audioControls = {ui.audioListLabel, m_pAudioList, ui.audioLabel, m_pAudio};
  m_ac3Controls = {ui.ac3ListLabel, m_pAC3List, ui.ac3Label, m_pAC3};

  // Ties each resource id to its widget. LocalizeDialog gets its controls from this table, so a
  // control added to the form needs an entry here to be reachable by id.
  const std::pair<UINT, QWidget*> controls[] = {
      {IDC_PARAM_NAME_LABEL, ui.stationNameLabel},   {IDC_PARAM_NAME, m_pName},
      {IDC_PARAM_SERVICE_ID_LABEL, ui.serviceIdLabel}, {IDC_PARAM_SERVICE_ID, m_pServiceId},
      {IDC_PARAM_FREQUENCY_LABEL, ui.frequencyLabel}, {IDC_PARAM_FREQUENCY, m_pFrequency},
      {IDC_PARAM_SYMBOLRATE_LABEL, ui.symbolRateLabel}, {IDC_PARAM_SYMBOLRATE, m_pSymbolRate},
      {IDC_PARAM_MODULATION_LABEL, ui.modulationLabel}, {IDC_PARAM_MODULATION, m_pModulation},
      {IDC_PARAM_INVERSION_LABEL, ui.inversionLabel}, {IDC_PARAM_INVERSION, m_pInversion},
      {IDC_PARAM_POLARISATION_LABEL, ui.polarisationLabel},
      {IDC_PARAM_POLARISATION, m_pPolarisation},
      {IDC_PARAM_BANDWIDTH_LABEL, ui.bandwidthLabel}, {IDC_PARAM_BANDWIDTH, m_pBandwidth},
      {IDC_PARAM_ORBITAL_LABEL, ui.orbitalLabel},     {IDC_PARAM_ORBITAL, m_pOrbital},
      {IDC_PARAM_LOF_LOW_LABEL, ui.lofLowLabel},      {IDC_PARAM_LOF_LOW, m_pLofLow},
      {IDC_PARAM_LOF_HIGH_LABEL, ui.lofHighLabel},    {IDC_PARAM_LOF_HIGH, m_pLofHigh},
      {IDC_PARAM_LNB_SWITCH_LABEL, ui.lnbSwitchLabel}, {IDC_PARAM_LNB_SWITCH, m_pLnbSwitch},
      {IDC_PARAM_SERVICE_LABEL, ui.serviceLabel},     {IDC_PARAM_SERVICE, m_pService},
      {IDC_PARAM_VIDEO_LABEL, ui.videoLabel},         {IDC_PARAM_VIDEO_PID, m_pVideo},
      {IDC_PARAM_H264_LABEL, ui.h264Label},           {IDC_PARAM_H264_PID, m_pH264},
      {IDC_PARAM_TELETEXT_LABEL, ui.teletextLabel},   {IDC_PARAM_TELETEXT_PID, m_pTeletext},
      {IDC_PARAM_AUDIO_MODE, m_pAudioMode},           {IDC_PARAM_AC3_MODE, m_pAC3ModeButton},
      {IDC_PARAM_AUDIO_LIST_LABEL, ui.audioListLabel}, {IDC_PARAM_AUDIO_LIST, m_pAudioList},
      {IDC_PARAM_AC3_LIST_LABEL, ui.ac3ListLabel},    {IDC_PARAM_AC3_LIST, m_pAC3List},
      {IDC_PARAM_AUDIO_PID_LABEL, ui.audioLabel},     {IDC_PARAM_AUDIO_PID, m_pAudio},
      {IDC_PARAM_AC3_PID_LABEL, ui.ac3Label},         {IDC_PARAM_AC3_PID, m_pAC3},
      {IDC_PARAM_FAVORITE, m_pFavorite},              {IDC_PARAM_CA, m_pCommonAccess},
      {IDC_PARAM_STRENGTH_LABEL, ui.strengthLabel},   {IDC_PARAM_STRENGTH, m_pStrength},
      {IDC_PARAM_QUALITY_LABEL, ui.qualityLabel},     {IDC_PARAM_QUALITY, m_pQuality},
      {IDC_PARAM_LOCK_LABEL, ui.lockLabel},           {IDC_PARAM_LOCK, m_pLock},
      {IDC_PARAM_TUNE, ui.tune},                      {IDC_PARAM_SET, ui.set},
      {IDC_PARAM_ENTER_ALL, m_pEnterAll},             {IDC_PARAM_SETTINGS, m_pSettings},
      {IDOK, ui.ok},                                  {IDCANCEL, ui.cancel},
  };
  for (const auto& [id, control] : controls) m_controls.Add(id, control);

  // The handlers hang on clicked and activated, which Qt emits for user actions but not for
  // setChecked or setCurrentIndex. Filling the form from code therefore never runs a handler or
  // marks a value as edited.
  connect(ui.tune, &QPushButton::clicked, this, [this] { OnTune(); });
  connect(ui.set, &QPushButton::clicked, this, [this] { OnSet(); });
  connect(ui.ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(ui.cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(m_pAudioMode, &QRadioButton::clicked, this, [this] { OnAudioMode(); });
  connect(m_pAC3ModeButton, &QRadioButton::clicked, this, [this] { OnAC3Mode(); });
  connect(m_pAudioList, &QComboBox::activated, this, [this](int entry) { OnAudioChosen(entry); });
  connect(m_pAC3List, &QComboBox::activated, this, [this](int entry) { OnAC3Chosen(entry); });
  connect(m_pFavorite, &QCheckBox::clicked, this, [this] { OnFavorite(); });
  connect(m_pCommonAccess, &QCheckBox::clicked, this, [this] { OnCommonAccess(); });
  // Both groups start hidden, until ShowNetworkControls learns a network type.
  SetVisible(m_dvbsControls, false);
  SetVisible(m_bandwidthControls, false);
}

int CParameterDlg::DoModal() {
  if (RefuseWhileRecording(parentWidget())) return QDialog::Rejected;
  OnInitDialog();
  const int result = CfgRunDialog(this);
  // The timer is stopped here as well, so no polling goes on after the dialog has returned,
  // whichever way it ended.
  m_timer.stop();
  return result;
}

BOOL CParameterDlg::Create() {
  // Set before OnInitDialog, which reads the flag to decide whether to request a graph; done reads
  // it later to delete the dialog. The window is only prepared here, not shown.
  m_bModeless = true;
  setModal(false);
  OnInitDialog();
  return TRUE;
}

void CParameterDlg::OnInitDialog() {
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog(kSection, &m_controls, &m_toolTips);
  // The modeless form reaches no graph, so it leaves the current slot's graph as it is.
  if (!m_bModeless) RequestDigitalGraph(m_services);
  // Looked up after the request above, so that the form works with the graph that is current
  // afterwards. It may still be null.
  CFilterGraph* graph = CurrentTransportGraph(m_services);
  // Without a graph the record's own values are shown all the same: OK writes them back.
  if (m_pItem) UpdateDVBParam(graph ? graph->GetNetworkType() : 0, m_pItem, &m_ProgItem);
  m_pStrength->setRange(0, 100);
  m_pQuality->setRange(0, 100);
  m_pLock->setRange(0, 1);
  m_timer.start();
  // The two buttons have no action.
  m_pEnterAll->hide();
  m_pSettings->hide();
  // These three cannot be typed into, but ReadTuningValues still reads them, so the values shown
  // go back into the block.
  m_pFrequency->setEnabled(false);
  m_pSymbolRate->setEnabled(false);
  m_pInversion->setEnabled(false);
}

void CParameterDlg::ShowNetworkControls(int networkType) {
  SetVisible(m_dvbsControls, networkType == CBdaProgItem::NETWORK_DVB_S);
  SetVisible(m_bandwidthControls, networkType == CBdaProgItem::NETWORK_DVB_C ||
                                      networkType == CBdaProgItem::NETWORK_DVB_T);
}

void CParameterDlg::UpdateDVBParam(int networkType, ITreeItem* treeItem, CBdaProgItem* record) {
  // Anything but a CTreeItem leaves the form as it was, since the name and the favourite mark come
  // from the item and not from the record.
  auto* item = dynamic_cast<CTreeItem*>(treeItem);
  if (!item) return;
  // A caller may pass no record; the item's own is shown then.
  if (!record) (void)item->GetProgItem(&record);
  if (!record) return;
  // FillTracks appends its entries, and the modeless form is refilled again and again: without
  // clearing, the tracks of the previous service would remain in the lists.
  m_pAudioList->clear();
  m_pAC3List->clear();
  // Type 0 means that no graph gave one, so the record's own network type decides.
  if (networkType == 0) networkType = int(record->GetNetworkType());
  const DVBParam& block = record->m_DVBParam;
  bool known = true;
  switch (networkType) {
    case CBdaProgItem::NETWORK_DVB_S: {
      SetNumber(m_pSymbolRate, block.lSymbolRate);
      SelectTuningValue(m_pPolarisation, block.lPolarisation);
      SetNumber(m_pOrbital, block.lOrbitalPos);
      CLnb* lnb = nullptr;
      // The oscillator and switch values belong to the LNB settings of the orbital position, not
      // to the record. They are only displayed: ReadTuningValues does not read them back.
      if (glbSettings && glbSettings->GetParamLNB(block.lOrbitalPos, lnb) && lnb) {
        SetNumber(m_pLofLow, lnb->LowOscillator);
        SetNumber(m_pLofHigh, lnb->HighOscillator);
        SetNumber(m_pLnbSwitch, lnb->LNBSwitch);
      } else {
        TraceErr("CParameterDlg::UpdateDVBParam: GetParamLNB() failed!");
        TraceErr("CParameterDlg::InitControlsDVBS() pLNB = NULL");
      }
      break;
    }
    case CBdaProgItem::NETWORK_DVB_C:
      SetNumber(m_pSymbolRate, block.lSymbolRate);
      // For cable the block keeps the bandwidth choice in lPolarisation. ReadTuningValues uses the
      // same field, and the two must stay in step.
      SelectTuningValue(m_pBandwidth, block.lPolarisation);
      break;
    case CBdaProgItem::NETWORK_DVB_T:
      // For terrestrial the block keeps the bandwidth in lSymbolRate, so the symbol rate edit
      // shows 0 and the value goes to the bandwidth list instead.
      SetNumber(m_pSymbolRate, 0);
      SelectTuningValue(m_pBandwidth, block.lSymbolRate);
      break;
    default:
      TraceErr("CParameterDlg::UpdateDVBParam: Unknown Network Type!");
      known = false;
  }
  // With an unknown type the tuning fields and the visible groups stay as they were, while the
  // name, marks and PIDs below are still filled.
  if (known) {
    ShowNetworkControls(networkType);
    SetNumber(m_pFrequency, block.lFrequency);
    SelectTuningValue(m_pModulation, block.lModulation);
    SelectTuningValue(m_pInversion, block.lSpectralInversion);
  }
  // OK gives the item this id back, so a numbered favourite keeps its number unless unchecked.
  m_nFavorite = item->GetFavoriteID();
  m_pFavorite->setChecked(item->IsFavorite());
  // Every nonzero mark shows as checked, and ApplyPIDs stores it as 1.
  m_nCommonAccess = record->m_dwScrambled ? 1 : 0;
  m_pCommonAccess->setChecked(m_nCommonAccess != 0);
  m_pName->setText(QString::fromStdString(item->GetName()));
  SetNumber(m_pServiceId, record->m_wServiceID);
  FillTracks(*record);
  SetNumber(m_pVideo, record->m_wVideoPID);
  SetNumber(m_pH264, record->m_wH264PID);
  SetNumber(m_pAudio, record->m_wAudioPID);
  SetNumber(m_pAC3, record->m_wAC3PID);
  SetNumber(m_pTeletext, record->m_wTeletextPID);
}

void CParameterDlg::FillTracks(const CBdaProgItem& record) {
  const std::string format = glbLangMaster.LocalizeString("IDS_FORMAT_AUDIOSTREAM");
  auto fill = [&](QComboBox* combo, const auto& tracks, WORD selected) {
    int match = -1;
    for (size_t i = 0; i < tracks.size(); ++i) {
      // Empty slots are skipped but still counted in the number: with slots 0 and 2 in use, the
      // entries are numbered 1 and 3 and sit at positions 0 and 1. That is why the match is taken
      // from the combo's count and not from i.
      if (!tracks[i]) continue;
      const std::string text = FormatLangText(format, "d", "Audio %d", int(i + 1));
      combo->addItem(QString::fromStdString(text), int(tracks[i]->m_wPID));
      if (match < 0 && tracks[i]->m_wPID == selected) match = combo->count() - 1;
    }
    // The first track with the selected PID wins; without one, -1 leaves the list with no
    // selection.
    combo->setCurrentIndex(match);
  };
  fill(m_pAudioList, record.m_pAudioTracks, record.m_wAudioPID);
  fill(m_pAC3List, record.m_pAC3Tracks, record.m_wAC3PID);
  // Matched entry or not, the mode follows what the current graph plays.
  SetAudioMode(glbSettings && glbSettings->IsAC3Active(FALSE));
}

void CParameterDlg::SetAudioMode(bool ac3) {
  // Disabling only blocks input: ApplyPIDs sends both the audio and the AC-3 PID in either mode,
  // with m_nAC3Mode telling which is wanted.
  SetEnabled(m_ac3Controls, ac3);
  SetEnabled(m_audioControls, !ac3);
  m_pAC3ModeButton->setChecked(ac3);
  m_pAudioMode->setChecked(!ac3);
  m_nAC3Mode = ac3 ? 1 : 0;
}

void CParameterDlg::OnAudioMode() { SetAudioMode(false); }
void CParameterDlg::OnAC3Mode() { SetAudioMode(true); }

void CParameterDlg::OnAudioChosen(int entry) {
  if (entry < 0) return;
  // The choice goes into the working record and the edit only. The graph gets it with the next Set
  // or OK, when ApplyPIDs reads the edit.
  m_ProgItem.m_wAudioPID = WORD(m_pAudioList->itemData(entry).toInt());
  SetNumber(m_pAudio, m_ProgItem.m_wAudioPID);
}

void CParameterDlg::OnAC3Chosen(int entry) {
  if (entry < 0) return;
  m_ProgItem.m_wAC3PID = WORD(m_pAC3List->itemData(entry).toInt());
  SetNumber(m_pAC3, m_ProgItem.m_wAC3PID);
}

void CParameterDlg::OnFavorite() { m_nFavorite = m_pFavorite->isChecked() ? 2 : 1; }
void CParameterDlg::OnCommonAccess() { m_nCommonAccess = m_pCommonAccess->isChecked() ? 1 : 0; }

void CParameterDlg::ReadTuningValues(DVBParam& block) {
  // Kept to detect below whether the edits describe another transponder.
  const DVBParam before = block;
  const LONG frequency = NumberOf(m_pFrequency);
  const LONG symbolRate = NumberOf(m_pSymbolRate);
  const LONG modulation = SelectedTuningValue(m_pModulation);
  const LONG inversion = SelectedTuningValue(m_pInversion);
  // The working record's network type picks the fields to write. For any other type the block
  // keeps its values.
  const DWORD network = m_ProgItem.GetNetworkType();
  if (network == CBdaProgItem::NETWORK_DVB_S || network == CBdaProgItem::NETWORK_DVB_C ||
      network == CBdaProgItem::NETWORK_DVB_T) {
    block.lFrequency = frequency;
    block.lSpectralInversion = inversion;
    block.lModulation = modulation;
  }
  if (network == CBdaProgItem::NETWORK_DVB_S) {
    block.lSymbolRate = symbolRate;
    block.lPolarisation = SelectedTuningValue(m_pPolarisation);
    block.lOrbitalPos = NumberOf(m_pOrbital);
  } else if (network == CBdaProgItem::NETWORK_DVB_C) {
    block.lSymbolRate = symbolRate;
    block.lPolarisation = SelectedTuningValue(m_pBandwidth);
  } else if (network == CBdaProgItem::NETWORK_DVB_T) {
    // The symbol rate edit is passed over here: it shows 0 for terrestrial, and writing that would
    // wipe out the bandwidth held in this field.
    block.lSymbolRate = SelectedTuningValue(m_pBandwidth);
  }
  // The delivery details (code rate, pipe, ...) are those of the transponder the record was
  // found on: another one edited in gets none of them.
  if (block.lFrequency != before.lFrequency || block.lModulation != before.lModulation ||
      block.lSymbolRate != before.lSymbolRate || block.lPolarisation != before.lPolarisation)
    SetDeliveryDetails(block, {});
  m_pService->clear();
}

void CParameterDlg::OnTune() {
  // The ids stay the record's: they make the service's key.
  DVBParam block = m_ProgItem.m_DVBParam;
  // Works on a copy of the block, so ChangeParameters receives the new values while the record
  // still has its old ones.
  ReadTuningValues(block);
  m_ProgItem.ChangeParameters(CurrentTransportGraph(m_services), &block);
}

void CParameterDlg::ApplyPIDs(bool onlyWithAC3PID) {
  const LONG serviceId = NumberOf(m_pServiceId);
  // A number that is no service id would give the record another key; it keeps its own.
  if (serviceId >= 0 && serviceId <= 0xFFFF) m_ProgItem.m_wServiceID = WORD(serviceId);
  m_ProgItem.m_dwScrambled = DWORD(m_nCommonAccess);
  const LONG ac3 = NumberOf(m_pAC3);
  // With AC-3 mode on and a PID of 0, Set sends 0 for the mode, whereas the second call in accept
  // sends 1 and so keeps the user's choice.
  const LONG useDolby = onlyWithAC3PID && ac3 <= 0 ? 0 : m_nAC3Mode;
  m_ProgItem.ChangePIDs(CurrentTransportGraph(m_services), NumberOf(m_pVideo), NumberOf(m_pH264),
                        NumberOf(m_pTeletext), NumberOf(m_pAudio), ac3, useDolby);
}

void CParameterDlg::OnSet() { ApplyPIDs(true); }

void CParameterDlg::OnTimer() {
  CFilterGraph* graph = CurrentTransportGraph(m_services);
  LONG strength = 0, quality = 0;
  BOOL locked = FALSE;
  // A failed reading leaves the last values on the bars. QProgressBar also ignores a value outside
  // its range, so a strength above 100 does not move the bar.
  if (!graph || !graph->GetSignalStatistics(strength, quality, locked)) return;
  m_pStrength->setValue(int(strength));
  m_pQuality->setValue(int(quality));
  m_pLock->setValue(locked ? 1 : 0);
}

void CParameterDlg::accept() {
  m_timer.stop();
  // Tuning values go first, then the PIDs, as with the two buttons pressed in turn. This happens
  // even without an item or for a folder, where nothing is written back.
  OnTune();
  OnSet();
  if (m_pItem && !m_pItem->IsFolder()) {
    m_pItem->SetFavoriteID(m_nFavorite);
    // Applied again with the AC-3 mode as chosen, before the copy below, so that the item's record
    // receives the result of this call.
    ApplyPIDs(false);
    CBdaProgItem* record = nullptr;
    (void)m_pItem->GetProgItem(&record);
    if (record) record->Copy(m_ProgItem);
  }
  QDialog::accept();
}

void CParameterDlg::reject() {
  m_timer.stop();
  QDialog::reject();
}

void CParameterDlg::done(int result) {
  // QDialog::accept and QDialog::reject both end here. A modal dialog belongs to the caller of
  // DoModal; the modeless one is deleted through the event loop, after the handlers still running
  // on it have returned.
  QDialog::done(result);
  if (m_bModeless) deleteLater();
}
