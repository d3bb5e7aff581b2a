// Tuning a tree item, the channel-number entry, recordings, time shift, seeking and track
// changes.
#include "app/TuningCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "app/FrameDisplay.h"
#include "app/GraphSlots.h"
#include "app/LeftBar.h"
#include "app/CommandTable.h"
#include "app/WindowBar.h"
#include "camdlg/CamDlg.h"
#include "channels/ChannelDialogs.h"
#include "channels/ChannelTree.h"
#include "channels/MediaLibrary.h"
#include "channels/PlayItem.h"
#include "channels/TreeFilter.h"
#include "channels/TreeItem.h"
#include "driver/BdaApi.h"
#include "foundation/LangMaster.h"
#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "graph/FilterGraph.h"
#include "graph/PlayGraph.h"
#include "graph/Recording.h"
#include "platform/threads/TickClock.h"
#include "seams/CommandCodes.h"
#include "seams/ValidPid.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"
#include "ui/WinXPButton.h"
#include "si/BdaProgItem.h"
#include "teletext/DVBVideoTextDlg.h"

namespace {

// The channel number is taken this long after its first digit.
constexpr DWORD kDigitEntryMs = 1100;
// The time shift's player opens this long after its recording started.
constexpr DWORD kTimeShiftPlayerDelayMs = 5000;
// How long the player waits beyond that for the first bytes of a recording that is slow to
// come (a loaded machine, a graph being rebuilt); then it is tried as it is.
constexpr DWORD kTimeShiftFileWaitMs = 30000;
// Longest recording title taken from the info view.
constexpr int kRecordTitleLength = 32;
// The seek buttons' pictures (hovered, at rest); the pressed direction shows its pair turned
// round.
constexpr UINT kRewindPictures[2] = {352, 351};
constexpr UINT kForwardPictures[2] = {350, 349};
// SeekGraph's directions.
constexpr int kSeekForward = 1;
constexpr int kSeekBackward = 2;
// ChangePIDs' kinds: a digital item, a play item.
constexpr int kPidsDigital = 2;
constexpr int kPidsPlay = 7;

// A tree item's favourite id as the info view shows it: none, "---", or the channel number.
std::string FormatFavorite(int id) {
  if (id <= 0) return "";
  if (id <= 3) return "---";
  char text[16];
  std::snprintf(text, sizeof text, "%03i", id - 3);
  return text;
}

void CopyText(char* field, size_t size, const std::string& text, size_t maxLength) {
  std::snprintf(field, size, "%s", text.substr(0, maxLength).c_str());
}

// A time-shift file of this graph: "<name><ext>" or "<name>_<digits><ext>". Other receivers'
// tags ("D1" against "D10") and the user's own files never match.
bool IsTimeShiftFile(const std::string& file, const std::string& name, const std::string& ext) {
  if (file.size() < name.size() + ext.size() || file.compare(0, name.size(), name) != 0 ||
      file.compare(file.size() - ext.size(), ext.size(), ext) != 0)
    return false;
  const std::string middle = file.substr(name.size(), file.size() - name.size() - ext.size());
  if (middle.empty()) return true;
  if (middle.size() < 2 || middle[0] != '_') return false;
  return middle.find_first_not_of("0123456789", 1) == std::string::npos;
}

// Deletes the older time-shift files of the name in the folders of the three recording kinds.
void DeleteTimeShiftFiles(const std::string& name) {
  const BOOL kinds[3][3] = {{TRUE, TRUE, FALSE}, {FALSE, TRUE, FALSE}, {TRUE, TRUE, TRUE}};
  for (const auto& kind : kinds) {
    std::string folder, ext;
    glbSettings->GetRecordFolderAndExt(kind[0], kind[1], kind[2], folder, ext);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder,
                                                                 error)) {
      if (!entry.is_regular_file(error)) continue;
      if (!IsTimeShiftFile(entry.path().filename().string(), name, ext)) continue;
      std::filesystem::remove(entry.path(), error);
      if (error) TraceErr("CMainFrame::CmdRecordStart: %s stays", entry.path().c_str());
    }
  }
}

DWORD ElapsedSince(DWORD start) { return platform::TickCount() - start; }

// The time-shift files made by this program and not yet deleted (GUI thread only).
std::set<std::string>& TimeShiftFiles() {
  static std::set<std::string> files;
  return files;
}

void DeleteTimeShiftFile(const std::string& file) {
  if (file.empty()) return;
  for (const std::string& path : CRecording::FilesOf(file)) {  // the buffer and its side file
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) TraceErr("CMainFrame::StopTimeShift: %s stays", path.c_str());
  }
  TimeShiftFiles().erase(file);
}

}  // namespace

CTuningCommands::CTuningCommands(ITuningHost& host, CProgramServices& services,
                                 CGraphSlots* graphSlots)
    : m_host(host), m_services(services), m_pSlots(graphSlots) {
  m_DigitTimeout.SetTimeout(kDigitEntryMs);
  m_DigitTimeout.Enable(FALSE);
}

CFilterGraph* CTuningCommands::CurrentGraph() {
  return EngineGraph(m_services.GetCurrentGraph(FALSE));
}

CTreeItem* CTuningCommands::FindHiddenItem(const std::string& key) const {
  CChannelTree* tree = m_host.ChannelTree();
  return tree ? dynamic_cast<CTreeItem*>(tree->FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, key))
              : nullptr;
}

void CTuningCommands::SetStatusText(const std::string& text) {
  if (IBDAInfoView* info = m_services.m_pInfoView.load())
    info->SetStatusText(text.c_str(), TRUE);
}

// ----- Tuning -----

// A tuning, a recording's start and its stop rebuild the graph, which lets the window's events
// run. A user's command of the same kind that comes meanwhile is held and posted once the step
// has returned: taken inside it, a second tuning ran inside the first and the first one's end was
// shown over it (the picture, stream details and guide of the service left), and a record key
// found the graph neither recording nor not and started a second recording inside the first.
template <typename Step>
auto CTuningCommands::Holding(HeldWork& held, Step step) {
  ++held.depth;
  struct Done {
    ITuningHost& host;
    HeldWork& held;
    ~Done() {
      if (--held.depth != 0) return;
      for (auto& work : std::exchange(held.work, {})) host.PostCommandToGui(std::move(work));
    }
  } done{m_host, held};
  return step();
}

bool CTuningCommands::HoldCommand(HeldWork& held, UINT command) {
  if (held.depth == 0) return false;
  TraceMsg("Info: CMainFrame: the %s command %u waits for the %s", held.kind, command, held.step);
  held.work.push_back([host = &m_host, command] { host->ExecCommand(command); });
  return true;
}

void CTuningCommands::CmdSetCurrItem(BOOL flag, CTreeItem* item) {
  if (!m_host.OnGuiThread()) {
    TraceErr("CMainFrame::CmdSetCurrItem: not on the GUI thread");
    return;
  }
  Holding(m_tuningHeld, [&] { TuneItem(flag, item); });
}

void CTuningCommands::TuneItem(BOOL flag, CTreeItem* item) {
  if (glbSettings->IsRecording(FALSE) || glbSettings->IsTimeShiftPlay(FALSE)) {
    if (!m_bRetune) {
      m_host.Attention("IDS_MB_REOCRDACTIVE");
      return;
    }
    TraceMsg("Info:  Try to tune new for recording!");
  }
  (void)glbSettings->SetCursor(Qt::WaitCursor);
  glbSettings->m_dwLastTuneTick = platform::TickCount();
  m_host.ShowOsd(nullptr, 0);
  m_host.HoldOsdForTuning();
  if (!m_bRetune) m_host.SetEpgInfoValid(1);
  TraceMsg("\nCMainFrame::CmdSetCurrItem: begin!");
  m_host.EnableLockCheck(FALSE);
  m_TuningLock.lock();
  TraceMsg("Info: CMainFrame::CmdSetCurrItem: Lock!");

  if (IButtonBar* bar = m_host.LeftBar())
    (void)CFrameDisplay::ShowButton(bar, CLeftBar::IDC_EPG, FALSE);
  if (m_host.TeletextWindow()) StopAllTeletext(m_services);
  CChannelTree* tree = m_host.ChannelTree();
  const BOOL given = item != nullptr;
  if (!item && tree) item = tree->GetCurrSelTreeItem();
  if (item && item->IsFolder()) {
    if (tree) (void)(flag ? tree->ToggleVisibleItem() : tree->ExpandVisibleItem());
  } else if (item) {
    MarkCurrentItem(tree, item, given);
    RebuildIfSameItem(tree, item);
    ChannelInfo info{};
    FillChannelInfo(*item, info);
    const BOOL tuned = PlayOnSlotGraph(*item, info);
    AfterSelChanged(*item, tuned, info);
  }

  TraceMsg("CMainFrame::CmdSetCurrItem: [ %u ms]!",
           unsigned(ElapsedSince(glbSettings->m_dwLastTuneTick)));
  m_TuningLock.unlock();
  m_host.EnableLockCheck(TRUE);
  m_bRetune = 0;
  TraceMsg("Info: CMainFrame::CmdSetCurrItem: Unlock!");
  m_host.ReleaseOsdAfterTuning();
  IBDAInfoView* info = m_services.m_pInfoView.load();
  m_host.ShowOsd(info ? info->GetWidget() : nullptr,
          DWORD(glbSettings->SetTimeOSD(glbSettings->TimeOSD)) * 1000);
  (void)glbSettings->SetCursor(Qt::ArrowCursor);
}

BOOL CTuningCommands::PlayOnSlotGraph(CTreeItem& item, const ChannelInfo& info) {
  const int pip = glbSettings->LastPIP;
  if (!item.PrepareSelection(m_pSlots ? m_pSlots->GetPipGraph(pip) : nullptr)) return FALSE;
  // Without the application there is no graph to tune.
  if (!m_pSlots) return FALSE;
  (void)m_pSlots->UpdateGraph(item.GetGraphType(), info);
  return item.SelChanged(m_pSlots->GetPipGraph(pip));
}

void CTuningCommands::MarkCurrentItem(CChannelTree* tree, CTreeItem* item, BOOL given) {
  if (!tree) return;
  if (!given) {
    tree->SetCurrItem();
    return;
  }
  // The item given is the one to mark, whatever the user has selected meanwhile.
  const QModelIndex node = tree->FindVisibleByItem(item);
  if (node.isValid()) tree->Select(node);
  tree->SetCurrItem(node);
}

void CTuningCommands::RebuildIfSameItem(CChannelTree* tree, CTreeItem* item) {
  if (m_bRetune || glbSettings->RebuildGraph != 1 || !tree || tree->GetLastTreeItem() != item)
    return;
  CFilterGraph* graph = CurrentGraph();
  if (graph && graph->GetTypeGraph() == GRAPH_NONE) {
    TraceMsg("Why eTypeGraph = GRAPH_NONE???");
    return;
  }
  TraceMsg("Info: Rebuild graph with same item!!!");
  if (m_pSlots) m_pSlots->FreePIP_Graph(glbSettings->LastPIP);
}

void CTuningCommands::FillChannelInfo(CTreeItem& item, ChannelInfo& info) const {
  std::memset(&info, 0, sizeof info);
  CopyText(info.szName, sizeof info.szName, item.GetName(), 254);
  CopyText(info.szKey, sizeof info.szKey, item.GetKey(), 254);
  CBdaProgItem* record = nullptr;
  if (item.GetItemType() == ITEM_DIGITAL && item.GetProgItem(&record) && record) {
    info.nMHP = IsPIDInRange(record->m_wMHPPID) && glbSettings->IsStateFlag(STATE_MHP_AVAILABLE, 0)
                    ? 1
                    : 0;
    info.nScrambled = item.IsScrambled();
    if (record->GetNetworkType() == CBdaProgItem::NETWORK_DVB_S) {
      info.nLnbLayer = GetPolarisationLayer(item);
      info.nDXVA = 0;
    }
  }
  CopyText(info.szFavorite, sizeof info.szFavorite, FormatFavorite(item.GetFavoriteID()), 49);
}

void CTuningCommands::OpenCIOnFirstTune() {
  if (!glbSettings->m_bFirstTune) return;
  const BDAAPI_HANDLE handle = CCamDlg::GetDeviceHandle();
  if (handle == BDAAPI_INVALID_HANDLE || !handle) return;
  TraceMsg("CMainFrame::CmdSetCurrItem: Open CI begin");
  (void)glbSettings->OpenDeviceCI(handle);
  TraceMsg("CMainFrame::CmdSetCurrItem: Open CI end");
}

void CTuningCommands::AfterSelChanged(CTreeItem& item, BOOL tuned, const ChannelInfo& info) {
  if (tuned) {
    OpenCIOnFirstTune();
    if (CFilterGraph* graph = CurrentGraph())
      graph->UpdateInfo();
    else
      m_host.SetInfoChannel(info);
    glbSettings->LastProg = item.GetKey();
    if (m_pSlots) m_pSlots->MemLastItemPip(glbSettings->LastPIP, item.GetKey());
  }
  // Only the first tuning opens the Common Interface, whether it worked or not.
  glbSettings->m_bFirstTune = 0;
  CFilterGraph* graph = CurrentGraph();
  const BOOL digital = graph && graph->IsDigital();
  if (CDVBVideoTextDlg* teletext = m_host.TeletextWindow(); digital && teletext) {
    TeletextFollowsService(teletext, *graph);
    graph->StartTeletext(-1);
  }
  if (IButtonBar* bar = m_host.LeftBar())
    (void)CFrameDisplay::ShowButton(bar, CLeftBar::IDC_TELETEXT, digital);
  m_host.ExecCommand(item.HasVideo() ? CMD_VIDEOON : CMD_VIDEOOFF);
  IParameterDlg* dialog = m_services.m_pParamDlg.load();
  const int type = item.GetItemType();
  if (dialog && !item.IsFolder() && (type == ITEM_DIGITAL || type == ITEM_NETWORK))
    dialog->UpdateDVBParam(0, &item, nullptr);
}

void TeletextFollowsService(CDVBVideoTextDlg* window, CFilterGraph& graph) {
  if (!window || !graph.IsDigital()) return;
  ChannelInfo now{};
  const ChannelInfo* info = graph.GetChannelInfo(&now);
  window->OnServiceChange(info->szKey, info->szName);
}

void CTuningCommands::ExecCmdSelTreeItem(const std::string& key, BOOL tune) {
  CChannelTree* tree = m_host.ChannelTree();
  if (!tree || !tree->SelectItemByKey(key)) {
    TraceErr("Error: ExecCmdSelTreeItem(SelectItemByKey)");
    return;
  }
  if (tune) CmdSetCurrItem(FALSE, nullptr);
}

void CTuningCommands::PostTuneItemByKey(const std::string& key, BOOL retune) {
  m_host.PostCommandToGui([this, key, retune] { (void)TuneItemByKey(key, retune); });
}

BOOL CTuningCommands::TuneItemByKey(const std::string& key, BOOL retune) {
  CTreeItem* item = FindHiddenItem(key);
  if (!item) {
    TraceErr("CMainFrame::TuneItemByKey: no item %s", key.c_str());
    return FALSE;
  }
  m_bRetune = retune ? 1 : 0;
  CmdSetCurrItem(FALSE, item);
  m_bRetune = 0;
  return TRUE;
}

void CTuningCommands::PlayNextFile() {
  if (glbSettings->AutoPlayNextFile != 1) return;
  CChannelTree* tree = m_host.ChannelTree();
  if (!tree) {
    TraceErr("CMainFrame::PlayNextFile() m_pBDATreeView = NULL");
    return;
  }
  const QModelIndex current = tree->GetCurrItem();
  if (!current.isValid()) {
    TraceErr("CMainFrame::PlayNextFile() hLastItem = NULL");
    return;
  }
  if (!tree->SelNextPlayItem(current)) {
    TraceErr("CMainFrame::PlayNextFile() FindNextItem() failed!");
    return;
  }
  CmdSetCurrItem(FALSE, tree->GetCurrSelTreeItem());
}

// ----- Channel-number entry -----

void CTuningCommands::OnDigit(int digit) {
  if (digit < 0 || digit > 9) return;
  const char d = char('0' + digit);
  if (m_strDigits.size() == 1) {
    m_strDigits += d;
    SetStatusText("-" + m_strDigits);
  } else if (m_strDigits.size() == 2) {
    m_strDigits += d;
    SetStatusText(m_strDigits);
  } else {
    if (digit == 0) return;
    m_strDigits = std::string(1, d);
    SetStatusText("--" + m_strDigits);
  }
  // Counted from the first digit: a running timeout is not restarted.
  m_DigitTimeout.Enable(TRUE);
}

void CTuningCommands::OnTEv_DigitTimeout() {
  // The entry tunes: a command.
  if (m_host.OnGuiThread()) {
    m_host.RunAsCommand([this] { TakeDigitEntry(); });
    return;
  }
  // The worker polls every pass: one request is enough until the GUI thread has taken it.
  if (m_bDigitTimeoutPosted.exchange(true)) return;
  m_host.PostCommandToGui([this] {
    TakeDigitEntry();
    m_bDigitTimeoutPosted = false;
  });
}

void CTuningCommands::TakeDigitEntry() {
  m_DigitTimeout.Enable(FALSE);
  if (m_strDigits.empty()) return;
  const int number = std::stoi(m_strDigits);
  m_strDigits.clear();
  CChannelTree* tree = m_host.ChannelTree();
  if (!tree) return;
  const CTreeItem* current = tree->GetCurrTreeItem();
  const std::string favorite = current ? FormatFavorite(current->GetFavoriteID()) : "";
  for (int type : {ITEM_DIGITAL, ITEM_ANALOG, ITEM_NETWORK}) {
    if (CTreeItem* found =
            CChannelTree::GetTreeItem(tree->FindVisibleByFavoriteID(type, number + 3))) {
      CmdSetCurrItem(FALSE, found);
      return;
    }
  }
  SetStatusText(favorite);
}

// ----- Recording -----

std::string CTuningCommands::RecordTarget(CFilterGraph& graph, const std::string& file, int mode) {
  const BOOL video = graph.HasVideo();
  const BOOL audio = graph.HasAudio();
  const BOOL ts = graph.IsRecordTS();
  TraceMsg("bUseRecTS: %i", int(ts));
  std::string generated;
  if (mode == -1) {
    const std::string name = "TimeShift" + graph.GetDeviceTag();
    DeleteTimeShiftFiles(name);
    glbSettings->GenerateRecordFileName(generated, name, video, audio, TRUE, ts);
  } else {
    std::string title;
    IBDAInfoView* info = m_services.m_pInfoView.load();
    if (!info || !info->GetRecordFileTitle(title, kRecordTitleLength) || title.empty())
      title = "RecordFile";
    glbSettings->GenerateRecordFileName(generated, title, video, audio, FALSE, ts);
  }
  // The name says what the file holds, whatever form its name asked for.
  if (file.empty() || mode == -1) return graph.RecordFileFor(generated);
  std::string target = file;
  // A bare name (a job's or the mailbox's "File:") belongs in the recordings folder, not in
  // wherever the program was started, where its free space cannot be told.
  if (target.find('/') == std::string::npos) {
    std::string folder, extension;
    glbSettings->GetRecordFolderAndExt(video, audio, ts, folder, extension);
    CBDASettings::NormalizeFolder(folder);
    target = folder + target;
  }
  target = graph.RecordFileFor(target);
  // Without a free name the existing file is kept: no recording rather than one over it.
  if (mode == 1 && !CBDASettings::MakeUniqueFileName(target)) return "";
  // A job's titled file lies in a folder of its channel, which may not exist yet.
  std::string folder;
  GetPathFolder(target.c_str(), folder);
  if (!folder.empty() && !CreateDirectoryPath(folder.c_str()))
    TraceErr("CMainFrame::RecordTarget: cannot create the folder %s", folder.c_str());
  return target;
}

void CTuningCommands::SetDriverRecordState(CFilterGraph& graph, BOOL recording, const char* who) {
  CParamDevice* device = graph.GetDevice();
  if (!device) {
    TraceErr("CMainFrame::%s: Inavlid pointer pDevice!", who);
    return;
  }
  const BDAAPI_HANDLE handle = device->GetDeviceHandle();
  if (handle == BDAAPI_INVALID_HANDLE || !handle) {
    TraceErr("CMainFrame::%s: Inavlid device handle!", who);
    return;
  }
  (void)bdaapiSetRecordState(handle, recording ? 1 : 0);
}

BOOL CTuningCommands::CmdRecordStart(CFilterGraph* graph, std::string& file, int mode, BOOL job) {
  return Holding(m_recordHeld, [&] { return StartRecording(graph, file, mode, job); });
}

BOOL CTuningCommands::StartRecording(CFilterGraph* graph, std::string& file, int mode, BOOL job) {
  TraceMsg("StartRecord");
  if (!graph) graph = CurrentGraph();
  if (!graph) return FALSE;
  if (!m_host.OnGuiThread()) {
    TraceErr("CMainFrame::CmdRecordStart: not on the GUI thread");
    return FALSE;
  }
  m_host.EnableLockCheck(FALSE);
  std::lock_guard<std::recursive_mutex> lock(m_TuningLock);
  // Whom the recording is for; the time shift's is a transport stream for its player unless
  // TypeDecoder 3 decodes the program stream. The form and so the file name follow it.
  graph->Recording().Request(job ? CRecording::ORIGIN_JOB : CRecording::ORIGIN_USER,
                             mode == -1 && glbSettings->TypeDecoder != 3);
  const std::string target = RecordTarget(*graph, file, mode);
  TraceMsg("Info: StartStopRecord(sRecordFilePath)");
  if (target.empty() || !graph->StartStopRecord(target.c_str())) {
    graph->Recording().ClearRequest();
    // The lock check stays off until the next tuning.
    TraceErr("CMainFrame::CmdRecordStart() failed!");
    // Nothing records: the user must not take it for a recording.
    if (IMainFrame* frame = m_services.m_pMainFrame.load())
      (void)frame->PostMessageBox("IDS_MB_RECORD_FAILED", "IDS_MB_TITLE_ATTENTION");
    return FALSE;
  }
  if (glbSettings->WriteDrvStatus) {
    SetDriverRecordState(*graph, TRUE, "CmdRecordStart");
    m_host.EnableDriverStatus(TRUE);
  }
  // The recording shows there at once; the time-shift buffer is no recording.
  if (mode == -1)
    TimeShiftFiles().insert(target);
  else
    AddToMediaFolders(target, *graph);
  file = target;
  m_host.EnableLockCheck(TRUE);
  return TRUE;
}

void CTuningCommands::CmdRecordStop(CFilterGraph* graph) {
  Holding(m_recordHeld, [&] { StopRecording(graph); });
}

void CTuningCommands::StopRecording(CFilterGraph* graph) {
  if (!graph) graph = CurrentGraph();
  if (!graph) {
    TraceErr("CMainFrame::CmdRecordStop()Invalid Pointer!");
    return;
  }
  if (glbSettings->WriteDrvStatus) {
    SetDriverRecordState(*graph, FALSE, "CmdRecordStop");
    m_host.EnableDriverStatus(FALSE);
  }
  (void)graph->StartStopRecord("");
}

// ----- Time shift -----

BOOL CTuningCommands::TakeTimeShiftDue() {
  DWORD start = m_dwTimeShiftStart.load();
  if (start == 0 || ElapsedSince(start) <= kTimeShiftPlayerDelayMs) return FALSE;
  return m_dwTimeShiftStart.compare_exchange_strong(start, 0) ? TRUE : FALSE;
}

void CTuningCommands::CmdTimeShift() {
  CFilterGraph* graph = CurrentGraph();
  if (!graph || !m_pSlots) return;
  // A press that comes while the time shift is still being started (its recording, then its
  // player: the graphs' rebuilds let the window's events run) is taken once that step returned.
  if (m_timeShiftHeld.depth != 0) {
    // Taken once, whatever the number of presses.
    if (m_timeShiftHeld.work.empty()) m_timeShiftHeld.work.push_back([this] { CmdTimeShift(); });
    return;
  }
  const int current = glbSettings->LastPIP;
  // Pressed again before the player came: the time shift ends at once. When the worker has
  // just taken the start, this press opens the player and the worker's command, which follows,
  // ends the time shift as well.
  if (DWORD start = m_dwTimeShiftStart.load();
      start != 0 && m_dwTimeShiftStart.compare_exchange_strong(start, 0)) {
    TraceMsg("Info: time shift left before its player started");
    m_dwTimeShiftBegan = 0;
    StopTimeShift(current, 0);
    (void)glbSettings->SetCursor(Qt::ArrowCursor);
    return;
  }
  if (graph->IsRecording()) {
    if (graph->IsTimeShift())
      StopTimeShift(current, graph->GetTimeShiftPip());
    else
      Holding(m_timeShiftHeld, [&] { StartTimeShiftPlayer(*graph); });
  } else if (graph->GetTypeGraph() == GRAPH_PLAY) {
    if (graph->IsTimeShift()) {
      const int recorder = graph->GetTimeShiftPip();
      (void)m_pSlots->ToggleGraph(recorder, GRAPH_PLAY, TRUE, nullptr, 0);
      StopTimeShift(recorder, current);
    } else {
      TraceMsg("It is not a TimeShift Graph");
    }
  } else if (!graph->IsTimeShift()) {
    // The player needs a slot of its own: refused before anything is recorded.
    int free = 0;
    if (!m_pSlots->GetFreePip(free)) {
      m_host.Attention("IDS_MB_NOFREEPIP_TIMESHIFT");
      return;
    }
    std::string file;
    BOOL started = FALSE;
    Holding(m_timeShiftHeld, [&] { started = CmdRecordStart(graph, file, -1, FALSE); });
    if (started) {
      // The worker opens the player once the file has grown; the wait cursor stays till then.
      const DWORD now = platform::TickCount();
      m_dwTimeShiftBegan = now != 0 ? now : 1;
      m_dwTimeShiftStart = m_dwTimeShiftBegan;
      return;
    }
    TraceErr("CMainFrame::CmdTimeShift: the time shift's recording does not start");
  } else {
    StopTimeShift(current, graph->GetTimeShiftPip());
  }
  (void)glbSettings->SetCursor(Qt::ArrowCursor);
}

void CTuningCommands::StartTimeShiftPlayer(CFilterGraph& recorder) {
  const std::string file = recorder.GetRecordFileName();
  // A player of a file that holds no picture yet fails: the worker asks again on its next pass
  // while the recording has not brought its first bytes.
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(file, error);
  if ((error || size < CPlayGraph::kMinFileSize) && m_dwTimeShiftBegan != 0 &&
      ElapsedSince(m_dwTimeShiftBegan) < kTimeShiftPlayerDelayMs + kTimeShiftFileWaitMs) {
    DWORD none = 0;
    (void)m_dwTimeShiftStart.compare_exchange_strong(none, m_dwTimeShiftBegan);
    return;
  }
  m_dwTimeShiftBegan = 0;
  const int recordPip = glbSettings->LastPIP;
  int pip = 0;
  CParamDevice* device = m_pSlots->GetFreePip(pip) ? glbSettings->GetDevicePtr(pip) : nullptr;
  if (device) {
    (void)glbSettings->SetCursor(Qt::WaitCursor);
    std::snprintf(device->m_szPlayFile, sizeof device->m_szPlayFile, "%s", file.c_str());
  }
  if (!device || !m_pSlots->ToggleGraph(pip, GRAPH_PLAY, TRUE, file.c_str(), recordPip)) {
    // No player: the recording would only fill the disc.
    TraceErr("CMainFrame::CmdTimeShift: no player for %s", file.c_str());
    if (device) device->m_szPlayFile[0] = '\0';
    CmdRecordStop(&recorder);
    m_host.Attention("IDS_MB_NOFREEPIP_TIMESHIFT");
    return;
  }
  recorder.SetTimeShiftPip(pip);
  if (CFilterGraph* player = m_pSlots->GetPipGraph(pip)) (void)player->PauseGraph();
}

void CTuningCommands::StopTimeShift(int recordPip, int playPip) {
  const DWORD start = platform::TickCount();
  if (!m_pSlots) return;
  // Slot 0: no player yet.
  if (playPip != 0) m_pSlots->FreePipSlot(playPip, TRUE);
  for (int pip : {playPip, recordPip})
    if (CParamDevice* device = pip != 0 ? glbSettings->GetDevicePtr(pip) : nullptr)
      device->m_szPlayFile[0] = '\0';
  if (CFilterGraph* recorder = m_pSlots->GetPipGraph(recordPip)) {
    const std::string file = recorder->GetRecordFileName();
    recorder->SetTimeShiftPip(0);
    CmdRecordStop(recorder);
    if (TimeShiftFiles().count(file)) DeleteTimeShiftFile(file);
  }
  TraceMsg("Time: StopTShift = %d !\t", int(ElapsedSince(start)));
}

void CTuningCommands::DeleteTimeShiftLeftovers() {
  const std::set<std::string> files = TimeShiftFiles();
  for (const std::string& file : files) DeleteTimeShiftFile(file);
}

// ----- Seeking -----

void CTuningCommands::ResetSeekTriggers() {
  m_nFFTriggerState = 0;
  m_nRWTriggerState = 0;
}

void CTuningCommands::CmdSeekFw() { SeekStep(kSeekForward); }
void CTuningCommands::CmdSeekRw() { SeekStep(kSeekBackward); }

void CTuningCommands::SeekStep(int direction) {
  const bool forward = direction == kSeekForward;
  (forward ? m_nRWTriggerState : m_nFFTriggerState) = 0;
  CWindowBar* bar = m_host.WindowBar();
  if (bar) {
    const UINT* fw = kForwardPictures;
    const UINT* rw = kRewindPictures;
    (void)CFrameDisplay::ChangeButtonIcon(bar, CWindowBar::IDC_FORWARD, fw[forward ? 1 : 0],
                           fw[forward ? 0 : 1]);
    (void)CFrameDisplay::ChangeButtonIcon(bar, CWindowBar::IDC_REWIND, rw[forward ? 0 : 1],
                           rw[forward ? 1 : 0]);
  }
  CFilterGraph* graph = CurrentGraph();
  if (!graph || (!forward && !graph->IsBuilt())) return;
  int& state = forward ? m_nFFTriggerState : m_nRWTriggerState;
  int step = 0;
  if (state >= 0 && state <= 3) {
    step = state + 1;
    state = std::min(state + 1, 3);
  } else {
    TraceErr("Error: Illegal TriggerState!");
  }
  (void)graph->SeekGraph(direction, step);
  std::string position;
  (void)glbSettings->GetGraphPosition(position);
  if (bar) bar->UpdateSeekTips(position);
}

// ----- Tracks -----

void CTuningCommands::ChangePIDs(int kind, CTreeItem* item, BOOL ac3) {
  CChannelTree* tree = m_host.ChannelTree();
  if (!item && tree) item = tree->GetCurrSelTreeItem();
  if (!item) {
    TraceErr("CMainFrame::ChangePIDs: pTreeItem = NULL");
    return;
  }
  CFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  if (graph->IsRecording()) {
    TraceMsg("CMainFrame::ChangePIDs: No change pids, recording is running");
    return;
  }
  CBdaProgItem* record = nullptr;
  if (kind == kPidsDigital && item->GetProgItem(&record) && record) {
    (void)graph->ChangePIDs(record->m_wServiceID, record->m_wPMTPID, record->m_wVideoPID,
                            record->m_wH264PID, record->m_wAudioPID, record->m_wAC3PID, ac3);
  } else if (auto* play = dynamic_cast<CPlayItem*>(item); kind == kPidsPlay && play) {
    // The file's programme is the play graph's; the item holds the chosen sound track.
    auto* player = dynamic_cast<CPlayGraph*>(graph);
    if (!player) return;
    const LONG audio = play->GetAudioPID() > 0 ? play->GetAudioPID() : player->GetAudioPID();
    (void)graph->ChangePIDs(graph->GetServiceID(), player->GetPMTPID(), player->GetVideoPID(),
                            player->GetH264PID(), audio, -1, 0);
  } else {
    TraceErr("CMainFrame::ChangePIDs: Invalid eTypeBMP");
  }
}

void CTuningCommands::ChangeDolby(BOOL flag, BOOL on) {
  if (!flag) {
    CChannelTree* tree = m_host.ChannelTree();
    if (!tree || !tree->GetCurrSelTreeItem()) {
      TraceErr("CMainFrame::ChangeDolby: pTreeItem = NULL");
      return;
    }
  }
  CFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  if (graph->IsRecording()) {
    CfgBeep();
    return;
  }
  (void)graph->ChangeDolby(on);
}

void CTuningCommands::AddToMediaFolders(const std::string& path, CFilterGraph& graph) {
  const BOOL video = graph.HasVideo(), audio = graph.HasAudio();
  const char* category = video || !audio ? "IDS_MY_VIDEO" : "IDS_MY_AUDIO";
  (void)CMediaLibrary(m_host.ChannelTree())
      .AddRecordedFile(path, glbLangMaster.LocalizeString(category), CMediaLibrary::KIND_FILE,
                       video, audio);
}

// ----- Commands -----

void CTuningCommands::RegisterCommands(CCommandTable& table) {
  table.Add(CMD_SEEKFW, [this] { CmdSeekFw(); });
  table.Add(CMD_SEEKRW, [this] { CmdSeekRw(); });
  table.Add(CMD_RECORDSTART, [this](UINT command, CFilterGraph* graph) {
    if (HoldCommand(m_recordHeld, command)) return;
    std::string file;
    if (graph) (void)CmdRecordStart(graph, file, 0, FALSE);
  });
  table.Add(CMD_RECORDSTOP, [this](UINT command, CFilterGraph* graph) {
    if (!HoldCommand(m_recordHeld, command)) CmdRecordStop(graph);
  });
  // Which of the two is decided when the graph is no longer switching.
  table.Add(CMD_RECORDONOFF, [this](UINT command, CFilterGraph* graph) {
    if (HoldCommand(m_recordHeld, command)) return;
    m_host.ExecCommand(graph && graph->IsRecording() ? UINT(CMD_RECORDSTOP) : UINT(CMD_RECORDSTART));
  });
  table.Add(CMD_TOGGLEEXPAND, CMD_SELLASTITEM,
            [this](UINT command, CFilterGraph*) { CmdTreeCommand(command); });
  table.Add(CMD_SETCURRITEM, [this](UINT command, CFilterGraph*) {
    if (!HoldCommand(m_tuningHeld, command)) CmdSetCurrItem(TRUE, nullptr);
  });
  table.Add(CMD_SETNEXTITEM, CMD_SETLASTITEM, [this](UINT command, CFilterGraph*) {
    // The next service is the one after the service tuned now, not after the one being left.
    if (HoldCommand(m_tuningHeld, command)) return;
    CmdTreeCommand(command - (UINT(CMD_SETNEXTITEM) - UINT(CMD_SELNEXTITEM)));
    CmdSetCurrItem(FALSE, nullptr);
  });
  table.Add(CMD_DOLBYONOFF, [this](UINT, CFilterGraph* graph) {
    // AC-3 heard now: back to MPEG audio; any other sound: AC-3.
    ChangeDolby(TRUE,
                graph && graph->GetAudioFormat() == AUDIO_FORMAT_AC3_RENDERED ? FALSE : TRUE);
  });
  table.Add(CMD_TIMESHIFT, [this] { CmdTimeShift(); });
  table.Add(CMD_0, CMD_9, [this](UINT command, CFilterGraph*) { OnDigit(int(command - CMD_0)); });
}

void CTuningCommands::CmdTreeCommand(UINT command) {
  CChannelTree* tree = m_host.ChannelTree();
  if (!tree) return;
  switch (command) {
    case CMD_TOGGLEEXPAND: (void)tree->ToggleVisibleItem(); break;
    case CMD_COLLAPSETREEITEM: (void)tree->CollapseVisibleItem(); break;
    case CMD_EXPANDTREEITEM: (void)tree->ExpandVisibleItem(); break;
    case CMD_SELNEXTITEM:
    case CMD_SELPREVITEM:
      if (command == CMD_SELNEXTITEM ? tree->SelNextVisibleItem() : tree->SelPrevVisibleItem())
        (void)ShowItemInParameterDlg(m_services, tree->GetCurrSelTreeItem());
      break;
    case CMD_SELLASTITEM: (void)tree->SelLastVisibleItem(); break;
    default: break;
  }
}
