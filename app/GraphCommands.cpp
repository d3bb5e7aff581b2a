/*
 * Turns command codes into actions on the filter graphs: playback, picture rendering, the picture
 * slots and the TV hardware. RegisterCommands binds the codes to handlers, which look up the
 * current graph when they run and give up quietly if what they need is missing. Opening a file
 * stores its path, rebuilds the slot's graph and then dispatches a follow-up command for the
 * picture. The render state kept here drives both the toggle and the left bar's button, so changes
 * to it go through SetVideoRenderState.
 */
#include "app/GraphCommands.h"

#include <cstdio>

#include "app/CommandDispatcher.h"
#include "app/GraphSlots.h"
#include "app/LeftBar.h"
#include "app/TelvanaApp.h"
#include "app/TuningCommands.h"
#include "channels/ChannelTree.h"
#include "channels/TreeItem.h"
#include "foundation/Trace.h"
#include "graph/PlayGraph.h"
#include "seams/CommandCodes.h"
#include "seams/ProgramInfo.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"

namespace {

// Recording, or a recording paused: the playback controls leave the graph alone.
bool IsRecordingOrPaused(CFilterGraph* graph) {
  return graph && (graph->IsRecording() || graph->IsPaused());
}

}  // namespace

CFilterGraph* CGraphCommands::CurrentGraph() {
  return EngineGraph(m_services.GetCurrentGraph(FALSE));
}

// Most handlers capture this object, so the table must not run them once it is destroyed.
void CGraphCommands::RegisterCommands(CCommandTable& table) {
  table.Add(CMD_PLAYDLG, [this] { CmdPlayDlg(); });
  for (UINT code : {UINT(CMD_PLAYPAUSE), UINT(CMD_PLAYPLAY), UINT(CMD_PLAYSTOP),
                    UINT(CMD_PAUSEONOFF)})
    table.Add(code, [this](UINT command, CFilterGraph*) { CmdPlayControl(command); });
  table.Add(CMD_STOPALLRECORDINGS, [this] {
    if (m_pSlots) m_pSlots->StopAllRecordings();
  });
  table.Add(CMD_STOPPIP, [this] {
    if (m_pSlots) m_pSlots->StopPipMode();
  });
  // Slots count from 1: CMD_PIPA gives 0 + 1, slot 1. The render range below does the same, so
  // CMD_RENDERA + 2 addresses slot 3.
  table.Add(CMD_PIPA, CMD_PIPD, [this](UINT command, CFilterGraph*) {
    if (m_pSlots) (void)m_pSlots->ToggleGraph(int(command - CMD_PIPA) + 1, GRAPH_PLAY, TRUE,
                                              nullptr, 0);
  });
  table.Add(CMD_HIDEPIP, [this] { CmdHidePip(); });
  table.Add(CMD_RENDERA, CMD_RENDERD, [this](UINT command, CFilterGraph*) {
    BOOL on = TRUE;
    if (m_pSlots) m_pSlots->SetPipVideoRender(int(command - CMD_RENDERA) + 1, on, TRUE);
  });
  table.Add(CMD_ZOOM_PAN_SCAN, [](UINT, CFilterGraph* graph) {
    // A toggle request: the next picture-size check applies the cut mode.
    glbSettings->CutMode = glbSettings->CutMode | 0x10000;
    if (graph) graph->RequestAspectReset();
  });
  table.Add(CMD_VIDEORENDERONOFF, [this] { CmdVideoRender(3); });
  table.Add(CMD_RESTARTTV, [this] { CmdRestartTv(); });
  table.Add(CMD_STOPTV, [this] { CmdStopTv(); });
  table.Add(CMD_ITEMPROPERTIES, [this](UINT, CFilterGraph* graph) { CmdItemProperties(graph); });
}

// ----- Playback -----

void CGraphCommands::CmdPlayControl(UINT command) {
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
    case CMD_PLAYSTOP: (void)graph->StopGraph(); break;
    case CMD_PAUSEONOFF:
      if (IsRecordingOrPaused(graph)) break;
      // Calls itself once with a definite code: a running graph gets CMD_PLAYPAUSE, any other
      // CMD_PLAYPLAY.
      CmdPlayControl(graph->IsRunning() ? UINT(CMD_PLAYPAUSE) : UINT(CMD_PLAYPLAY));
      break;
    default: break;
  }
}

void CGraphCommands::CmdPlayDlg() {
  CFilterGraph* graph = CurrentGraph();
  if (graph && (graph->IsTimeShift() || graph->IsRecording())) {
    m_window.Attention("IDS_MB_RECORDACTIVE");
    return;
  }
  std::string path;
  if (!ChooseMediaFile(m_services, path)) return;
  // UpdateGraph below gets only an empty ChannelInfo, so the path must already be in the device
  // record. At most 255 bytes are copied, and snprintf terminates the text within the buffer.
  if (CParamDevice* device = glbSettings->GetDevicePtr(glbSettings->LastPIP)) {
    std::snprintf(device->m_szPlayFile, sizeof device->m_szPlayFile, "%.255s", path.c_str());
  }
  if (!m_pSlots || !m_pSlots->UpdateGraph(GRAPH_PLAY, ChannelInfo{})) {
    (void)m_commands.DispatchCommand(CMD_SETCURRITEM);
    return;
  }
  // Fetched again, because the pointer from before UpdateGraph may no longer be the slot's graph.
  CFilterGraph* play = CurrentGraph();
  if (play) m_tuning.AddToMediaFolders(path, *play);
  // The graph knows what the file holds; its extension alone does not (an audio file, or a
  // video file whose extension is written in capitals).
  (void)m_commands.DispatchCommand(play && !play->HasVideo() && play->HasAudio()
                                       ? UINT(CMD_VIDEOOFF)
                                       : UINT(CMD_VIDEOON));
}

// The slot part finds the graph sitting there now; ResolveGraphRef then compares it with the whole
// reference, so a late message cannot reach a successor in the same slot.
CFilterGraph* CGraphCommands::GraphOfRef(int64_t ref) {
  return m_pSlots ? ResolveGraphRef(m_pSlots->GetPipGraph(GraphRefSlot(ref)), ref) : nullptr;
}

void CGraphCommands::OnPlayFileEnd(uint64_t playNext, int64_t graphRef) {
  CFilterGraph* graph = GraphOfRef(graphRef);
  if (!graph) {
    TraceMsg("MsgPlayFileEnd:: pFilterGraph==NULL!!!");
    return;
  }
  (void)graph->StopGraph();
  TraceMsg("Info: MsgPlayFileEnd!");
  if (!playNext) return;
  // The current graph may be another than the one just stopped; the next file starts only if it is
  // a play graph.
  auto* play = dynamic_cast<CPlayGraph*>(m_services.GetCurrentGraph(FALSE));
  if (!play) return;
  PROGRAM_INFO info{};
  play->GetPlayInfo(&info);
  if (IMainFrame* frame = m_services.m_pMainFrame.load()) frame->SetInfoProgram(&info);
  m_tuning.PlayNextFile();
}

// ----- Pictures -----

void CGraphCommands::CmdVideoRender(int request) {
  CFilterGraph* graph = CurrentGraph();
  if (!graph) return;
  BOOL on = request == 4;
  // The toggle starts from the remembered state, not from the graph: with VIDEO_RENDER_ON stored,
  // request 3 yields FALSE and the picture goes off.
  if (request == 3) on = m_nVideoRenderState == VIDEO_RENDER_ON ? FALSE : TRUE;
  if (graph->IsH264Service())
    (void)graph->SwitchH264RenderPin(on);
  else
    (void)graph->SwitchVideoRenderPin(on);
  SetVideoRenderState(on ? VIDEO_RENDER_ON : VIDEO_RENDER_OFF);
}

void CGraphCommands::SetVideoRenderState(int state) {
  if (state != VIDEO_RENDER_ON && state != VIDEO_RENDER_OFF) return;
  m_nVideoRenderState = state;
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_VIDEORENDER, state == VIDEO_RENDER_ON);
}

void CGraphCommands::SetVideoRenderState(CFilterGraph* graph, int state) {
  if (!graph) return;
  (void)graph->SwitchVideoRenderPin(state == VIDEO_RENDER_ON);
  // A graph in another slot switches its picture without touching the button or the remembered
  // state.
  if (graph == CurrentGraph()) SetVideoRenderState(state);
}

// ----- Slots -----

void CGraphCommands::CmdHidePip() {
  if (!m_pSlots) return;
  int allRendered = 0;
  // HasOtherPipGraph fills allRendered before it is read. Only when other graphs exist and all are
  // rendered are they hidden; if one of them is dark, all are switched on.
  BOOL on = m_pSlots->HasOtherPipGraph(allRendered) && allRendered ? FALSE : TRUE;
  m_pSlots->SetOtherPipVideoRender(on);
}

void CGraphCommands::CmdRestartTv() {
  TraceMsg("Info: CMainFrame: the TV starts again");
  (void)glbSettings->OpenAllHardware();
  int result = 0;
  if (auto* app = dynamic_cast<CTelvanaApp*>(m_pSlots)) (void)app->StartNormalMode(result);
}

void CGraphCommands::CmdStopTv() {
  TraceMsg("Info: CMainFrame: the TV stops");
  // The graphs go before the hardware they may still be using is closed; CmdRestartTv opens the
  // hardware first for the same reason.
  if (m_pSlots) m_pSlots->FreeAll_Graph();
  glbSettings->CloseAllHardware();
}

void CGraphCommands::CmdItemProperties(CFilterGraph* graph) {
  CTreeItem* item = m_pTree ? m_pTree->GetCurrTreeItem() : nullptr;
  if (graph && item) item->ItemDlg(m_window.DialogParent());
}
