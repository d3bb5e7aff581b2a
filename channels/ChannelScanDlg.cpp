/*
 * Runs the digital channel scan dialog: it turns the tuning fields, or a transponder file, into a
 * job for the scan engine and puts the services that come back into the channel tree. OnInitDialog
 * binds the dialog to the current digital graph and builds tuner, collector and engine in that
 * order, then starts a thread that steps the engine. The Scan button packs the widget values into
 * a job. The engine's reports are posted to the GUI thread, so widgets are touched there alone.
 * m_bRunning says whether a scan is wanted, while m_bBusy stays set until the engine has reported
 * its end, and it blocks leaving the dialog meanwhile.
 */
#include "channels/ChannelScanDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "channels/ChannelDialogs.h"
#include "channels/ChannelScanTree.h"
#include "channels/ChannelTree.h"
#include "channels/TreeItem.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "platform/threads/HandOver.h"
#include "platform/threads/Wait.h"
#include "resources/lang/TelvanaResource.h"
#include "graph/FilterGraph.h"
#include "platform/media/ClassIds.h"
#include "platform/media/DeviceMoniker.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"
#include "settings/TransponderFile.h"
#include "ui/GradientProgressCtrl.h"
#include "settings/pages/PageControls.h"
#include "si/ProgramListApp.h"
#include "ui_ChannelScanDlg.h"

namespace {

constexpr const char* kSection = "DLG_IDD_SEARCH_DIGITAL";
// Time limit for stopping the thread; it is longer than one cycle's sleep of 100 ms, so a thread
// that is merely sleeping can wake up and end within it.
constexpr DWORD kThreadStopMs = 300;
constexpr DWORD kCycleMs = 100;
// Cable rates tried when a chosen key has no entry.
constexpr ScanRate kDefaultCableRate{6900, tuning::kModulationQam64};

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// Reading stops at the first character that is no decimal digit, so "27500 x" gives 27500, and an
// empty or non-numeric field gives 0 rather than an error.
LONG NumberOf(const QString& text) { return LONG(std::strtol(text.toStdString().c_str(), nullptr, 10)); }

// The LNB record whose settings key an entry of the LNB list carries; null when there is none.
const CLnb* LnbOfEntry(const QVariant& key) {
  // The returned pointer is borrowed from the settings' map, so use it at once and don't keep it
  // across a change of the LNB settings.
  const auto& map = glbSettings->GetLnbMap();
  const auto found = map.find(key.toString().toStdString());
  return found == map.end() ? nullptr : found->second.get();
}

// Whether the graph's receiver has DVB-T2: the device of its tuner component (found as the
// engine finds it, by tuner name and hardware index) asked for a DVB-T2 tuning.
bool ReceiverHasT2(const CFilterGraph& graph) {
  const CParamDevice* device = graph.GetDevice();
  if (!device) return false;
  const std::string tuner = FieldText(device->m_Digital.szTunerName);
  namespace media = platform::media;
  // Both name and hardware index must match, since two tuners of the same model can carry the same
  // friendly name. The first match decides the answer; later components are not looked at.
  for (const media::DeviceMoniker& moniker :
       media::EnumerateDeviceComponents(media::category::NetworkTuner)) {
    if (moniker.FriendlyName() != tuner ||
        moniker.Receiver().medium.id != uint32_t(device->m_Digital.nHwIndex))
      continue;
    const auto opened = media::OpenReceiverDevice(moniker.Receiver().devicePath);
    platform::TuneRequest t2;
    t2.groundSystem = platform::GroundSystem::TerrestrialT2;
    // A device that can't be opened counts as having no DVB-T2, so the scan then leaves T2 out
    // instead of failing.
    return opened && opened->HasSystemFor(t2);
  }
  return false;
}

}  // namespace

// Steps the engine every 100 ms until stopped.
class CDigitalSearch::ScanThread : public CWorkerThread {
 public:
  explicit ScanThread(CChannelScan& engine) : m_engine(engine) {}
  // The stop belongs here and not in a base destructor: Run is virtual and uses m_engine, and both
  // are gone once this class's part of the object has been destroyed.
  ~ScanThread() override { StopAndWait(kThreadStopMs); }
  int Run() override {
    m_engine.Step();
    platform::Sleep(kCycleMs);
    return 1;
  }

 private:
  CChannelScan& m_engine;
};

// The graph found when the dialog was set up, reached under the slot lock and only while the
// slot still holds it (a replaced graph is never touched).
class CDigitalSearch::GraphTuner : public IScanTuner {
 public:
  // The graph is remembered by its reference number, not by pointer, so each call can check that
  // the slot still holds the same one. The service id is fixed when the dialog is set up and goes
  // along with every tuning.
  GraphTuner(CProgramServices& services, int pip, int64_t ref, WORD serviceId)
      : m_services(services), m_pip(pip), m_ref(ref), m_serviceId(serviceId) {}
  BOOL Tune(const DVBParam& block) override {
    return UseSlotGraph(m_services, m_pip, m_ref, [&](CFilterGraph& graph) {
      graph.ChangeParameters(m_serviceId, &block);
      return TRUE;
    });
  }
  BOOL GetSignal(LONG& strength, LONG& quality, BOOL& locked) override {
    return UseSlotGraph(m_services, m_pip, m_ref, [&](CFilterGraph& graph) {
      return graph.GetSignalStatistics(strength, quality, locked);
    });
  }

 private:
  CProgramServices& m_services;
  int m_pip;
  int64_t m_ref;
  WORD m_serviceId;
};

// The normal way in: default options, so OnInitDialog creates the collector itself and takes the
// folder of the transponder files from the settings side.
CDigitalSearch::CDigitalSearch(CProgramServices& services, CTreeItem* item, QWidget* parent)
    : CDigitalSearch(services, item, parent, Options{}) {}

CDigitalSearch::CDigitalSearch(CProgramServices& services, CTreeItem* item, QWidget* parent,
                               Options options)
    : QDialog(parent),
      m_services(services),
      m_pItem(item),
      m_strFolder(std::move(options.transponderFolder)),
      m_bThread(options.thread),
      m_pCollector(std::move(options.collector)),
      m_controls(this) {
  // Only the widgets exist after construction. The graph, the engine and the thread wait for
  // OnInitDialog, so a dialog that is built but never run doesn't ask for a digital graph.
  BuildControls();
}

CDigitalSearch::~CDigitalSearch() {
  // The thread goes first: it steps the engine, which reports to this dialog.
  m_pThread.reset();
  // The engine was built on references to the collector, and the dialog's own collector on a
  // reference to the program list, so they are released from the user down to the used.
  m_engine.reset();
  m_pCollector.reset();
  m_pProgramList.reset();
}

// Creates the widgets and registers them under their control ids. The ids serve twice:
// LocalizeDialog gets its texts in through them, and other methods look widgets up with
// m_controls.Find.
void CDigitalSearch::BuildControls() {
  Ui::DigitalSearch ui;
  ui.setupUi(this);
  m_pLnb = ui.lnb;
  m_pFrequency = ui.frequency;
  m_pSymbolRate = ui.symbolRate;
  m_pModulation = ui.modulation;
  m_pInversion = ui.inversion;
  m_pPolarisation = ui.polarisation;
  m_pBandwidth = ui.bandwidth;
  m_pLnbSwitch = ui.lnbSwitch;
  m_pLofHigh = ui.lofHigh;
  m_pLofLow = ui.lofLow;
  m_pAll = ui.all;
  m_pDeleteOld = ui.deleteOld;
  m_pFast = ui.fast;
  m_pOffset = ui.offset;
  m_pStrength = ui.strength;
  m_pQuality = ui.quality;
  m_pLock = ui.lock;
  m_pProgress = ui.progress;
  m_pStatus = ui.status;
  m_pResults = ui.results;
  m_pAdd = ui.add;
  m_pProvider = ui.provider;
  m_pBouquet = ui.bouquet;
  m_pDetailsGroup = ui.detailsGroup;
  m_pDetails[0] = ui.detailsTables;
  m_pDetails[1] = ui.detailsTransponder;
  m_pScan = ui.scan;
  m_pExit = ui.exit;
  FillTuningList(m_pModulation, TuningList::Modulation);
  FillTuningList(m_pInversion, TuningList::Inversion);
  FillTuningList(m_pPolarisation, TuningList::Polarisation);
  FillTuningList(m_pBandwidth, TuningList::Bandwidth);
  // The order is a contract with OnSelectResult, which writes the PIDs by position: video, audio,
  // AC3, teletext, data.
  const std::pair<UINT, QLineEdit*> pids[] = {
      {IDC_SCAN_VIDEO_PID, ui.videoPid}, {IDC_SCAN_AUDIO_PID, ui.audioPid},
      {IDC_SCAN_AC3_PID, ui.ac3Pid}, {IDC_SCAN_TELETEXT_PID, ui.teletextPid},
      {IDC_SCAN_DATA_PID, ui.dataPid}};
  for (int i = 0; i < 5; ++i) {
    m_pPids[i] = pids[i].second;
    m_controls.Add(pids[i].first, m_pPids[i]);
  }
  // The order is fixed here too: OnSelectResult ticks TV, radio, data and scrambled by index 0 to
  // 3.
  const std::pair<UINT, QCheckBox*> kinds[] = {
      {IDC_SCAN_TV, ui.tv}, {IDC_SCAN_RADIO, ui.radio}, {IDC_SCAN_DATA, ui.data}, {IDC_SCAN_CA, ui.ca}};
  for (int i = 0; i < 4; ++i) {
    m_pKinds[i] = kinds[i].second;
    m_controls.Add(kinds[i].first, m_pKinds[i]);
  }
  const std::pair<UINT, QLabel*> labels[] = {
      {IDC_SCAN_LNB_LABEL, ui.lnbLabel},           {IDC_SCAN_FREQUENCY_LABEL, ui.frequencyLabel},
      {IDC_SCAN_SYMBOLRATE_LABEL, ui.symbolRateLabel}, {IDC_SCAN_MODULATION_LABEL, ui.modulationLabel},
      {IDC_SCAN_INVERSION_LABEL, ui.inversionLabel}, {IDC_SCAN_POLARISATION_LABEL, ui.polarisationLabel},
      {IDC_SCAN_BANDWIDTH_LABEL, ui.bandwidthLabel}, {IDC_SCAN_LNB_SWITCH_LABEL, ui.lnbSwitchLabel},
      {IDC_SCAN_LOF_HIGH_LABEL, ui.lofHighLabel},  {IDC_SCAN_LOF_LOW_LABEL, ui.lofLowLabel},
      {IDC_SCAN_STRENGTH_LABEL, ui.strengthLabel}, {IDC_SCAN_QUALITY_LABEL, ui.qualityLabel},
      {IDC_SCAN_LOCK_LABEL, ui.lockLabel},         {IDC_SCAN_PROGRESS_LABEL, ui.progressLabel},
      {IDC_SCAN_RESULTS_LABEL, ui.resultsLabel},   {IDC_SCAN_VIDEO_LABEL, ui.videoPidLabel},
      {IDC_SCAN_AUDIO_LABEL, ui.audioPidLabel},    {IDC_SCAN_AC3_LABEL, ui.ac3PidLabel},
      {IDC_SCAN_TELETEXT_LABEL, ui.teletextPidLabel}, {IDC_SCAN_DATA_LABEL, ui.dataPidLabel},
      {IDC_SCAN_PROVIDER_LABEL, ui.providerLabel}, {IDC_SCAN_BOUQUET_LABEL, ui.bouquetLabel}};
  for (const auto& [id, label] : labels) m_controls.Add(id, label);
  QGroupBox* tuning = ui.tuning;
  QGroupBox* signal = ui.signal;
  QGroupBox* results = ui.searchResults;

  connect(m_pScan, &QPushButton::clicked, this, [this] { OnBnClickedScan(); });
  connect(m_pExit, &QPushButton::clicked, this, [this] { OnExit(); });
  connect(m_pAdd, &QPushButton::clicked, this, [this] { AddToList(); });
  // The check boxes are connected through clicked, not toggled, so setChecked calls in the code
  // neither write settings nor start handlers. OnBnClickedEnterDvb and OnInitDialog rely on that.
  connect(m_pAll, &QCheckBox::clicked, this, [this] { OnAllFrequencies(); });
  connect(m_pFast, &QCheckBox::clicked, this,
          [](bool on) { glbSettings->FastScan = on ? 1 : 0; });
  connect(m_pOffset, &QCheckBox::clicked, this, [this](bool on) {
    // Pass 0 switches the offset search on and -1 switches it off. Unticking writes 0 only when
    // the setting isn't negative, because a negative value hides this box in OnInitDialog and has
    // to survive.
    m_nOffsetPass = on ? 0 : -1;
    if (on)
      glbSettings->UKOffsetOpt = 1;
    else if (glbSettings->UKOffsetOpt >= 0)
      glbSettings->UKOffsetOpt = 0;
  });
  // activated fires on a choice by the user, not on setCurrentIndex, so code that selects an entry
  // must call the handler itself, as LoadTransponderList and ShowServices do.
  connect(m_pFrequency, &QComboBox::activated, this, [this](int index) { OnSelectTransponder(index); });
  connect(m_pLnb, &QComboBox::activated, this, [this](int index) { OnSelectLnb(index); });
  connect(m_pResults, &QComboBox::activated, this, [this](int index) { OnSelectResult(index); });

  const std::pair<UINT, QWidget*> controls[] = {
      {IDC_SCAN_LNB, m_pLnb},           {IDC_SCAN_FREQUENCY, m_pFrequency},
      {IDC_SCAN_SYMBOLRATE, m_pSymbolRate}, {IDC_SCAN_MODULATION, m_pModulation},
      {IDC_SCAN_INVERSION, m_pInversion}, {IDC_SCAN_POLARISATION, m_pPolarisation},
      {IDC_SCAN_BANDWIDTH, m_pBandwidth}, {IDC_SCAN_LNB_SWITCH, m_pLnbSwitch},
      {IDC_SCAN_LOF_HIGH, m_pLofHigh},   {IDC_SCAN_LOF_LOW, m_pLofLow},
      {IDC_SCAN_START, m_pScan},         {IDC_SCAN_EXIT, m_pExit},
      {IDC_SCAN_ADD, m_pAdd},            {IDC_SCAN_ALL, m_pAll},
      {IDC_SCAN_DELETE_OLD, m_pDeleteOld}, {IDC_SCAN_FAST, m_pFast},
      {IDC_SCAN_OFFSET, m_pOffset},      {IDC_SCAN_RESULTS, m_pResults},
      {IDC_SCAN_PROVIDER, m_pProvider},  {IDC_SCAN_BOUQUET, m_pBouquet},
      {IDC_SCAN_STRENGTH, m_pStrength},  {IDC_SCAN_QUALITY, m_pQuality},
      {IDC_SCAN_LOCK, m_pLock},          {IDC_SCAN_PROGRESS, m_pProgress},
      {IDC_SCAN_STATUS, m_pStatus},      {IDC_SCAN_DETAILS_GROUP, m_pDetailsGroup},
      {IDC_SCAN_DETAILS_TABLES, m_pDetails[0]}, {IDC_SCAN_DETAILS_TRANSPONDER, m_pDetails[1]},
      {IDC_SCAN_TUNING_GROUP, tuning},   {IDC_SCAN_SIGNAL_GROUP, signal},
      {IDC_SCAN_RESULT_GROUP, results},
  };
  for (const auto& [id, control] : controls) m_controls.Add(id, control);
  // This emits no clicked signal; the controls that depend on the box get their state later, when
  // OnInitDialog calls SetScanning(false).
  m_pAll->setChecked(true);
}

int CDigitalSearch::DoModal() {
  // The result is ignored on purpose of flow: without a graph the dialog still opens, with the
  // Scan button disabled, and is left through Exit as usual.
  OnInitDialog();
  const int result = CfgRunDialog(this);
  // Closed from outside (the program ends): the scan stops, and the list is saved all the same.
  m_pThread.reset();
  // Leaving through Exit has already saved and set m_bSaved, so this runs only for a dialog that
  // was ended some other way.
  if (!m_bSaved) SaveAndRefresh();
  // The scan client goes with the dialog's end, so the PID monitor takes the tables again.
  m_engine.reset();
  m_pCollector.reset();
  m_pProgramList.reset();
  m_bSetUp = false;
  return result;
}

BOOL CDigitalSearch::OnInitDialog() {
  // Set-up happens once per dialog object. A repeated call reports whether the set-up stands and
  // builds nothing, so a running engine isn't replaced.
  if (m_bInitialised) return m_bSetUp ? TRUE : FALSE;
  m_bInitialised = true;
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog(kSection, &m_controls, &m_toolTips);
  RequestDigitalGraph(m_services);
  CFilterGraph* graph = CurrentTransportGraph(m_services);
  if (!graph) {
    TraceErr("CDigitalSearch::OnInitDialog() no digital graph");
    m_pScan->setEnabled(false);
    return FALSE;
  }
  m_bSetUp = true;
  m_nNetworkType = DWORD(graph->GetNetworkType());
  // The device is opened for the T2 question on a terrestrial network only; for satellite and
  // cable the check stops before that.
  m_bHasT2 = m_nNetworkType == CBdaProgItem::NETWORK_DVB_T && ReceiverHasT2(*graph);
  CBdaProgItem* record = nullptr;
  if (!m_pItem || !m_pItem->GetProgItem(&record) || !record)
    TraceErr("Error: CDigitalSearch::OnBnClickedEnterDvb GetProgItem failed!");
  // A missing channel record is not fatal: tuning then goes out with service id 0.
  m_pTuner = std::make_unique<GraphTuner>(m_services, int(glbSettings->LastPIP),
                                          graph->GetGraphRef(),
                                          record ? record->m_wServiceID : WORD(0));
  // A collector handed in through the options is kept. Otherwise the program list must be created
  // first, since the collector holds a reference to it.
  if (!m_pCollector) {
    m_pProgramList = std::make_unique<CProgramListApp>();
    m_pCollector = std::make_unique<CProgramListCollector>(*m_pProgramList);
  }
  m_engine = std::make_unique<CChannelScan>(*m_pTuner, *m_pCollector, static_cast<IScanSink&>(*this));

  // The file number: the digits before ".ini" of the region setting.
  std::string name = glbSettings->IniFileName;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // atoi reads the leading digits, so "12.ini" gives 12 and a name that starts with a letter gives
  // 0. The length test leaves out a bare ".ini". This must come before SetStartValues, which loads
  // the transponder file by this number.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ini") == 0)
    m_nFileNumber = WORD(std::atoi(name.c_str()));
  SetStartValues();
  for (CGradientProgressCtrl* bar : {m_pStrength, m_pQuality}) SetUpSignalBar(bar);
  m_pLock->setRange(0, 1);
  m_pProgress->setRange(0, 100);
  m_pFast->setChecked(glbSettings->FastScan != 0);
  const bool terrestrial = m_nNetworkType == CBdaProgItem::NETWORK_DVB_T;
  m_pOffset->setVisible(terrestrial && glbSettings->UKOffsetOpt >= 0);
  m_pOffset->setChecked(terrestrial && glbSettings->UKOffsetOpt > 0);
  m_nOffsetPass = terrestrial && glbSettings->UKOffsetOpt > 0 ? 0 : -1;
  m_pDetailsGroup->setVisible(glbSettings->ShowScanState != 0);
  // Brings the buttons and fields into the idle state, now that the network type and the check
  // boxes they depend on are settled.
  SetScanning(false);
  OnStatus(0, FALSE);
  // The thread starts last, because from then on the engine is stepped in parallel and must find
  // everything complete. With the thread option off nothing here steps the engine; that is left to
  // the caller.
  if (m_bThread) {
    m_pThread = std::make_unique<ScanThread>(*m_engine);
    m_pThread->Start();
  }
  return TRUE;
}

// Fills the fields with defaults for the network type and then loads the lists. The order matters:
// LoadTransponderList takes inversion, modulation and symbol rate from the fields as the basis of
// each entry, and on satellite FillLnbs first has to set the file number.
void CDigitalSearch::SetStartValues() {
  const bool sat = m_nNetworkType == CBdaProgItem::NETWORK_DVB_S;
  const bool cable = m_nNetworkType == CBdaProgItem::NETWORK_DVB_C;
  SelectTuningValue(m_pInversion, tuning::kInversionAutomatic);
  SelectTuningValue(m_pBandwidth, tuning::kBandwidthAuto);
  if (sat) {
    // Frequencies are in kHz, so the satellite values below stand for a transponder at 11.835 GHz
    // and an LNB with oscillators at 9.75 and 10.6 GHz that switches at 11.7 GHz.
    m_pFrequency->setEditText("11835000");
    SelectTuningValue(m_pModulation, tuning::kModulationQpsk);
    m_pSymbolRate->setText("27500");
    SelectTuningValue(m_pPolarisation, 1);
    m_pLnbSwitch->setText("11700000");
    m_pLofHigh->setText("10600000");
    m_pLofLow->setText("9750000");
    FillLnbs();
  } else {
    m_pFrequency->setEditText(cable ? "394000" : "722000");
    SelectTuningValue(m_pModulation, tuning::kModulationQam64);
    m_pSymbolRate->setText("6900");
  }
  for (UINT id : {IDC_SCAN_LNB, IDC_SCAN_LNB_LABEL, IDC_SCAN_POLARISATION,
                  IDC_SCAN_POLARISATION_LABEL, IDC_SCAN_LNB_SWITCH, IDC_SCAN_LNB_SWITCH_LABEL,
                  IDC_SCAN_LOF_HIGH, IDC_SCAN_LOF_HIGH_LABEL, IDC_SCAN_LOF_LOW,
                  IDC_SCAN_LOF_LOW_LABEL})
    m_controls.Find(id)->setVisible(sat);
  for (UINT id : {IDC_SCAN_BANDWIDTH, IDC_SCAN_BANDWIDTH_LABEL}) m_controls.Find(id)->setVisible(!sat);
  if (cable) LoadChosenRates();
  LoadTransponderList();
}

void CDigitalSearch::FillLnbs() {
  m_pLnb->clear();
  for (const auto& [key, lnb] : glbSettings->GetLnbMap()) {
    // The placeholder key and empty records are left out. The visible text falls back to the key
    // when an LNB has no name, while the item data always holds the key, which is what LnbOfEntry
    // looks up.
    if (key == CLnb::DUMMY_KEY || !lnb) continue;
    m_pLnb->addItem(Utf8(lnb->LnbName.empty() ? key : lnb->LnbName), Utf8(key));
  }
  if (m_pLnb->count() > 0) {
    m_pLnb->setCurrentIndex(0);
    // On satellite the orbital position serves as the file number, so the first LNB replaces the
    // number taken from the region setting. With an empty list the earlier number stays.
    if (const CLnb* lnb = LnbOfEntry(m_pLnb->itemData(0))) m_nFileNumber = lnb->OrbitalPos;
  }
}

std::string CDigitalSearch::TransponderFilePath() const {
  std::string folder = m_strFolder, extension, path;
  // A folder from the options wins over the one derived from the network type. The file extension
  // is returned too, but only the folder is needed for the path.
  if (folder.empty()) GetTransponderFolder(int(m_nNetworkType), folder, extension);
  GetTransponderFileName(folder, path, m_nFileNumber);
  return path;
}

void CDigitalSearch::LoadChosenRates() {
  m_rates.clear();
  const CTransponderFile file(TransponderFilePath());
  // Adds exactly one rate per chosen key, in the order of the setting. A key the file can't
  // resolve is replaced by 6900 with QAM64 instead of being dropped, so three keys always give
  // three rates.
  for (const std::string& key : file.ChosenSymbolRateKeys(glbSettings->CableSymbModIdx)) {
    int modulation = 0, rate = 0;
    if (file.ReadSymbolRate(key, modulation, rate))
      m_rates.push_back({rate, modulation});
    else
      m_rates.push_back(kDefaultCableRate);
  }
}

void CDigitalSearch::LoadTransponderList() {
  m_transponders.clear();
  m_pFrequency->clear();
  const CTransponderFile file(TransponderFilePath());
  LONG modulation = SelectedTuningValue(m_pModulation);
  if (m_nNetworkType == CBdaProgItem::NETWORK_DVB_C) {
    // On cable the first chosen key supplies the rate and modulation shown in the fields, or key
    // "1" when none is chosen. If the file has no such entry, the values already in the fields
    // remain.
    std::vector<std::string> chosen = SplitTransponderFields(glbSettings->CableSymbModIdx);
    int fileModulation = 0, rate = 0;
    if (file.ReadSymbolRate(chosen.empty() ? "1" : chosen[0], fileModulation, rate)) {
      m_pSymbolRate->setText(QString::number(rate));
      modulation = fileModulation;
      SelectTuningValue(m_pModulation, modulation);
    }
  }
  const LONG inversion = SelectedTuningValue(m_pInversion);
  // Entries are numbered from 1 to the count inclusive. Each block starts with the field values,
  // so they are in place before the file's entry is read.
  for (int n = 1; n <= file.GetCount(); ++n) {
    DVBParam block{};
    block.lSpectralInversion = inversion;
    block.lModulation = modulation;
    block.lSymbolRate = NumberOf(m_pSymbolRate->text());
    std::string text;
    double mhz = 0;
    if (!file.ReadTransponder(int(m_nNetworkType), int(inversion), int(modulation), n, &block, text,
                              mhz))
      continue;
    // List and vector grow together, so a list position is also a vector index. If the second of
    // three entries is unreadable, the third one gets index 1 in both; OnSelectTransponder depends
    // on this.
    m_pFrequency->addItem(QString::number(unsigned(block.lFrequency)), int(m_transponders.size()));
    m_transponders.push_back(block);
  }
  if (!m_transponders.empty()) {
    m_pFrequency->setCurrentIndex(0);
    OnSelectTransponder(0);
  }
}

void CDigitalSearch::OnSelectTransponder(int index) {
  // Positions outside the loaded transponders, including -1 for no selection, leave the fields as
  // they are.
  if (index < 0 || index >= int(m_transponders.size())) return;
  ApplyBlockToFields(m_transponders[size_t(index)]);
}

void CDigitalSearch::ApplyBlockToFields(const DVBParam& block) {
  m_pFrequency->setEditText(QString::number(unsigned(block.lFrequency)));
  switch (m_nNetworkType) {
    case CBdaProgItem::NETWORK_DVB_S:
      m_pSymbolRate->setText(QString::number(block.lSymbolRate));
      SelectTuningValue(m_pPolarisation, block.lPolarisation);
      SelectTuningValue(m_pInversion, block.lSpectralInversion);
      SelectTuningValue(m_pModulation, block.lModulation);
      break;
    case CBdaProgItem::NETWORK_DVB_T:
      SelectTuningValue(m_pModulation, block.lModulation);
      // For DVB-T, lSymbolRate carries the bandwidth, as there is no symbol rate. It therefore
      // goes to the bandwidth list, and the hidden symbol rate field is set to 0. FieldsBlock does
      // the reverse.
      SelectTuningValue(m_pBandwidth, block.lSymbolRate);
      m_pSymbolRate->setText("0");
      break;
    default: break;  // cable: the frequency only
  }
}

void CDigitalSearch::OnSelectLnb(int index) {
  const CLnb* lnb = index < 0 ? nullptr : LnbOfEntry(m_pLnb->itemData(index));
  if (!lnb) return;
  // The file number must change before the reload, because TransponderFilePath builds the path
  // from it. An entry without an LNB record keeps the current list.
  m_nFileNumber = lnb->OrbitalPos;
  LoadTransponderList();
}

// Reads the widgets into one tuning block, where some members change their meaning with the
// network: DVB-T puts the bandwidth into lSymbolRate, overwriting the rate just read, and cable
// puts it into lPolarisation.
DVBParam CDigitalSearch::FieldsBlock() const {
  DVBParam block{};
  block.lFrequency = NumberOf(m_pFrequency->currentText());
  block.lSymbolRate = NumberOf(m_pSymbolRate->text());
  block.lModulation = SelectedTuningValue(m_pModulation);
  block.lSpectralInversion = SelectedTuningValue(m_pInversion);
  switch (m_nNetworkType) {
    case CBdaProgItem::NETWORK_DVB_S: {
      block.lPolarisation = SelectedTuningValue(m_pPolarisation);
      const CLnb* lnb = LnbOfEntry(m_pLnb->currentData());
      // Without a known LNB the block says expressly that it has no orbital position, so it isn't
      // mistaken for position 0.
      block.lOrbitalPos = lnb ? lnb->OrbitalPos : CLnb::NO_ORBITAL_POS;
      break;
    }
    case CBdaProgItem::NETWORK_DVB_C:
      block.lPolarisation = SelectedTuningValue(m_pBandwidth);
      break;
    case CBdaProgItem::NETWORK_DVB_T:
      block.lSymbolRate = SelectedTuningValue(m_pBandwidth);
      break;
    default: break;
  }
  return block;
}

// The fields' block as it is when the transponder is selected, with what the list knows of
// its delivery.
DVBParam CDigitalSearch::EntryBlock(const DVBParam& entry) const {
  // What the entry doesn't override comes from the fields. On cable that is rate, modulation and
  // inversion, with only the frequency and delivery details taken from the entry; on satellite it
  // is the orbital position of the selected LNB.
  DVBParam block = FieldsBlock();
  block.lFrequency = entry.lFrequency;
  SetDeliveryDetails(block, DeliveryDetailsOf(entry));
  if (m_nNetworkType == CBdaProgItem::NETWORK_DVB_S) {
    block.lSymbolRate = entry.lSymbolRate;
    block.lPolarisation = entry.lPolarisation;
    block.lSpectralInversion = entry.lSpectralInversion;
    block.lModulation = entry.lModulation;
  } else if (m_nNetworkType == CBdaProgItem::NETWORK_DVB_T) {
    block.lModulation = entry.lModulation;
    block.lSymbolRate = entry.lSymbolRate;  // the bandwidth
  }
  return block;
}

// Copies everything the scan needs out of the widgets, so that the engine, stepped on another
// thread, never has to read them. Call it on the GUI thread.
ScanJob CDigitalSearch::MakeJob() const {
  ScanJob job;
  job.networkType = m_nNetworkType;
  job.allFrequencies = m_pAll->isChecked() ? TRUE : FALSE;
  job.fields = FieldsBlock();
  // A scan of one frequency carries only the fields' block, with the transponder and rate lists
  // left empty. m_rates is filled on cable alone, so other networks send no rates.
  if (job.allFrequencies) {
    for (const DVBParam& entry : m_transponders) job.transponders.push_back(EntryBlock(entry));
    job.rates = m_rates;
  }
  job.fastScan = m_pFast->isChecked() ? TRUE : FALSE;
  job.showState = glbSettings->ShowScanState != 0 ? TRUE : FALSE;
  job.offsetPass = m_nNetworkType == CBdaProgItem::NETWORK_DVB_T ? m_nOffsetPass : -1;
  job.tryT2 = m_bHasT2 ? TRUE : FALSE;
  return job;
}

void CDigitalSearch::OnAllFrequencies() { UpdateControlStates(); }

void CDigitalSearch::UpdateControlStates() {
  const bool all = m_pAll->isChecked();
  const bool sat = m_nNetworkType == CBdaProgItem::NETWORK_DVB_S;
  const bool cable = m_nNetworkType == CBdaProgItem::NETWORK_DVB_C;
  const bool terrestrial = m_nNetworkType == CBdaProgItem::NETWORK_DVB_T;
  for (UINT id : {IDC_SCAN_PROGRESS, IDC_SCAN_PROGRESS_LABEL, IDC_SCAN_DELETE_OLD})
    m_controls.Find(id)->setVisible(all);
  m_controls.Find(IDC_SCAN_RESULT_GROUP)->setVisible(!all);
  for (QWidget* control : std::initializer_list<QWidget*>{m_pFrequency, m_pBandwidth, m_pPolarisation, m_pModulation})
    control->setEnabled(!all);
  // Cable keeps the inversion editable even for a full scan, because its blocks take the inversion
  // from this field rather than from the transponder entry.
  m_pInversion->setEnabled(!all || cable);
  m_pSymbolRate->setVisible(!terrestrial);
  m_controls.Find(IDC_SCAN_SYMBOLRATE_LABEL)->setVisible(!terrestrial);
  // Together with the next line: for a single frequency the field is open; for a full scan it is
  // locked on cable and satellite. On terrestrial it stays enabled, but is hidden anyway.
  m_pSymbolRate->setEnabled(!all || !cable);
  if (sat) m_pSymbolRate->setEnabled(!all);
}

void CDigitalSearch::SetScanning(bool scanning) {
  m_pScan->setText(Utf8(glbLangMaster.LocalizeString(scanning ? "IDS_STOP_SCAN" : "IDS_START_SCAN")));
  // The Scan button is missing here because it acts as the Stop button during a scan. The LNB list
  // is locked since a new choice would reload the transponders and overwrite the fields.
  for (QWidget* control : std::initializer_list<QWidget*>{m_pFast, m_pAll, m_pDeleteOld, m_pExit, m_pLnb})
    control->setEnabled(!scanning);
  if (!scanning) {
    // Deleting old channels has to be ticked afresh for each scan, so a second scan doesn't wipe
    // what the first one added.
    m_pDeleteOld->setChecked(false);
    UpdateControlStates();
  } else {
    for (QWidget* control : std::initializer_list<QWidget*>{m_pFrequency, m_pSymbolRate, m_pModulation, m_pInversion,
                             m_pPolarisation, m_pBandwidth})
      control->setEnabled(false);
  }
}

void CDigitalSearch::ClearResults() {
  m_pResults->clear();
  // Drops this dialog's share of the records; from here until the next report AddToList and
  // OnSelectResult do nothing.
  m_results.reset();
  for (QLineEdit* edit : m_pPids) edit->clear();
  m_pProvider->clear();
  m_pBouquet->clear();
  for (QCheckBox* box : m_pKinds) box->setChecked(false);
}

void CDigitalSearch::OnBnClickedScan() {
  if (!m_bSetUp) return;
  // One button both starts and stops, so the flag is flipped first and its new value picks the
  // branch. When stopping, m_bBusy stays true until ShowFinished, and Exit is refused until then.
  m_bRunning = !m_bRunning;
  if (!m_bRunning) {
    // Stopping: no second pass; the button comes back when the thread reports the end.
    m_pScan->setEnabled(false);
    if (m_nOffsetPass >= 0) m_nOffsetPass = 0;
    m_engine->RequestStop();
    return;
  }
  // Old channels go only before a full scan, even if the box is still ticked from before it was
  // hidden. They are deleted before the engine starts, so stopping the scan doesn't bring them
  // back.
  if (m_pAll->isChecked() && m_pDeleteOld->isChecked()) {
    if (CChannelTree* tree = ScanTree(m_services))
      DeleteAllDigital(*tree);
    else
      TraceErr("\nError CDigitalSearch::DeleteAllOld\t");
  }
  ClearResults();
  // Puts the first transponder into the fields before MakeJob reads them, so the job's field block
  // matches the point where the list begins.
  if (m_pAll->isChecked() && !m_transponders.empty()) {
    m_pFrequency->setCurrentIndex(0);
    OnSelectTransponder(0);
  }
  SetScanning(true);
  m_bBusy = true;
  if (!m_engine->Start(MakeJob())) m_bRunning = m_bBusy = false;
}

void CDigitalSearch::OnBnClickedEnterDvb() {
  // The busy test is essential: OnBnClickedScan is a toggle, so calling it during a scan would
  // stop that scan.
  if (!m_bSetUp || m_bBusy) return;
  const bool all = m_pAll->isChecked();
  // Clears the box just long enough for MakeJob to build a single-frequency job. The job is a
  // copy, so the user's choice can be restored as soon as the call returns.
  m_pAll->setChecked(false);
  OnBnClickedScan();
  m_pAll->setChecked(all);
}

void CDigitalSearch::AddToList() {
  CChannelTree* tree = ScanTree(m_services);
  // Reached from the Add button as well as from ShowServices, so it may be called before any
  // result exists; then nothing is added.
  if (!tree || !m_results) return;
  AddScanResults(*tree, *m_results, m_resultBlock, m_nNetworkType);
}

void CDigitalSearch::SaveAndRefresh() {
  // Marks the list as saved so that DoModal doesn't save again after Exit.
  m_bSaved = true;
  // The document is asked for only while the settings object exists, as this can also run when the
  // program is ending.
  if (ITelvanaDoc* document = glbSettings ? m_services.GetDocument() : nullptr)
    document->SaveModified();
  if (CChannelTree* tree = ScanTree(m_services)) tree->RefreshVisibleTree(TRUE);
}

void CDigitalSearch::OnExit() {
  if (m_bBusy) {
    CfgBeep();
    return;
  }
  // The thread ends before saving, so the engine is no longer being stepped while the channel list
  // is written and refreshed.
  m_pThread.reset();
  SaveAndRefresh();
  accept();
}

void CDigitalSearch::closeEvent(QCloseEvent* event) {
  // The event is refused in both cases. When idle, OnExit closes the dialog itself through
  // accept(), so the window's close button takes the same saving path as the Exit button.
  event->ignore();
  if (m_bBusy)
    CfgBeep();
  else
    OnExit();
}

void CDigitalSearch::keyPressEvent(QKeyEvent* event) {
  // QDialog would treat Escape as reject and close without passing through OnExit, so the key is
  // caught here, whether a scan is running or not.
  if (event->key() == Qt::Key_Escape) {
    CfgBeep();  // the scan dialog closes only through Exit
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDigitalSearch::OnSelectResult(int index) {
  if (!m_results || index < 0 || index >= int(m_results->size())) return;
  const CBdaProgItem& r = *(*m_results)[size_t(index)];
  // The H.264 PID stands in when the ordinary video PID is 0: with 0 and 513 the field shows 513.
  // If both are 0, it shows 0.
  const WORD pids[] = {r.m_wVideoPID ? r.m_wVideoPID : r.m_wH264PID, r.m_wAudioPID, r.m_wAC3PID,
                       r.m_wTeletextPID, r.m_wDSMCCPID};
  for (int i = 0; i < 5; ++i) m_pPids[i]->setText(QString::number(pids[i]));
  m_pProvider->setText(Utf8(r.m_strProviderName));
  m_pBouquet->setText(Utf8(r.m_strBouquetName));
  m_pKinds[0]->setChecked(r.m_eServiceType == CBdaProgItem::SERVICE_TV);
  m_pKinds[1]->setChecked(r.m_eServiceType == CBdaProgItem::SERVICE_RADIO);
  m_pKinds[2]->setChecked(r.m_eServiceType == CBdaProgItem::SERVICE_DATA);
  // The first three boxes exclude each other, as they compare one service type; this one is
  // independent and can be ticked along with any of them.
  m_pKinds[3]->setChecked(r.m_dwScrambled != 0);
}

// ----- The engine's reports, posted to the GUI thread -----

void CDigitalSearch::OnSignal(LONG strength, LONG quality, BOOL locked) {
  // The values are captured by copy and the call is queued, so the scan thread doesn't wait for
  // the display. With the dialog as context object, Qt discards calls still waiting when the
  // dialog is destroyed.
  QMetaObject::invokeMethod(this, platform::HandedOver([this, strength, quality, locked] {
    m_pStrength->SetPos(int(strength));
    m_pQuality->SetPos(int(quality));
    m_pLock->setValue(locked ? 1 : 0);
  }), Qt::QueuedConnection);
}

void CDigitalSearch::OnStatus(int servicesFound, BOOL pleaseWait) {
  QMetaObject::invokeMethod(this, platform::HandedOver([this, servicesFound, pleaseWait] {
    // The text is looked up inside the posted call, so the language tables are read on the GUI
    // thread. OnInitDialog uses this method too, and its text appears only once the event loop
    // runs.
    std::string text = FormatLangText(glbLangMaster.LocalizeString("IDS_SERVICES_FOUND"), "d",
                                      "%d services found", servicesFound);
    if (pleaseWait) text += ": " + glbLangMaster.LocalizeString("IDS_PLEASE_WAIT");
    m_pStatus->setText(Utf8(text));
  }), Qt::QueuedConnection);
}

void CDigitalSearch::OnProgress(int percent) {
  QMetaObject::invokeMethod(
      this, platform::HandedOver([this, percent] { m_pProgress->setValue(percent); }),
      Qt::QueuedConnection);
}

void CDigitalSearch::OnDetails(int line, const std::string& text) {
  // The text must be captured by value: the reference belongs to the caller and may be gone when
  // the queued call runs.
  QMetaObject::invokeMethod(this, platform::HandedOver([this, line, text] {
    m_pDetails[line == 1 ? 0 : 1]->setText(Utf8(text));
  }), Qt::QueuedConnection);
}

void CDigitalSearch::OnServices(std::shared_ptr<ScanRecords> records, const DVBParam& block) {
  QMetaObject::invokeMethod(
      this, platform::HandedOver([this, records, block] { ShowServices(records, block); }),
      Qt::QueuedConnection);
}

void CDigitalSearch::OnFinished(BOOL) {
  // Qt delivers queued calls to one object in the order they were posted, so services reported
  // before the end are listed before ShowFinished counts them.
  QMetaObject::invokeMethod(this, platform::HandedOver([this] { ShowFinished(); }),
                            Qt::QueuedConnection);
}

void CDigitalSearch::ShowServices(const std::shared_ptr<ScanRecords>& records,
                                  const DVBParam& block) {
  // Records and block are stored first, because both OnSelectResult and AddToList work from these
  // members. Each report replaces the previous one in the list, which is why its services are
  // added to the tree right away below.
  m_results = records;
  m_resultBlock = block;
  m_pResults->clear();
  // A service that names itself nowhere is listed and inserted under names of its own.
  for (const auto& record : *records) {
    // Only a missing service name triggers the substitutes, which also replace the provider and
    // bouquet names. Service id 1234 becomes "Program 1234" under "Services". The shared record
    // itself is changed, so the list and the tree show the same names.
    if (!record || !record->m_strServiceName.empty()) continue;
    record->m_strProviderName = "Services";
    record->m_strBouquetName = "Program";
    record->m_strServiceName = "Program " + std::to_string(record->m_wServiceID);
  }
  for (const auto& record : *records)
    m_pResults->addItem(Utf8(record->m_strServiceName + "      (" + record->m_strProviderName + ")"));
  if (m_pResults->count() > 0) {
    m_pResults->setCurrentIndex(0);
    // setCurrentIndex doesn't emit activated, so the detail fields have to be filled by a direct
    // call.
    OnSelectResult(0);
  }
  AddToList();
}

void CDigitalSearch::ShowFinished() {
  // Nothing found: most often the region chosen in the settings, whose frequencies were
  // scanned, is not the one the antenna or cable receives.
  if (m_pResults->count() == 0 && (m_nNetworkType == CBdaProgItem::NETWORK_DVB_T ||
                                    m_nNetworkType == CBdaProgItem::NETWORK_DVB_C))
    m_pStatus->setText(m_pStatus->text() + " - " +
                       Utf8(glbLangMaster.LocalizeString("IDS_SCAN_REGION_HINT")));
  m_bRunning = m_bBusy = false;
  // Sets the pass back to its starting value for the next scan, since stopping or scanning may
  // have left another one; the box counts on terrestrial networks only.
  m_nOffsetPass = m_pOffset->isChecked() && m_nNetworkType == CBdaProgItem::NETWORK_DVB_T ? 0 : -1;
  SetScanning(false);
  // SetScanning changes this button's text but not whether it is enabled, so the lock set when the
  // user pressed Stop is lifted here.
  m_pScan->setEnabled(true);
}
