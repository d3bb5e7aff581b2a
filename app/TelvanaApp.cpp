/*
 * Takes the program from its command line to a running first graph, and down again at the end.
 * InitInstance settles the receivers and their settings, then InitAll works through the steps
 * shown in the start window; the document and the main window are made in the middle of them, and
 * the graph comes last. The steps pass one result along: 0 is clean, 1 is a warning the user may
 * accept, -1 is a stop. A warning is kept by the steps after it. ExitInstance saves the settings,
 * frees the graphs and only then lets the window and the document go.
 */
#include "app/TelvanaApp.h"

#include <QFile>
#include <QFontDatabase>
#include <QProgressBar>
#include <QRawFont>

#include "app/BDAStartInfoDlg.h"
#include "app/DeviceDlg.h"
#include "app/MainFrame.h"
#include "app/StartChecks.h"
#include "app/TelvanaDoc.h"
#include "channels/ChannelTree.h"
#include "channels/InputItemList.h"
#include "channels/MediaLibrary.h"
#include "driver/BdaApi.h"
#include "foundation/CmdLineParams.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/MessageWait.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "platform/browser/BrowserView.h"
#include "platform/core/Path.h"
#include "platform/threads/Priority.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"

namespace {

// The step rows of the start window.
struct StartStep {
  // The row's id in the start window: SetStepText uses it when the step begins, CheckStep when it
  // is done.
  UINT id;
  // Kept as a key and looked up when the step begins, since this table exists before InitLanguage
  // has run.
  const char* textKey;
};
constexpr StartStep kStepDx{IDC_START_STEP_DX, "IDS_INFO_CHECK_DX"};
constexpr StartStep kStepFilter{IDC_START_STEP_FILTER, "IDS_INFO_FILTER"};
constexpr StartStep kStepSettings{IDC_START_STEP_SETTINGS, "IDS_INFO_LOAD_SETTINGS"};
constexpr StartStep kStepDevice{IDC_START_STEP_DEVICE, "IDS_INFO_DEVICE"};
constexpr StartStep kStepDriver{IDC_START_STEP_DRIVER, "IDS_INFO_DRIVER"};
constexpr StartStep kStepGraph{IDC_START_STEP_GRAPH, "IDS_INFO_GRAPH"};

// The oldest driver each receiver family starts with, highest byte first.
constexpr DWORD Version(int a, int b, int c, int d) {
  return DWORD(a) << 24 | DWORD(b) << 16 | DWORD(c) << 8 | DWORD(d);
}

// The teletext pages' fonts, beside the program.
constexpr const char* kFontFiles[] = {"GRAVIK.TTF", "GRAVIKLD.TTF", "GRAVIKDH.TTF",
                                      "GRAVIKLDDH.TTF"};

// Between two steps the window's messages get a turn, so that the new row text and tick can
// appear.
constexpr DWORD kStepPauseMs = 5;
// The DVB-S2 front end, whose services may be H.264.
constexpr int kFrontEndDvbS2 = 3;
// The wait for the user's answer looks at the start window's request flags at this interval.
constexpr DWORD kAnswerPollMs = 100;

// The first service below the node, in tree order, that delivers pictures.
const CTreeItem* FirstVideoService(const CTreeNode* node) {
  if (!node) return nullptr;
  for (const auto& child : node->children) {
    // Only a leaf counts, and it needs a key: the caller stores the key in LastProg, where an
    // empty one means that there is no last service.
    if (child->item && !child->HasChildren() && child->item->HasVideo() &&
        !child->item->GetKey().empty())
      return child->item.get();
    // Depth first: everything below this child is searched before its next sibling, which keeps
    // the order of the tree read from top to bottom.
    if (const CTreeItem* found = FirstVideoService(child.get())) return found;
  }
  return nullptr;
}

// The buffer starts zeroed, so the text is empty if nothing is written to it.
std::string VersionText(DWORD version) {
  char text[64] = {};
  (void)FormatDottedVersion(version, text, sizeof(text));
  return text;
}

// What the user is told of a damaged channel list: what became of it, and what took its place.
struct StandInText {
  CBDASettings::ListStandIn standIn;
  const char* key;
  const char* conversions;  // of the key's text and of the fallback: the backup's path or none
  const char* fallback;
};
constexpr StandInText kStandInTexts[] = {
    {CBDASettings::ListStandIn::Backup, "IDS_LIST_FROM_BACKUP", "s",
     "Your channels were restored from the backup %s."},
    {CBDASettings::ListStandIn::PartRead, "IDS_LIST_PART_READ", "",
     "The channels before the damaged place are in the list; a channel search finds the others "
     "again."},
    {CBDASettings::ListStandIn::DefaultList, "IDS_LIST_DEFAULT", "",
     "There was no backup to restore, so the receiver's default channel list took its place."},
};

// Gives one sentence on what happened to the list and, where kStandInTexts has a row for it, a
// second on what took its place. An empty copy path selects the text for an empty list, as there
// is no kept file to name.
std::string DescribeKeptList(const CBDASettings::KeptList& kept) {
  std::string text =
      kept.copy.empty()
          ? FormatLangText(glbLangMaster.LocalizeString("IDS_LIST_EMPTY"), "s",
                           "The channel list %s was empty.", kept.list.c_str())
          : FormatLangText(glbLangMaster.LocalizeString("IDS_LIST_DAMAGED"), "ss",
                           "The channel list %s could not be read whole; it was kept as %s.",
                           kept.list.c_str(), kept.copy.c_str());
  // The list's own path with .bak added: "a.lst" gives "a.lst.bak". It is handed over for every
  // row, but only the Backup row's conversions have a place for it.
  const std::string backup = kept.list + ".bak";
  for (const StandInText& standIn : kStandInTexts)
    if (standIn.standIn == kept.standIn)
      text += " " + FormatLangText(glbLangMaster.LocalizeString(standIn.key), standIn.conversions,
                                   standIn.fallback, backup.c_str());
  return text;
}

}  // namespace

CTelvanaApp::CTelvanaApp(std::string commandLine, GraphFactory factory)
    : CGraphSlots(std::move(factory)), m_strCommandLine(std::move(commandLine)) {}

CTelvanaApp::~CTelvanaApp() {
  m_pStartInfoDlg.reset();
  // The frame was given a plain pointer to the document, so it has to go first. After ExitInstance
  // these pointers are already empty.
  m_pFrame.reset();
  m_pDoc.reset();
  // In the program the settings, and the services with them, go before the application.
  if (glbSettings && Services() && Services()->m_pApp.load() == this) Services()->m_pApp = nullptr;
}

// A result below 1 is traced by InitInstance, and the start goes on.
int CTelvanaApp::InitLanguage() { return glbLangMaster.Init(); }

BOOL CTelvanaApp::GetCmdLineDeviceIndex(CCmdLineParams& params, BOOL deviceCodeOnly) {
  if (!m_strCommandLine.empty()) {
    TraceMsg("CTelvana::GetCmdLineDeviceIndex() %s", m_strCommandLine.c_str());
    if (ParseCmdLine(m_strCommandLine.c_str(), params, FALSE, deviceCodeOnly)) return TRUE;
  }
  // A plain start without arguments comes here too, so this trace alone does not mean that
  // something went wrong.
  TraceMsg("CTelvana::GetCmdLineDeviceIndex() failed!");
  return FALSE;
}

// FALSE comes back without a settings object, when the receiver dialog is not confirmed, without a
// first receiver, or when the user leaves at the start window. After a clean InitAll nobody is
// asked; 1 and -1 both wait for an answer.
BOOL CTelvanaApp::InitInstance() {
  if (!glbSettings) return FALSE;
  // Has to come before the next line, which already works through Services().
  AttachServices(glbSettings->ProgramServices());
  Services()->m_pApp = this;
  (void)glbSettings->CopyMachineSettings(this);
  if (InitLanguage() < 1) TraceErr("CTelvana: no language file");
  (void)glbSettings->LoadGlobal(this);

  {
    // The block destroys the dialog before the chosen devices are read and the start window opens.
    CDeviceDlg dialog(this);
    if (dialog.DoModal() != CFG_IDOK) return FALSE;
  }

  glbSettings->AddPlayDevices();
  CParamDevice* first = glbSettings->GetDevicePtr(1);
  if (!first) return FALSE;
  // Both keys are derived from the first receiver, however many are in use. The registry key also
  // serves to register the messages, so it must be set before that call.
  glbSettings->m_strRegistryKey = glbSettings->GenerateDeviceKey(first, DEVICE_KEY_REGISTRY);
  glbSettings->m_strListKey = glbSettings->GenerateDeviceKey(first, DEVICE_KEY_LIST);
  glbSettings->RegisterMessages(glbSettings->m_strRegistryKey);
  (void)glbSettings->CopyDefaultReceiverSettings();
  (void)glbSettings->Load(this);

  // Made before InitAll, whose steps write their texts, ticks and errors into it.
  m_pStartInfoDlg = std::make_unique<CBDAStartInfoDlg>();
  (void)m_pStartInfoDlg->Create();
  m_pStartInfoDlg->show();
  const int result = InitAll();
  // Cleared whatever the result was, and before the wait below, so the start-up phase is already
  // over while the user reads a warning.
  glbSettings->m_bStartupPhase = 0;

  if (result != 0) {
    if (m_pStartInfoDlg) {
      m_pStartInfoDlg->show();
      if (result == 1)
        m_pStartInfoDlg->ShowWarning();
      else
        m_pStartInfoDlg->ShowError();
    }
    // Only a result of 1 can be continued. After -1 the wait ends with the exit request alone, and
    // the window is closed as aborted, without the last tick and the full bar.
    if (!WaitForStartAnswer(result == 1)) {
      CloseStartInfoDlg(TRUE);
      return FALSE;
    }
  }
  m_bInitDone = 1;
  CloseStartInfoDlg(FALSE);
  TellDamagedSettingsStore(m_pFrame.get());
  ApplyProcessSettings();
  TellKeptLists();
  // When EndStart asks for the window to close, the call is queued: InitInstance still returns
  // TRUE and the close runs from the event loop. The frame is also the call's context, so Qt drops
  // the call if the frame is destroyed first.
  if (m_pFrame && m_pFrame->EndStart())
    QMetaObject::invokeMethod(
        m_pFrame.get(), [frame = m_pFrame.get()] { frame->close(); }, Qt::QueuedConnection);
  return TRUE;
}

// Exit is looked at before continue and so wins if both are set. With canContinue FALSE a continue
// request is ignored. A start window that does not exist counts as exit.
BOOL CTelvanaApp::WaitForStartAnswer(BOOL canContinue) {
  CBDAStartInfoDlg* dialog = m_pStartInfoDlg.get();
  if (!dialog) return FALSE;
  for (;;) {
    if (dialog->m_bExitRequest) return FALSE;
    if (canContinue && dialog->m_bContinueRequest) return TRUE;
    WaitWithMessages(kAnswerPollMs);
  }
}

// Acts on Priority 2 and UseSingleCPU 1 alone; other values leave the process as the system
// started it. A refusal by the system is traced and changes nothing else.
void CTelvanaApp::ApplyProcessSettings() {
  // Nice values and affinity are per thread on Linux, and the workers already run.
  if (glbSettings->Priority == 2 && !platform::ApplyProcessPriority(2))
    TraceErr("CBDASettings::Load() SetPriorityClass() failed!");
  if (glbSettings->UseSingleCPU == 1 && !platform::BindProcessToFirstCpu())
    TraceErr("CBDASettings::Load() SetProcessAffinityMask() failed!");
}

// Collects one line for each kept list and each replaced page, so that several damaged files lead
// to a single box. No records, no box.
void CTelvanaApp::TellKeptLists() {
  std::string text;
  for (const CBDASettings::KeptList& kept : glbSettings->TakeDamagedLists()) {
    if (!text.empty()) text += "\n";
    text += DescribeKeptList(kept);
  }
  for (const CBDASettings::ReplacedTemplate& page : glbSettings->TakeReplacedTemplates()) {
    if (!text.empty()) text += "\n";
    text += FormatLangText(glbLangMaster.LocalizeString("IDS_TEMPLATE_REPLACED"), "ss",
                           "The program's page %s in your data folder was damaged; it was kept "
                           "as %s and the program's own page took its place.",
                           page.file.c_str(), page.keptAs.c_str());
  }
  if (text.empty() || !m_pFrame) return;
  TraceMsg("Info: told the user: %s", text.c_str());
  // From the event loop: the start is over and the window shows behind the box.
  CMainFrame* frame = m_pFrame.get();
  // The lambda owns a copy of the text, as this function has returned by the time it runs. With
  // the frame as context, the box is dropped if the window goes first.
  QMetaObject::invokeMethod(
      frame,
      [frame, text] {
        (void)CfgMessageBox({frame, text, glbLangMaster.LocalizeString("IDS_MB_TITLE_ATTENTION"),
                             CfgButtons::Ok, CfgIcon::Warning});
      },
      Qt::QueuedConnection);
}

void CTelvanaApp::CloseStartInfoDlg(BOOL aborted) {
  // The bar is filled even when a warning left a row unticked, for example the driver's. Once the
  // window is gone, a further call does nothing.
  if (m_pStartInfoDlg && !aborted) {
    m_pStartInfoDlg->CheckStep(IDC_START_STEP_SETTINGS);
    m_pStartInfoDlg->Progress()->setValue(CBDAStartInfoDlg::kTicks);
  }
  if (m_pStartInfoDlg) m_pStartInfoDlg->hide();
  m_pStartInfoDlg.reset();
}

// Without a start window the text is dropped; the caller sets its result either way.
void CTelvanaApp::AddStepError(const char* textKey, BOOL lineBreak) {
  if (!m_pStartInfoDlg) return;
  const std::string text = glbLangMaster.LocalizeString(textKey);
  m_pStartInfoDlg->AddErrorText(text.c_str(), lineBreak);
}

// The steps build on each other, so a -1 leaves at once: the driver step needs the receivers
// opened before it, and the graph step needs the document and the frame from the settings step. A
// warning sets result to 1 and goes on, and no later step puts it back to 0.
int CTelvanaApp::InitAll() {
  CParamDevice* first = glbSettings->GetDevicePtr(1);
  if (!first) {
    TraceErr("CTelvana::InitAll() Error: GetDevicePtr()");
    return 0;
  }
  CBDAStartInfoDlg* dialog = m_pStartInfoDlg.get();
  auto begin = [&](const StartStep& step) {
    if (dialog) dialog->SetStepText(step.id, glbLangMaster.LocalizeString(step.textKey));
  };
  // Called only for a step that had nothing to warn of, so an unticked row shows the user where
  // the warning came from.
  auto tick = [&](const StartStep& step) {
    if (dialog) dialog->CheckStep(step.id);
  };
  int result = 0;

  begin(kStepDx);
  double version = 0;
  if (CheckDirectXVersion(version)) {
    tick(kStepDx);
  } else {
    AddStepError("IDS_ERROR_DX");
    result = 1;
  }
  WaitWithMessages(kStepPauseMs);

  begin(kStepFilter);
  const int decoder = glbSettings->TypeDecoder;
  // CheckDecoderByType tells 1 and 2 apart itself. A value outside 1 to 3 stops the start with a
  // beep.
  if (decoder == 1 || decoder == 2) {
    if (!CheckDecoderByType()) {
      AddStepError("IDS_ERROR_FILTER_CL");
      return -1;
    }
  } else if (decoder == 3) {
    if (!CheckDecoderInterVideo()) {
      AddStepError("IDS_ERROR_FILTER_IV");
      return -1;
    }
  } else {
    CfgBeep();
    return -1;
  }
  // Separate from result, which may already be 1 from the framework step; that warning must not
  // cost this row its tick.
  BOOL filtersTicked = TRUE;
  // The record's rule: the digital part's value, else the analog part's.
  const int frontEnd = first->m_Digital.nFrontEndType ? first->m_Digital.nFrontEndType
                                                      : first->m_Analog.nFrontEndType;
  // With 0 in the digital part and 3 in the analog part the value is 3, so the H.264 decoder is
  // checked. Its absence is a warning, while the decoders above and the program's own filters are
  // required.
  if (frontEnd == kFrontEndDvbS2) {
    if (!CheckH264DecoderByType()) {
      AddStepError("IDS_ERROR_FILTER_HD");
      result = 1;
      filtersTicked = FALSE;
    }
  }
  if (!CheckOwnFilters()) {
    AddStepError("IDS_ERROR_FILTER_ZORB");
    return -1;
  }
  if (filtersTicked) tick(kStepFilter);
  WaitWithMessages(kStepPauseMs);

  begin(kStepSettings);
  // The reason for a failure here is in the trace; the start window gets no line of its own for
  // it.
  if (!LoadSettingsStep()) return -1;
  tick(kStepSettings);
  WaitWithMessages(kStepPauseMs);

  begin(kStepDevice);
  // Must precede the driver step, which asks the first receiver's handle for the driver version.
  if (!glbSettings->OpenAllHardware()) {
    AddStepError("IDS_ERROR_DEVICE");
    return -1;
  }
  tick(kStepDevice);
  WaitWithMessages(kStepPauseMs);

  begin(kStepDriver);
  // The result so far goes in, so that an earlier warning comes back out when the driver is fine.
  result = DriverStep(result);
  if (result < 0) return result;
  WaitWithMessages(kStepPauseMs);

  begin(kStepGraph);
  // Ticked only when the graph runs; one that was built but does not play leaves the row open. A
  // failure here is at most a warning.
  if (StartNormalMode(result)) tick(kStepGraph);

  // With no analog device, both the stored and the current video input go back to 0.
  if (!glbSettings->HasAnalogDevice()) {
    glbSettings->VideoInput = 0;
    glbSettings->m_nVideoInputCurrent = 0;
  }
  return result;
}

// Relies on InitAll having found the first receiver. The document is made before the frame,
// because the frame's constructor takes a pointer to it.
BOOL CTelvanaApp::LoadSettingsStep() {
  CParamDevice* first = glbSettings->GetDevicePtr(1);
  glbSettings->m_nNetworkType = first->GetNetworkType();
  glbSettings->InitPaths();
  m_pDoc = std::make_unique<CTelvanaDoc>(*Services());
  m_pFrame = std::make_unique<CMainFrame>(*Services(), this, m_pDoc.get());
  // Its counterpart is EndStart, which InitInstance calls when the start window is closed and the
  // messages are prepared.
  m_pFrame->BeginStart();
  if (!m_pFrame->OnCreateClient()) {
    // Without its window the program cannot go on.
    TraceErr("CTelvana::InitAll() the main window cannot be made");
    return FALSE;
  }
  std::string list;
  glbSettings->GetListFile(list);
  // A list without a name, or one that cannot be opened, does not stop the start; the document
  // then counts as unchanged.
  if (list.empty() || !m_pDoc->OnOpenDocument(list)) m_pDoc->SetModifiedFlag(FALSE);
  AddFonts();
  // The frame draws its own border and bars: no caption from the window manager.
  m_pFrame->hide();
  // Qt hides a window whose flags change, so show() has to follow this line.
  m_pFrame->setWindowFlag(Qt::FramelessWindowHint, true);
  m_pFrame->show();
  m_pFrame->update();
  return TRUE;
}

// A font that cannot be read or that Qt refuses is traced and left out; the others are still added
// and the start goes on.
void CTelvanaApp::AddFonts() {
  const std::string folder = glbSettings->GetProgramFolder();
  std::vector<platform::PageFont> pageFonts;
  for (const char* name : kFontFiles) {
    const QString file = QString::fromStdString(platform::JoinPath(folder, name));
    // Read once: the widgets, the face's details and the pages all take the same bytes.
    QFile in(file);
    const QByteArray data = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    // An unreadable or empty file gives no data and so gets -1, the same value Qt returns for
    // bytes it cannot use.
    const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) {
      TraceMsg("CTelvana::InitAll() font %s not added", file.toStdString().c_str());
      continue;
    }
    // The pages do not see the widgets' fonts: they get the same files as font faces.
    const QRawFont raw(data, 12);
    // The family name is the one Qt registered, so that pages and widgets know the font by the
    // same name. A face that QRawFont cannot read is entered as weight 400 and upright.
    pageFonts.push_back({QFontDatabase::applicationFontFamilies(id).value(0).toStdString(),
                         raw.isValid() ? int(raw.weight()) : 400,
                         raw.isValid() && raw.style() != QFont::StyleNormal,
                         data.toStdString()});
  }
  platform::AddPageFonts(pageFonts);
}

// Gives back the result it was handed, 1 when the driver is too old, or -1 when the USB check
// fails.
int CTelvanaApp::DriverStep(int result) {
  CParamDevice* first = glbSettings->GetDevicePtr(1);
  const BDAAPI_HANDLE handle = first->GetDeviceHandle();
  uint8_t b1 = 0, b2 = 0, b3 = 0, b4 = 0;
  // An unreadable version is no reason to warn or stop: the row is ticked, the result stays, and
  // the USB check is not reached.
  if (bdaapiGetDrvVersion(handle, &b1, &b2, &b3, &b4) != BDAAPI_OK) {
    TraceErr("CTelvana::InitAll() Error GetDrvVersion()");
    if (m_pStartInfoDlg) m_pStartInfoDlg->CheckStep(kStepDriver.id);
    return result;
  }
  const DWORD found = Version(b1, b2, b3, b4);
  DWORD required = 0;
  switch (first->GetDeviceType()) {
    case DEVICE_FAMILY_MIREL: required = Version(4, 4, 10, 18); break;
    case DEVICE_FAMILY_DORNEX: required = Version(1, 0, 0, 14); break;
    case DEVICE_FAMILY_USB2: required = Version(1, 0, 2, 1); break;
    default: TraceErr("CTelvana::InitAll() Error:  Unknown Device!"); break;
  }
  BOOL ticked = TRUE;
  if (required && found < required) {
    const std::string text =
        FormatLangText(glbLangMaster.LocalizeString("IDS_ERROR_DRIVER"), "ss",
                       "The receiver's driver is too old;Found %s, needed at least %s.",
                       VersionText(found).c_str(), VersionText(required).c_str());
    if (m_pStartInfoDlg) m_pStartInfoDlg->AddErrorText(text.c_str(), TRUE);
    result = 1;
    ticked = FALSE;
  }
  // Runs after an outdated driver too, so -1 can replace the warning. A failed query is treated
  // like a speed of 0.
  if (first->GetDeviceType() == DEVICE_FAMILY_USB2) {
    int32_t speed = 0;
    if (bdaapiGetUSBSpeed(handle, &speed) != BDAAPI_OK || speed == 0) {
      AddStepError("IDS_ERROR_USB20");
      return -1;
    }
  }
  if (ticked && m_pStartInfoDlg) m_pStartInfoDlg->CheckStep(kStepDriver.id);
  return result;
}

// The hidden tree is completed first, with its roots, inputs, media files and favourites, and then
// copied through the settings' filter. Selecting comes last, as it needs the finished tree.
void CTelvanaApp::InitTree(BOOL selectLast) {
  auto* tree = dynamic_cast<CChannelTree*>(Services()->GetTreeView());
  if (!tree) return;
  for (int type : {ITEM_DIGITAL, ITEM_ANALOG, ITEM_INPUT, ITEM_PLAY}) {
    // A root that is already there keeps what is below it and only gets its name again; a missing
    // one is made.
    if (tree->GetNodeHidden(type))
      tree->RenameRootHidden(type);
    else
      (void)tree->NewRootHidden(type);
  }
  WaitWithMessages(kStepPauseMs);
  CInputItemList(*tree).AddInputItems();
  WaitWithMessages(kStepPauseMs);
  // The media folders' files are not kept in the list: they are found again at every start.
  CMediaLibrary(tree).ScanAll();
  WaitWithMessages(kStepPauseMs);
  tree->InitFavoriteNodes();
  WaitWithMessages(kStepPauseMs);
  tree->CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
  WaitWithMessages(kStepPauseMs);
  if (!selectLast) return;
  // A first start has no last service yet: the list's first one with a picture stands in.
  if (glbSettings->LastProg.empty()) {
    if (const CTreeItem* first = FirstVideoService(tree->GetNodeHidden(ITEM_DIGITAL)))
      glbSettings->LastProg = first->GetKey();
  }
  // The frame's tuning command selects the last service and tunes it, which makes the first
  // graph.
  const std::string key = glbSettings->LastProg;
  // The last service may no longer be in the list. Then nothing is selected, but StartNormalMode
  // still goes on to its own CreateGraph.
  if (key.empty() || !tree->FindHiddenNodeByKey(key) || !m_pFrame) {
    TraceMsg("Info: SelLastProgram failed!");
    return;
  }
  m_pFrame->ExecCmdSelTreeItem(key, TRUE);
}

// A job on the command line replaces the stored last service, InitTree selects it, and the graph
// of type LastGraph is then made and played in the slot LastPIP.
BOOL CTelvanaApp::StartNormalMode(int& result) {
  CParamDevice* first = glbSettings->GetDevicePtr(1);
  if (!first) {
    TraceErr("CTelvana::StartNormalMode() Error: GetDevicePtr()");
    return FALSE;
  }
  CCmdLineParams job;
  // Has to happen before InitTree, which tunes whatever LastProg holds. A key that is not found in
  // the tree leaves the stored service and graph type as they were.
  if (GetCmdLineDeviceIndex(job, FALSE)) {
    auto* tree = dynamic_cast<CChannelTree*>(Services()->GetTreeView());
    if (CTreeNode* node = tree ? tree->FindHiddenNodeByKey(job.m_strServiceKey) : nullptr) {
      if (node->item) {
        glbSettings->LastGraph = node->item->GetGraphType();
        glbSettings->LastProg = job.m_strServiceKey;
      }
    }
  }
  InitTree(TRUE);

  // For a play graph LastProg holds a file's path instead of a service key. If the file is gone,
  // the digital graph is made instead and the path is cleared.
  if (glbSettings->LastGraph == GRAPH_PLAY) {
    const std::string file = glbSettings->LastProg;
    if (platform::IsFile(file)) {
      std::snprintf(first->m_szPlayFile, sizeof(first->m_szPlayFile), "%s", file.c_str());
    } else {
      glbSettings->LastGraph = GRAPH_DIGITAL;
      glbSettings->LastProg = "";
    }
  }
  const int pip = glbSettings->LastPIP;
  const BOOL made = CreateGraph(pip, glbSettings->LastGraph, FALSE, 0);
  if (made) {
    CFilterGraph* graph = GetPipGraph(pip);
    // Only a played file with a picture needs this command; a sound file leaves the video as it
    // is.
    if (glbSettings->LastGraph == GRAPH_PLAY && graph && graph->HasVideo() && m_pFrame)
      m_pFrame->SendFrameMessage(glbSettings->m_uMsgExecCmd, CMD_VIDEOON, 0);
  } else if (m_pStartInfoDlg) {
    AddStepError("IDS_ERROR_CREATE_GRAPH");
    result = 1;
  }
  WaitWithMessages(10);
  BOOL running = FALSE;
  // A graph that was not made is not played, so one failure does not add two error lines.
  if (made) {
    running = PlayGraph(pip);
    if (!running && m_pStartInfoDlg) {
      AddStepError("IDS_ERROR_RUN_GRAPH");
      result = 1;
    }
  }
  WaitWithMessages(kStepPauseMs);
  BOOL analog = FALSE, digital = FALSE, input = FALSE, network = FALSE;
  (void)GetFreeGraphTypes(analog, digital, input, network);
  return running;
}

void CTelvanaApp::OnAppAbout() {
  if (m_pFrame) m_pFrame->ExecCommand(CMainFrame::ID_APP_ABOUT);
}

// The settings are saved first, while the graphs, the window and the document still exist.
int CTelvanaApp::ExitInstance(int code) {
  // The program keeps the machine awake only through the session's screen-saver inhibit, which
  // the settings object gives back when it goes; no power inhibitor is held, so none is left
  // behind at exit. One taken later is released here.
  if (glbSettings) {
    (void)glbSettings->Save(this);
    (void)glbSettings->SaveGlobal(this);
  }
  // All four slots are emptied while the main window still exists.
  for (int pip = 1; pip <= 4; ++pip) FreePIP_Graph(pip);
  CTuningCommands::DeleteTimeShiftLeftovers();
  m_pStartInfoDlg.reset();
  // The guide's file writer posts its commands to the main window: it has ended before the
  // window goes (the collector itself lives on with the settings).
  if (IEpgHelper* epg = glbSettings ? glbSettings->GetEpgHelper() : nullptr) epg->Reset();
  // The window before the document it points to, as in the destructor, which finds both pointers
  // empty afterwards.
  m_pFrame.reset();
  m_pDoc.reset();
  return code;
}
