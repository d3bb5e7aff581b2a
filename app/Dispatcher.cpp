// The dispatcher: every command code of the buttons, the key maps, the registered command
// message and the frame's own code reaches its handler here.
#include <QApplication>
#include <QCursor>
#include <initializer_list>
#include <type_traits>
#include <unordered_map>

#include "app/LeftBar.h"
#include "app/MainFrame.h"
#include "app/TelvanaApp.h"
#include "app/TelvanaDoc.h"
#include "app/VideoWnd.h"
#include "app/WindowBar.h"
#include "camdlg/CamDlg.h"
#include "channels/ChannelDialogs.h"
#include "channels/ChannelTree.h"
#include "channels/SearchSelectionDlg.h"
#include "channels/TreeItem.h"
#include "epg/EpgFiles.h"
#include "epg/EpgViewDlg.h"
#include "foundation/Trace.h"
#include "graph/PlayGraph.h"
#include "scheduler/TaskSummary.h"
#include "seams/CommandCodes.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"
#include "settings/SoundMixerApi.h"
#include "ui/WinXPButton.h"
#include "teletext/DVBVideoTextDlg.h"

namespace {

// Recording, or a recording paused: the playback controls leave the graph alone.
bool IsRecordingOrPaused(CFilterGraph* graph) {
  return graph && (graph->IsRecording() || graph->IsPaused());
}

// A command's handler: it runs the command for the frame, with the current graph at hand.
using CommandHandler = void (*)(CMainFrame& frame, UINT command, CFilterGraph* graph);
// An on/off toggle: the command that runs in its place.
using CommandToggle = UINT (*)(CFilterGraph* graph);

// Calls a member handler with what it takes: the arguments bound in the table, nothing, the
// command code or the current graph.
template <auto Member, auto... Bound>
void Call(CMainFrame& frame, [[maybe_unused]] UINT command, [[maybe_unused]] CFilterGraph* graph) {
  using Function = decltype(Member);
  // Bound arguments come first, because a pointer to member carries no default arguments:
  // CmdSetCurrItem needs both of its values in the table. After that the handler's signature
  // decides. A handler taking the graph falls through to the last branch, since a UINT does not
  // convert to a pointer.
  if constexpr (sizeof...(Bound) > 0)
    (void)(frame.*Member)(Bound...);
  else if constexpr (std::is_invocable_v<Function, CMainFrame&>)
    (void)(frame.*Member)();
  else if constexpr (std::is_invocable_v<Function, CMainFrame&, UINT>)
    (void)(frame.*Member)(command);
  else
    (void)(frame.*Member)(graph);
}

// Gives a code an entry without an effect, so that DispatchOne answers 0 for it and not the -1 of
// an unknown code.
void NoAction(CMainFrame&, UINT, CFilterGraph*) {}

// The off command while the setting is on (any value but 0), else the on command.
template <RelaxedValue<int> CBDASettings::*Setting, UINT Off, UINT On>
UINT WhileSet(CFilterGraph*) {
  return glbSettings->*Setting ? Off : On;
}

// The off command while the setting is 1, else the on command.
template <RelaxedValue<int> CBDASettings::*Setting, UINT Off, UINT On>
UINT WhileOne(CFilterGraph*) {
  // Differs from WhileSet for values other than 0 and 1: with a setting of 2, WhileSet picks the
  // off command and this one the on command.
  return glbSettings->*Setting == 1 ? Off : On;
}

// Without a graph the start command is chosen; CmdRecordStartCurrent then does nothing, so the
// toggle is harmless in that state.
UINT RecordOnOff(CFilterGraph* graph) {
  return graph && graph->IsRecording() ? UINT(CMD_RECORDSTOP) : UINT(CMD_RECORDSTART);
}

UINT MuteOnOff(CFilterGraph*) {
  // Without a mixer the choice falls on CMD_MUTEON, whose handler returns early for the same
  // reason.
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  return mixer && mixer->GetMute() ? UINT(CMD_MUTEOFF) : UINT(CMD_MUTEON);
}

}  // namespace

// Every command code the dispatcher knows, with its handler or its toggle.
struct CMainFrame::CommandTable {
  // One of the two pointers is set and the other stays null. DispatchOne tests toggle first and
  // otherwise calls run without a check, so an entry with neither must not be added.
  struct Entry {
    CommandHandler run = nullptr;
    CommandToggle toggle = nullptr;
  };

  CommandTable();
  const Entry* Find(UINT command) const {
    const auto found = entries.find(command);
    return found == entries.end() ? nullptr : &found->second;
  }

  // A code added twice keeps its first entry.
  void Add(UINT first, UINT last, CommandHandler run) {
    // Both ends of the range are included. emplace leaves an existing key alone, which is what
    // makes the order of the Add calls in the constructor matter.
    for (UINT code = first; code <= last; ++code) entries.emplace(code, Entry{run, nullptr});
  }
  void Add(UINT code, CommandHandler run) { Add(code, code, run); }
  void AddToggle(UINT code, CommandToggle toggle) { entries.emplace(code, Entry{nullptr, toggle}); }

  std::unordered_map<UINT, Entry> entries;
};

CMainFrame::CommandTable::CommandTable() {
  using F = CMainFrame;
  using S = CBDASettings;
  Add(CMD_WNDONLYONOFF, Call<&F::CmdWndOnlyOnOff>);
  Add(CMD_TELETEXT_ON, Call<&F::CmdTeletextOn>);
  Add(CMD_TELETEXT_OFF, Call<&F::CmdTeletextOff>);
  Add(CMD_H264ONOFF, Call<&F::CmdH264OnOff>);
  Add(CMD_SEARCHDLG_FIRSTSTART, Call<&F::CmdSearchDlg>);
  Add(CMD_SEARCHDLG, Call<&F::CmdSearchDlg>);
  Add(CMD_INFOONOFF, Call<&F::CmdInfoOnOff>);
  Add(CMD_FULLONOFF, Call<&F::CmdFullOnOff>);
  Add(CMD_DOCKONOFF, Call<&F::CmdDockOnOff>);
  AddToggle(CMD_RADIOONOFF, WhileSet<&S::ShowRadio, CMD_RADIOOFF, CMD_RADIOON>);
  AddToggle(CMD_TVONOFF, WhileSet<&S::ShowTV, CMD_TVOFF, CMD_TVON>);
  Add(CMD_TOGGLERADIOTV, Call<&F::CmdToggleRadioTv>);
  // The value after the member is bound at compile time, so two codes can share one handler and
  // differ only in its argument.
  Add(CMD_DIGITALSEARCH, Call<&F::CmdKindSearch, TRUE>);
  Add(CMD_ANALOGSEARCH, Call<&F::CmdKindSearch, FALSE>);
  Add(CMD_EPG_GUID_ON, Call<&F::CmdEpgOn, CEpgViewDlg::TYPE_GUIDE>);
  Add(CMD_EPG_PAPER_ON, Call<&F::CmdEpgOn, CEpgViewDlg::TYPE_PAPER>);
  Add(CMD_PLAYDLG, Call<&F::CmdPlayDlg>);
  Add(CMD_PLAYPAUSE, Call<&F::CmdPlayControl>);
  Add(CMD_PLAYPLAY, Call<&F::CmdPlayControl>);
  Add(CMD_PLAYSTOP, Call<&F::CmdPlayControl>);
  Add(CMD_PAUSEONOFF, Call<&F::CmdPlayControl>);
  Add(CMD_SEEKFW, Call<&F::CmdSeekFw>);
  Add(CMD_SEEKRW, Call<&F::CmdSeekRw>);
  Add(CMD_RECORDSTART, Call<&F::CmdRecordStartCurrent>);
  Add(CMD_RECORDSTOP, Call<&F::CmdRecordStop>);
  AddToggle(CMD_RECORDONOFF, RecordOnOff);
  AddToggle(CMD_TOGGLEMUTE, MuteOnOff);
  Add(CMD_MUTEON, Call<&F::CmdMuteOn>);
  Add(CMD_MUTEOFF, Call<&F::CmdMuteOff>);
  Add(CMD_VOLUMEUP, Call<&F::CmdVolume, +5>);
  Add(CMD_VOLUMEUP_BUTTON, Call<&F::CmdVolume, +5>);
  Add(CMD_VOLUMEDOWN, Call<&F::CmdVolume, -5>);
  Add(CMD_VOLUMEDOWN_BUTTON, Call<&F::CmdVolume, -5>);
  Add(CMD_INFOON, Call<&F::CmdInfoOn>);
  Add(CMD_INFOOFF, Call<&F::CmdInfoOff>);
  Add(CMD_TREEON, Call<&F::CmdTreeOn>);
  Add(CMD_TREEOFF, Call<&F::CmdTreeOff>);
  Add(CMD_TOGGLEEXPAND, Call<&F::CmdTreeCommand>);
  Add(CMD_COLLAPSETREEITEM, Call<&F::CmdTreeCommand>);
  Add(CMD_EXPANDTREEITEM, Call<&F::CmdTreeCommand>);
  Add(CMD_SELNEXTITEM, Call<&F::CmdTreeCommand>);
  Add(CMD_SELPREVITEM, Call<&F::CmdTreeCommand>);
  Add(CMD_SELLASTITEM, Call<&F::CmdTreeCommand>);
  Add(CMD_SETCURRITEM, Call<&F::CmdSetCurrItem, TRUE, nullptr>);
  Add(CMD_SETNEXTITEM, Call<&F::CmdSetFromSelection>);
  Add(CMD_SETPREVITEM, Call<&F::CmdSetFromSelection>);
  Add(CMD_SETLASTITEM, Call<&F::CmdSetFromSelection>);
  Add(CMD_VIDEOON, Call<&F::CmdVideoWindow>);
  Add(CMD_VIDEOOFF, Call<&F::CmdVideoWindow>);
  Add(CMD_DOLBYONOFF, Call<&F::CmdDolbyOnOff>);
  Add(CMD_TIMESHIFT, Call<&F::CmdTimeShift>);
  Add(CMD_CAMDLGONOFF, Call<&F::CmdCamDlgOnOff>);
  Add(CMD_STOPALLRECORDINGS, Call<&F::CmdStopAllRecordings>);
  Add(CMD_STOPPIP, Call<&F::CmdStopPip>);
  // Covers the codes from CMD_PIPA to CMD_PIPD; CmdPipToggle works out the slot from the distance
  // to CMD_PIPA, so these codes must stay consecutive.
  Add(CMD_PIPA, CMD_PIPD, Call<&F::CmdPipToggle>);
  Add(CMD_HIDEPIP, Call<&F::CmdHidePip>);
  Add(CMD_ZOOM_PAN_SCAN, Call<&F::CmdZoomPanScan>);
  Add(CMD_CIRESET, Call<&F::CmdCIReset>);
  for (UINT code : std::initializer_list<UINT>{
           CMD_TVON, CMD_TVOFF, CMD_RADIOON, CMD_RADIOOFF, CMD_HEARTON, CMD_HEARTOFF, CMD_KEYON,
           CMD_KEYOFF, CMD_ANALOGON, CMD_ANALOGOFF, CMD_PLAYFILESON, CMD_PLAYFILESOFF,
           CMD_NETWORKON, CMD_NETWORKOFF})
    Add(code, Call<&F::CmdTreeFilter>);
  Add(CMD_TREEONOFF, Call<&F::CmdTreeOnOff>);
  // Request 3 asks CmdVideoRender to reverse the present state; 4 would switch the pictures on.
  Add(CMD_VIDEORENDERONOFF, Call<&F::CmdVideoRender, 3>);
  AddToggle(CMD_HEARTONOFF, WhileSet<&S::ShowHeart, CMD_HEARTOFF, CMD_HEARTON>);
  AddToggle(CMD_KEYONOFF, WhileOne<&S::ShowKey, CMD_KEYOFF, CMD_KEYON>);
  AddToggle(CMD_ANALOGONOFF, WhileSet<&S::ShowAnalogTV, CMD_ANALOGOFF, CMD_ANALOGON>);
  AddToggle(CMD_PLAYFILESONOFF, WhileSet<&S::ShowPlayFiles, CMD_PLAYFILESOFF, CMD_PLAYFILESON>);
  AddToggle(CMD_NETWORKONOFF, WhileSet<&S::ShowNetwork, CMD_NETWORKOFF, CMD_NETWORKON>);
  AddToggle(CMD_ONLYONTOPONOFF, WhileOne<&S::WndOnlyOnTop, CMD_ONLYONTOPOFF, CMD_ONLYONTOPON>);
  Add(CMD_ONLYONTOPON, Call<&F::CmdOnlyOnTopOn>);
  Add(CMD_ONLYONTOPOFF, Call<&F::CmdOnlyOnTopOff>);
  AddToggle(CMD_MAINONTOPONOFF, WhileOne<&S::WndMainOnTop, CMD_MAINONTOPOFF, CMD_MAINONTOPON>);
  Add(CMD_MAINONTOPON, Call<&F::CmdMainOnTopOn>);
  Add(CMD_MAINONTOPOFF, Call<&F::CmdMainOnTopOff>);
  Add(CMD_POWEROFF, Call<&F::CmdPowerOff>);
  Add(CMD_MOUSECONTROLON, Call<&F::CmdMouseControl>);
  Add(CMD_MOUSECONTROLOFF, Call<&F::CmdMouseControl>);
  for (UINT code : std::initializer_list<UINT>{CMD_MOUSEUP, CMD_MOUSEDOWN, CMD_MOUSELEFT,
                                               CMD_MOUSERIGHT, CMD_MOUSELBCLICK})
    Add(code, Call<&F::CmdMouseAction>);
  Add(CMD_STARTUPDONE, NoAction);
  Add(CMD_EPGBUTTONON, Call<&F::CmdEpgButton>);
  Add(CMD_EPGBUTTONOFF, Call<&F::CmdEpgButton>);
  Add(CMD_EPGWRITEFILES, Call<&F::CmdEpgWriteFiles>);
  Add(CMD_EPGREFRESHITEM, Call<&F::CmdEpgRefreshItem>);
  Add(CMD_EPGCANCELUPDATE, Call<&F::CmdEpgCancelUpdate>);
  Add(CMD_RESTARTTV, Call<&F::CmdRestartTv>);
  Add(CMD_STOPTV, Call<&F::CmdStopTv>);
  Add(CMD_POWER, Call<&F::CmdStartMhp>);
  Add(CMD_AUTOEPGUPDATE, Call<&F::StartAutoEPGUpdate>);
  Add(CMD_STANDBY, Call<&F::CmdStandby>);
  Add(CMD_SHUTDOWN, Call<&F::CmdShutdown>);
  Add(CMD_HIBERNATE, Call<&F::CmdHibernate>);
  Add(CMD_TASKSUMMARY, Call<&F::CmdTaskSummary>);
  Add(CMD_ITEMPROPERTIES, Call<&F::CmdItemProperties>);
  Add(CMD_PARAMETERDLG, Call<&F::CmdParameterDlg>);
  Add(ID_APP_ABOUT, Call<&F::OnAppAbout>);
  // Ranges after the single codes: a code of both keeps its own handler.
  Add(CMD_RENDERA, CMD_RENDERD, Call<&F::CmdPipRender>);
  Add(CMD_ACCEPTED_FIRST, CMD_ACCEPTED_LAST, NoAction);
  Add(CMD_0, CMD_9, Call<&F::CmdDigit>);
}

void CMainFrame::ExecCommand(UINT command) { (void)DispatchCommand(command); }

// RunAsCommand calls the work before it returns, so the lambda may write to the local result by
// reference.
int CMainFrame::DispatchCommand(UINT code) {
  int result = 0;
  RunAsCommand([&] { result = DispatchOne(code); });
  return result;
}

void CMainFrame::RunAsCommand(const std::function<void()>& work) {
  // Commands nest: a toggle dispatches its chosen command from inside its own dispatch, so the
  // depth goes 1, 2, 1, 0. A close requested meanwhile waits for 0, because closing earlier would
  // pull the window from under handlers still running. The flag is cleared first, so one request
  // posts one close.
  ++m_nCommandDepth;
  work();
  if (--m_nCommandDepth == 0 && m_bCloseAfterCommand) {
    m_bCloseAfterCommand = false;
    (void)PostToGui([this] { close(); });
  }
}

int CMainFrame::DispatchOne(UINT code) {
  // Built at the first dispatch and shared by all later ones; it is never changed afterwards, so
  // the entry pointers from Find stay valid.
  static const CommandTable table;
  // Only the low 16 bits name the command: 0x10005 is looked up as 0x0005.
  const UINT command = code & 0xFFFF;
  CFilterGraph* graph = CurrentGraph();
  const CommandTable::Entry* entry = table.Find(command);
  if (!entry) {
    TraceMsg("Info: ExecCommand unknown!");
    TraceMsg("Info: ExecCommand return -1 !");
    return -1;
  }
  // A toggle answers as the command it chose.
  if (entry->toggle) return DispatchCommand(entry->toggle(graph));
  // The graph pointer was fetched before the handler ran. A handler that rebuilds the graph must
  // fetch it again, as CmdPlayDlg does. The 0 below means that a handler ran, not that it
  // succeeded.
  entry->run(*this, command, graph);
  UpdateSleepBlock();
  return 0;
}

// ----- Handlers of the commands without a function of their own elsewhere -----

void CMainFrame::CmdH264OnOff() {
  // A value other than 1 counts as off and is switched on. There are no separate on and off codes
  // for this filter in the table, so the flip happens here and not through AddToggle.
  SetTreeFilter(&CBDASettings::ShowH264, CLeftBar::IDC_H264, glbSettings->ShowH264 != 1, TRUE);
}

void CMainFrame::CmdRecordStartCurrent(CFilterGraph* graph) {
  std::string file;
  // The file name and the outcome are dropped; the command only has to start the recording.
  if (graph) (void)CmdRecordStart(graph, file, 0, FALSE);
}

void CMainFrame::CmdSetFromSelection(UINT command) {
  // Shifts a "set" code onto its "select" code by the fixed distance between the two groups:
  // CMD_SETNEXTITEM + n becomes CMD_SELNEXTITEM + n. The next, previous and last codes must
  // therefore keep the same order and spacing in both groups. The selection moves first, then the
  // newly selected item is set.
  CmdTreeCommand(command - (UINT(CMD_SETNEXTITEM) - UINT(CMD_SELNEXTITEM)));
  CmdSetCurrItem(FALSE, nullptr);
}

void CMainFrame::CmdVideoWindow(UINT command) {
  if (!m_videoWnd[0]) return;
  if (command == CMD_VIDEOON)
    m_videoWnd[0]->show();
  else
    m_videoWnd[0]->hide();
}

void CMainFrame::CmdDolbyOnOff(CFilterGraph* graph) {
  // AC-3 heard now: back to MPEG audio; any other sound: AC-3.
  ChangeDolby(TRUE, graph && graph->GetAudioFormat() == AUDIO_FORMAT_AC3_RENDERED ? FALSE : TRUE);
}

void CMainFrame::CmdStopAllRecordings() {
  if (m_pApp) m_pApp->StopAllRecordings();
}

void CMainFrame::CmdStopPip() {
  if (m_pApp) m_pApp->StopPipMode();
}

void CMainFrame::CmdPipToggle(UINT command) {
  // Slots count from 1 here: CMD_PIPA gives 1 and CMD_PIPA + 2 gives 3.
  if (m_pApp) (void)m_pApp->ToggleGraph(int(command - CMD_PIPA) + 1, GRAPH_PLAY, TRUE, nullptr, 0);
}

void CMainFrame::CmdHidePip() {
  if (!m_pApp) return;
  int allRendered = 0;
  // Pictures go off only if there is another graph and all of them are rendered. With no other
  // graph, or with some already hidden, the request is on, so a mixed state first becomes all on
  // and the next call hides them. The && also makes sure allRendered is read after the call that
  // fills it.
  BOOL on = m_pApp->HasOtherPipGraph(allRendered) && allRendered ? FALSE : TRUE;
  m_pApp->SetOtherPipVideoRender(on);
}

void CMainFrame::CmdZoomPanScan(CFilterGraph* graph) {
  // A toggle request: the next picture-size check applies the cut mode.
  glbSettings->CutMode = glbSettings->CutMode | 0x10000;
  if (graph) graph->RequestAspectReset();
}

void CMainFrame::CmdTreeFilter(UINT command) {
  struct Filter {
    UINT on, off;
    RelaxedValue<int> CBDASettings::*setting;
    UINT button;
  };
  // Each row ties the on and off codes to the setting they write and the button that shows it. A
  // new filter needs a row here and its two codes in the table's constructor list.
  static constexpr Filter kFilters[] = {
      {CMD_TVON, CMD_TVOFF, &CBDASettings::ShowTV, kTvButton},
      {CMD_RADIOON, CMD_RADIOOFF, &CBDASettings::ShowRadio, kRadio},
      {CMD_HEARTON, CMD_HEARTOFF, &CBDASettings::ShowHeart, kHeart},
      {CMD_KEYON, CMD_KEYOFF, &CBDASettings::ShowKey, CLeftBar::IDC_KEY},
      {CMD_ANALOGON, CMD_ANALOGOFF, &CBDASettings::ShowAnalogTV, CLeftBar::IDC_ANALOG},
      {CMD_PLAYFILESON, CMD_PLAYFILESOFF, &CBDASettings::ShowPlayFiles, CLeftBar::IDC_PLAYFILES},
      {CMD_NETWORKON, CMD_NETWORKOFF, &CBDASettings::ShowNetwork, CLeftBar::IDC_NETWORK},
  };
  for (const Filter& filter : kFilters)
    if (command == filter.on || command == filter.off)
      SetTreeFilter(filter.setting, filter.button, command == filter.on, TRUE);
}

void CMainFrame::CmdPowerOff() {
  // As the window system's close: after the command's caller has returned.
  (void)PostToGui([this] { close(); });
}

void CMainFrame::CmdMouseControl(UINT command) {
  const bool on = command == CMD_MOUSECONTROLON;
  m_nLayoutId = on ? 7 : 1;
  (void)glbSettings->SetCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
}

void CMainFrame::CmdMouseAction(UINT command) {
  // The cast loses nothing, since DispatchOne has already cut the code to 16 bits.
  if (m_pMouse) m_pMouse->Execute(CMouseEvent::ActionOfCommand(WORD(command)));
}

void CMainFrame::CmdEpgButton(UINT command) {
  (void)ShowButton(m_pLeftBar, CLeftBar::IDC_EPG, command == CMD_EPGBUTTONON);
}

void CMainFrame::CmdEpgWriteFiles() {
  if (IEpgHelper* epg = glbSettings->GetEpgHelper()) epg->StartWriteEPGFiles();
}

void CMainFrame::CmdEpgCancelUpdate() {
  if (m_pEpgView && m_pEpgView->isVisible() && m_pEpgView->IsUpdateRunning())
    m_pEpgView->CancelUpdate();
}

// The counterpart of CmdStopTv in reverse order: the hardware is opened before normal mode starts,
// while stopping frees the graphs before the hardware they may use is closed.
void CMainFrame::CmdRestartTv() {
  TraceMsg("Info: CMainFrame: the TV starts again");
  (void)glbSettings->OpenAllHardware();
  int result = 0;
  // The cast gives null for a null pointer as well as for another type of application, and then
  // nothing is started.
  if (auto* app = dynamic_cast<CTelvanaApp*>(m_pApp)) (void)app->StartNormalMode(result);
}

void CMainFrame::CmdStopTv() {
  TraceMsg("Info: CMainFrame: the TV stops");
  if (m_pApp) m_pApp->FreeAll_Graph();
  glbSettings->CloseAllHardware();
}

void CMainFrame::CmdTaskSummary() {
  CTaskSummary summary(m_services, this);
  (void)summary.DoModal();
}

void CMainFrame::CmdItemProperties(CFilterGraph* graph) {
  auto* tree = dynamic_cast<CChannelTree*>(m_pTreeView);
  CTreeItem* item = tree ? tree->GetCurrTreeItem() : nullptr;
  if (graph && item) item->ItemDlg(this);
}

void CMainFrame::CmdParameterDlg() { ShowParameterDlg(m_services, this); }

// Uses the same numbering as CmdPipToggle: CMD_RENDERA means slot 1.
void CMainFrame::CmdPipRender(UINT command) {
  BOOL on = TRUE;
  if (m_pApp) m_pApp->SetPipVideoRender(int(command - CMD_RENDERA) + 1, on, TRUE);
}

void CMainFrame::CmdDigit(UINT command) { OnDigit(int(command - CMD_0)); }

// Unlike ExecCommand, goes through the frame message and can carry an argument along with the
// code.
BOOL CMainFrame::PostCommand(UINT command, int64_t argument) {
  return PostFrameMessage(glbSettings->m_uMsgExecCmd, command, argument);
}

// ----- Tree filters and tree commands -----

void CMainFrame::SetTreeFilter(RelaxedValue<int> CBDASettings::*setting, UINT button, BOOL on,
                               BOOL refresh) {
  // Stores exactly 1 or 0, so the WhileSet and WhileOne toggles agree on the setting afterwards.
  // Callers that change several filters pass refresh as FALSE for all but the last, so that the
  // tree is rebuilt once and with the final settings.
  glbSettings->*setting = on ? 1 : 0;
  if (m_pLeftBar) m_pLeftBar->SetButtonState(button, on);
  if (refresh && m_pApp) m_pApp->UpdateTreeView(CurrentGraph());
}

void CMainFrame::CmdToggleRadioTv() {
  // Afterwards exactly one of the two is on.
  if (glbSettings->ShowRadio == glbSettings->ShowTV) {
    CmdRadioOff(FALSE);
    CmdTVOn(TRUE);
    return;
  }
  const BOOL radio = glbSettings->ShowRadio ? FALSE : TRUE;
  const BOOL tv = glbSettings->ShowTV ? FALSE : TRUE;
  SetTreeFilter(&CBDASettings::ShowRadio, kRadio, radio, FALSE);
  SetTreeFilter(&CBDASettings::ShowTV, kTvButton, tv, TRUE);
}

void CMainFrame::CmdTreeCommand(UINT command) {
  auto* tree = dynamic_cast<CChannelTree*>(m_pTreeView);
  if (!tree) return;
  switch (command) {
    case CMD_TOGGLEEXPAND: (void)tree->ToggleVisibleItem(); break;
    case CMD_COLLAPSETREEITEM: (void)tree->CollapseVisibleItem(); break;
    case CMD_EXPANDTREEITEM: (void)tree->ExpandVisibleItem(); break;
    case CMD_SELNEXTITEM:
    case CMD_SELPREVITEM:
      // The parameter dialog follows the selection only if the move reported success, so at the
      // end of the list it is left alone.
      if (command == CMD_SELNEXTITEM ? tree->SelNextVisibleItem() : tree->SelPrevVisibleItem())
        (void)ShowItemInParameterDlg(m_services, tree->GetCurrSelTreeItem());
      break;
    case CMD_SELLASTITEM: (void)tree->SelLastVisibleItem(); break;
    default: break;
  }
}

// ----- Playback -----

void CMainFrame::CmdPlayControl(UINT command) {
  // The table passes this handler just the command code, so it looks up the graph itself.
  CFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  switch (command) {
    case CMD_PLAYPAUSE:
      if (IsRecordingOrPaused(graph))
        TraceMsg("CmdPlayPause:: Do Nothing!");
      else
        (void)graph->PauseGraph();
      break;
    case CMD_PLAYPLAY:
      if (IsRecordingOrPaused(graph))
        TraceMsg("CmdPlayPlay:: Do Nothing!");
      else
        (void)graph->StartGraph();
      break;
    // Stop has no recording check, unlike the other playback controls here: it reaches the graph
    // during a recording too.
    case CMD_PLAYSTOP: (void)graph->StopGraph(); break;
    case CMD_PAUSEONOFF:
      if (IsRecordingOrPaused(graph)) break;
      // Calls itself once at most, as neither of the two chosen commands leads back here.
      CmdPlayControl(graph->IsRunning() ? UINT(CMD_PLAYPAUSE) : UINT(CMD_PLAYPLAY));
      break;
    default: break;
  }
}

void CMainFrame::CmdPlayDlg() {
  CFilterGraph* graph = CurrentGraph();
  if (graph && (graph->IsTimeShift() || graph->IsRecording())) {
    Attention("IDS_MB_RECORDACTIVE");
    return;
  }
  std::string path;
  if (!ChooseMediaFile(m_services, path)) return;
  if (CParamDevice* device = glbSettings->GetDevicePtr(glbSettings->LastPIP)) {
    // UpdateGraph is not given the path, so it has to be stored in the device beforehand. At most
    // 255 bytes are copied, and snprintf keeps the text terminated within the buffer.
    std::snprintf(device->m_szPlayFile, sizeof device->m_szPlayFile, "%.255s", path.c_str());
  }
  // If the file cannot be played, the current tree item is set again in its place.
  if (!m_pApp || !m_pApp->UpdateGraph(GRAPH_PLAY, ChannelInfo{})) {
    ExecCommand(CMD_SETCURRITEM);
    return;
  }
  // Fetched again, because the pointer from the start of the method may belong to a graph that
  // UpdateGraph replaced. Without a graph the video window is shown.
  CFilterGraph* play = CurrentGraph();
  if (play) AddToMediaFolders(path, *play);
  // The graph knows what the file holds; its extension alone does not (an audio file, or a
  // video file whose extension is written in capitals).
  ExecCommand(play && !play->HasVideo() && play->HasAudio() ? UINT(CMD_VIDEOOFF)
                                                            : UINT(CMD_VIDEOON));
}

// ----- Sound -----

void CMainFrame::RefreshVolumeDisplay() {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer || !m_pWindowBar) return;
  BYTE left = 0, right = 0;
  mixer->GetVolume(left, right);
  // The display has one level, and the left channel stands for both.
  m_pWindowBar->UpdateVolumeTips(left);
  m_pWindowBar->SetButtonState(CWindowBar::IDC_MUTE, mixer->GetMute());
}

void CMainFrame::CmdVolume(int step) {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer) return;
  BYTE left = 0, right = 0;
  mixer->GetVolume(left, right);
  // The step starts from the left channel and stays within 0 to 100: 98 with a step of +5 gives
  // 100, 3 with -5 gives 0. The result is set as one volume, and changing it in either direction
  // also lifts a mute.
  const int volume = std::clamp(int(left) + step, 0, 100);
  mixer->SetVolume(DWORD(volume));
  if (mixer->GetMute()) (void)mixer->SetMute(FALSE);
  RefreshVolumeDisplay();
}

void CMainFrame::CmdMuteOn() {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer) return;
  (void)mixer->SetMute(TRUE);
  RefreshVolumeDisplay();
}

void CMainFrame::CmdMuteOff() {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer) return;
  (void)mixer->SetMute(FALSE);
  RefreshVolumeDisplay();
  // Our sound is on: the other instances go quiet.
  if (glbSettings->MuteAllApps) (void)glbSettings->BroadcastAllAppMuteOn();
}

// ----- Pictures -----

void CMainFrame::CmdVideoRender(int request) {
  CFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  // Request 4 means on, 3 reverses the remembered state, and other values mean off. The reversal
  // relies on m_nVideoRenderState and not on the graph, so each switch has to be recorded there.
  // Without a graph the state stays as it was.
  BOOL on = request == 4;
  if (request == 3) on = m_nVideoRenderState == VIDEO_RENDER_ON ? FALSE : TRUE;
  if (graph->IsH264Service())
    (void)graph->SwitchH264RenderPin(on);
  else
    (void)graph->SwitchVideoRenderPin(on);
  m_nVideoRenderState = on ? VIDEO_RENDER_ON : VIDEO_RENDER_OFF;
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_VIDEORENDER, on);
}

// ----- Dialogs and windows -----

BOOL CMainFrame::ScanWithReceiversFree(BOOL digital, const std::function<BOOL()>& scan) {
  // The receivers' CI and the remote control rest while a digital scan tunes them.
  if (digital) {
    (void)glbSettings->CloseCI();
    glbSettings->CloseIR();
  }
  // The scan's answer does not affect the steps after it: the remote control and the CI are opened
  // again after a cancelled scan as well, in the reverse of the order in which they were closed.
  const BOOL ran = scan();
  if (digital) {
    glbSettings->OpenIR();
    (void)glbSettings->OpenCI();
  }
  return ran;
}

void CMainFrame::CmdKindSearch(BOOL digital) {
  // The lock check is held off until the search has ended and the current item is set again, as
  // the search changes the tuning on purpose. Each path through the method must switch it back on.
  m_periodic.EnableLockCheck(FALSE);
  (void)ScanWithReceiversFree(digital, [this, digital] {
    return RunChannelSearchOf(m_services, this,
                              digital ? CSearchSelectionDlg::CHOICE_DIGITAL
                                      : CSearchSelectionDlg::CHOICE_ANALOG);
  });
  // Done whether or not the search ran; CmdSearchDlg, in contrast, touches the item only after a
  // completed run.
  if (m_pTreeView) m_pTreeView->RefreshVisibleTree(FALSE);
  CmdSetCurrItem(TRUE, nullptr);
  m_periodic.EnableLockCheck(TRUE);
}

BOOL CMainFrame::CmdSearchDlg() {
  // Refused (with its message box) while any slot records.
  m_periodic.EnableLockCheck(FALSE);
  // With a digital device present the CI and the remote control are released; with none they are
  // left open.
  const BOOL ran = ScanWithReceiversFree(glbSettings->HasDigitalDevice(), [this] {
    return RunChannelSearch(m_services, this);
  });
  if (ran) {
    CmdHeartOff(TRUE);
    CmdSetCurrItem(TRUE, nullptr);
  }
  m_periodic.EnableLockCheck(TRUE);
  return ran;
}

void CMainFrame::CmdCamDlgOnOff() {
  if (!m_pCamDlg) return;
  auto* dialog = static_cast<QDialog*>(m_pCamDlg.get());
  // The enabled flag serves as the memory of whether the dialog is shown, so it must change
  // together with the visibility.
  const bool show = !dialog->isEnabled();
  dialog->setEnabled(show);
  dialog->setVisible(show);
}

void CMainFrame::CmdCIReset() {
  if (!m_pCamDlg) return;
  const BDAAPI_HANDLE handle = CCamDlg::GetDeviceHandle();
  // Without an open device there is nothing to reset, and the button keeps its state.
  if (handle == BDAAPI_INVALID_HANDLE) return;
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_CAM, FALSE);  // its first pictures
  (void)m_pCamDlg->CloseCI(handle);
  (void)m_pCamDlg->OpenCI(handle);
}

void CMainFrame::CmdEpgOn(int type) {
  // Allows one guide window at a time, whatever its type. Asking for the other type while one is
  // open changes nothing.
  if (m_pEpgView) return;
  m_pEpgView = new CEpgViewDlg(m_services, type, this);
  m_pEpgView->setAttribute(Qt::WA_DeleteOnClose);
  if (!m_pEpgView->Create()) {
    TraceErr("CMainFrame::CmdEpgOn: the guide window cannot be made");
    // The window was never shown and so will not be closed, which means WA_DeleteOnClose would not
    // delete it.
    m_pEpgView->deleteLater();
    return;
  }
  m_pEpgView->show();
}

void CMainFrame::CmdEpgRefreshItem() {
  CFilterGraph* graph = CurrentGraph();
  auto* tree = dynamic_cast<CChannelTree*>(m_pTreeView);
  CTreeItem* item = tree ? tree->GetCurrTreeItem() : nullptr;
  if (!graph || !item) return;
  (void)ShowButton(m_pLeftBar, CLeftBar::IDC_EPG, FALSE);
  // The order matters: the graph stops its EPG work before the files go, so that it does not write
  // to them during the deletion, and starts again afterwards to collect fresh data. Only the files
  // for the current item's key are deleted.
  graph->StopTeletextAndEPG();
  DeleteEPGFiles(glbSettings->m_strEpgPath, {item->GetKey()});
  graph->StartTeletextAndEPG();
}
