/*
 * Keeps up to four graphs in atomic slot pointers and runs their life from creation to removal.
 * CreateGraph settles the kind, MakeGraph finds a receiver and calls the factory, and the graph
 * enters its slot only after BuildGraph succeeded. Removal goes the other way: FreePIP_Graph
 * empties the slot under the lock and stops the graph after releasing it. glbSettings->LastPIP
 * names the current slot, whose graph draws into window 0 while the others use windows 1 to 4;
 * SwitchCurrent moves that role from one slot to another.
 */
#include "app/GraphSlots.h"

#include <QWidget>

#include <filesystem>

#include "app/GraphKinds.h"
#include "foundation/Trace.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"

namespace {

// The wait cursor for the scope; the arrow again on every exit.
class WaitCursor {
 public:
  WaitCursor() {
    if (glbSettings) glbSettings->SetCursor(Qt::WaitCursor);
  }
  // Sets the arrow outright instead of restoring an earlier cursor, so an inner scope would end
  // the wait cursor of an outer one.
  ~WaitCursor() {
    if (glbSettings) glbSettings->SetCursor(Qt::ArrowCursor);
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

bool FileExists(const std::string& path) {
  // With the error code overload a failed query, such as a folder that cannot be read, counts as
  // no file instead of throwing. A directory also gives false.
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

CGraphSlots::CGraphSlots(CProgramServices& services, GraphFactory factory)
    : m_factory(std::move(factory)), m_services(&services) {}

// The services stay null until AttachServices. Until then Frame() gives null, and
// CreateGraphOfKind refuses a request made with them.
CGraphSlots::CGraphSlots(GraphFactory factory) : m_factory(std::move(factory)) {}

CGraphSlots::~CGraphSlots() {
  // The exchange empties the slot before the delete runs, so code reached from the graph's
  // destructor finds null there and not a dying graph.
  for (int pip = 1; pip <= 4; ++pip) delete Slot(pip).exchange(nullptr);
}

void CGraphSlots::SetGraphFactory(GraphFactory factory) { m_factory = std::move(factory); }

IMainFrame* CGraphSlots::Frame() {
  // The settings are tested first because they own the services: once they are gone, m_services
  // may still hold an old address and must not be followed.
  return glbSettings && m_services ? m_services->m_pMainFrame.load() : nullptr;
}

// A registered main window that does not implement IShellFrame gives null, as does no window at
// all, so callers need a single test.
IShellFrame* CGraphSlots::Shell() { return dynamic_cast<IShellFrame*>(Frame()); }

CFilterGraph* CGraphSlots::GetPipGraph(int pip) {
  if (!ValidPip(pip)) {
    TraceErr("Error: Invalid PIP Index!");
    return nullptr;
  }
  return Slot(pip).load();
}

std::unique_ptr<CFilterGraph> CGraphSlots::ReplacePipGraph(int pip,
                                                           std::unique_ptr<CFilterGraph> graph) {
  if (!ValidPip(pip)) {
    TraceErr("General Protection: Invalid PIP Index!");
    return graph;
  }
  std::lock_guard<std::recursive_mutex> lock(m_SlotLock);
  // Ownership moves both ways in one step: release() gives the new graph to the slot, and the
  // returned pointer owns the old one. A null graph simply empties the slot. The displaced graph
  // is neither stopped nor uncoupled from a time-shift partner here.
  return std::unique_ptr<CFilterGraph>(Slot(pip).exchange(graph.release()));
}

IVideoWnd* CGraphSlots::GetVideoWnd(int index) {
  IShellFrame* shell = Shell();
  if (!shell) return nullptr;
  // A bad index falls back to the main window instead of null: 5 is traced and gives window 0.
  // Code that must not touch the main window by mistake checks the slot number first, as
  // ShowPipWindow does.
  if (index < 0 || index > 4) {
    TraceErr("Error: GetVideoWnd invalid PIP Index!");
    index = 0;
  }
  return shell->GetVideoWnd(index);
}

int CGraphSlots::GetPipIndexOfWindow(const QWidget* window) {
  // Without this return, a graph that reports no window would compare equal to a null argument and
  // its slot would be named.
  if (!window) return 0;
  for (int pip = 1; pip <= 4; ++pip) {
    CFilterGraph* graph = Slot(pip).load();
    if (graph && graph->GetWndFromGraph() == window) return pip;
  }
  return 0;
}

void CGraphSlots::MemLastGraph(int pip, int type) {
  switch (pip) {
    case 1: glbSettings->LastGraph1 = type; break;
    case 2: glbSettings->LastGraph2 = type; break;
    case 3: glbSettings->LastGraph3 = type; break;
    case 4: glbSettings->LastGraph4 = type; break;
    default: TraceErr("CTelvana::MemLastGraph() Invalid PIP"); break;
  }
  // This is written whatever the slot, so a caller working on a slot other than the current one
  // has to put LastGraph back afterwards, as FreePipSlot does.
  glbSettings->LastGraph = type;
}

// Remembers the item's key for its slot; an empty key forgets it. Unlike MemLastGraph it touches
// no value shared between the slots.
void CGraphSlots::MemLastItemPip(int pip, const std::string& key) {
  switch (pip) {
    case 1: glbSettings->LastProg1 = key; break;
    case 2: glbSettings->LastProg2 = key; break;
    case 3: glbSettings->LastProg3 = key; break;
    case 4: glbSettings->LastProg4 = key; break;
    default: TraceErr("CTelvana::MemLastItemPip() Invalid PIP"); break;
  }
}

// pip is both the wish and the answer. With slots 1 and 3 taken, 3 comes back as 2, while 4 stays
// 4; with 0 the search begins at slot 1. When it fails, pip keeps the value it came with.
BOOL CGraphSlots::GetFreePip(int& pip) {
  if (pip != 0 && ValidPip(pip) && !Slot(pip).load()) return TRUE;
  for (int slot = 1; slot <= 4; ++slot) {
    if (!Slot(slot).load()) {
      pip = slot;
      return TRUE;
    }
  }
  TraceErr("GetFreePip dailed");
  return FALSE;
}

BOOL CGraphSlots::IsAnyGraphRecording() {
  BOOL recording = FALSE;
  for (int pip = 1; pip <= 4; ++pip)
    if (CFilterGraph* graph = Slot(pip).load()) recording |= graph->IsRecording();
  return recording;
}

void CGraphSlots::StopAllRecordings() {
  for (int pip = 1; pip <= 4; ++pip) {
    CFilterGraph* graph = Slot(pip).load();
    // Only a graph that is recording gets the call, since a combined start and stop request could
    // begin a recording on an idle one.
    if (graph && graph->IsRecording()) (void)graph->StartStopRecord("");
  }
}

BOOL CGraphSlots::HasSeveralGraphs() {
  int count = 0;
  for (int pip = 1; pip <= 4; ++pip) count += Slot(pip).load() ? 1 : 0;
  return count > 1;
}

BOOL CGraphSlots::HasOtherPipGraph(int& allRendered) {
  BOOL other = FALSE;
  // Stays 1 when there is no other graph, so the value tells something only together with a TRUE
  // result.
  allRendered = 1;
  for (int pip = 1; pip <= 4; ++pip) {
    CFilterGraph* graph = Slot(pip).load();
    if (!graph || pip == glbSettings->LastPIP) continue;
    other = TRUE;
    if (!graph->IsVideoRendered()) allRendered = 0;
  }
  return other;
}

// A running graph counts as success without a second start, and an unbuilt one is never started. A
// bad slot number ends in the same trace as an empty slot.
BOOL CGraphSlots::PlayGraph(int pip) {
  CFilterGraph* graph = ValidPip(pip) ? Slot(pip).load() : nullptr;
  if (graph && graph->IsBuilt() && (graph->IsRunning() || graph->StartGraph() == GRAPH_S_OK))
    return TRUE;
  TraceErr("Could not play the FilterGraph.");
  return FALSE;
}

std::string CGraphSlots::ProgramFile(const char* name) {
  // The name is appended as it stands, so the folder text has to end with its own separator.
  std::string path = glbSettings->GetProgramFolder() + name;
  return FileExists(path) ? path : std::string();
}

// Chooses the receiver record and, for a play graph, the file, then calls the factory. The result
// is unbuilt and in no slot yet. Null comes back when the slot has no device record, the type is
// unknown, no receiver is free or the factory made nothing.
std::unique_ptr<CFilterGraph> CGraphSlots::MakeGraph(int pip, int type, int playArgument,
                                                     CParamDevice*& device) {
  GraphRequest request;
  request.type = type;
  request.playArgument = playArgument;
  request.services = m_services;
  request.device = glbSettings->GetDevicePtr(pip);
  if (!request.device) {
    TraceErr("CTelvana::CreateGraph() Error: GetDevicePtr()");
    return nullptr;
  }
  BOOL free = FALSE;
  switch (type) {
    case GRAPH_DIGITAL: free = glbSettings->GetDigitalDevice(request.device); break;
    case GRAPH_ANALOG: free = glbSettings->GetAnalogDevice(request.device); break;
    case GRAPH_NETWORK: free = glbSettings->GetNetworkDevice(request.device); break;
    case GRAPH_PLAY: {
      // The record's own file comes first, then test.mpg in the program folder, then an empty
      // name. Even the empty name does not stop the graph from being made.
      request.playFile = FieldText(request.device->m_szPlayFile);
      if (!FileExists(request.playFile)) {
        std::string test = glbSettings->GetProgramFolder() + "test.mpg";
        if (!FileExists(test)) {
          TraceErr("CTelvana::CreateGraph: File not found: %s", test.c_str());
          test.clear();
        }
        request.playFile = test;
      }
      // Playing a file needs no receiver, so no search for a free one can fail here.
      free = TRUE;
      break;
    }
    default:
      TraceErr("CTelvana::CreateGraph() Invalid graph type %d", type);
      return nullptr;
  }
  if (!free) {
    TraceErr("CTelvana::CreateGraph() no free receiver for graph type %d", type);
    return nullptr;
  }
  std::unique_ptr<CFilterGraph> graph =
      m_factory ? m_factory(request) : CreateGraphOfKind(request);
  if (!graph) TraceErr("CTelvana::CreateGraph() no graph of type %d", type);
  // Set even when the factory gave null; the earlier returns leave the caller's pointer as it was,
  // which is why CreateGraph starts it at null.
  device = request.device;
  return graph;
}

// TRUE means that the slot holds a graph, not that it is of the wanted type or that it plays. A
// slot already filled is left untouched and also gives TRUE.
BOOL CGraphSlots::CreateGraph(int pip, int type, BOOL run, int playArgument) {
  if (!ValidPip(pip)) {
    TraceErr("Error: Invalid PIP Index!");
    return FALSE;
  }
  // Declared before the lock: a graph that fails to build goes after the lock is free again,
  // as its threads may take it while they end.
  std::unique_ptr<CFilterGraph> graph;
  std::lock_guard<std::recursive_mutex> lock(m_SlotLock);
  WaitCursor cursor;
  // Settles the kind by the receivers present. Analog without an analog device becomes digital, or
  // play when there is no digital device either; digital without a digital device becomes play.
  // Analog with its device, network and play pass unchanged. Callers that care about the kind must
  // ask the graph afterwards.
  if (type == GRAPH_DIGITAL || (type == GRAPH_ANALOG && !glbSettings->HasAnalogDevice()))
    type = glbSettings->HasDigitalDevice() ? GRAPH_DIGITAL : GRAPH_PLAY;
  if (Slot(pip).load()) {
    TraceMsg("Info: NewPIP always created!");
    return TRUE;
  }
  CParamDevice* device = nullptr;
  graph = MakeGraph(pip, type, playArgument, device);
  if (!graph) return FALSE;
  graph->SetPipIndex(pip);
  // Remembered before the build, so the settings name this kind even when BuildGraph fails and the
  // slot stays empty.
  MemLastGraph(pip, type);
  if (graph->BuildGraph(device) != GRAPH_S_OK) {
    TraceErr("CTelvana::CreateGraph() BuildGraph failed, graph type %d", type);
    return FALSE;
  }
  // The plain pointer is kept because release() empties the owner on the next line. Storing after
  // the build means that other threads never find a half-built graph in the slot, and PlayGraph
  // needs it there, as it looks the graph up by slot.
  CFilterGraph* built = graph.get();
  Slot(pip).store(graph.release());
  // A new graph starts on the main window, whichever slot it belongs to. When the slot is not the
  // current one, SwitchCurrent shares out the windows afterwards.
  if (IVideoWnd* window = GetVideoWnd(0)) built->SetVideoWnd(window, TRUE, FALSE);
  // A failed start is traced by PlayGraph but does not undo the creation.
  if (run == 1) (void)PlayGraph(pip);
  return TRUE;
}

// Tunes the current slot to the channel, keeping its graph when the kind already fits. A play
// graph is replaced even when play is asked for again.
BOOL CGraphSlots::UpdateGraph(int type, ChannelInfo info) {
  const int pip = glbSettings->LastPIP;
  if (!glbSettings->GetDevicePtr(pip)) {
    TraceErr("CTelvana::UpdateGraph() Error: GetDevicePtr()");
    return FALSE;
  }
  // Not under the slot lock: only the GUI thread changes the slots, and the old graph's stop
  // must run without it (FreePIP_Graph).
  CFilterGraph* graph = GetPipGraph(pip);
  if (graph && (graph->GetTypeGraph() != type || type == GRAPH_PLAY)) {
    // Replacing it would end a recording or tear a time shift apart under its partner.
    if (graph->IsRecording() || graph->IsTimeShift()) {
      TraceErr("CTelvana::UpdateGraph() refused: the graph records or time-shifts");
      return FALSE;
    }
    FreePIP_Graph(pip);
  }
  if (!GetPipGraph(pip)) (void)CreateGraph(pip, type, TRUE, 0);
  // The slot is read again because the earlier pointer may belong to a graph just freed.
  // CreateGraph may also have chosen another kind than the one asked for, so only null is an error
  // here.
  graph = GetPipGraph(pip);
  if (!graph) {
    TraceErr("Error: CTelvana::UpdateGraph m_pCurrentGraph == NULL");
    return FALSE;
  }
  graph->SetChannelInfo(info);
  return TRUE;
}

// Removes the slot's graph for good. Its small window is hidden first, even if the slot turns out
// to be empty; window 0 is left to the caller.
void CGraphSlots::FreePIP_Graph(int pip) {
  if (!ValidPip(pip)) {
    TraceErr("Error: Invalid PIP Index!");
    return;
  }
  if (IVideoWnd* window = GetVideoWnd(pip)) window->GetWidget()->hide();
  std::unique_ptr<CFilterGraph> graph;
  {
    std::lock_guard<std::recursive_mutex> lock(m_SlotLock);
    graph.reset(Slot(pip).exchange(nullptr));
    if (!graph) {
      TraceMsg("Info: FreePIP_Graph pFreeGraph = NULL");
      return;
    }
    // Partner 0 means no time shift. The partner is uncoupled under the lock, so no thread holding
    // that lock sees it pointing at a slot already emptied. Example: freeing slot 2 with partner 3
    // sets slot 3's partner to 0, provided that graph still has a time-shift role.
    if (const int partner = graph->GetTimeShiftPip()) {
      CFilterGraph* other = ValidPip(partner) ? Slot(partner).load() : nullptr;
      if (other && other->GetTimeShiftRole() != TIMESHIFT_NONE)
        other->SetTimeShiftPip(0);
      else
        TraceMsg("Info: CTelvana::FreePIP_Graph: No uncouple this!");
    }
  }
  // Out of its slot the graph is ours alone. It is stopped without the slot lock: its threads
  // may take that lock while they end (a time-shift player asks for its partner's record
  // time), and the stop waits for them.
  (void)graph->StopGraph();
  graph.reset();
}

// Frees a slot beside the current one and forgets its kind and item. For the current slot nothing
// is freed and only its button is refreshed.
void CGraphSlots::FreePipSlot(int pip, BOOL refresh) {
  if (pip != glbSettings->LastPIP) {
    FreePIP_Graph(pip);
    MemLastGraph(pip, GRAPH_NONE);
    // MemLastGraph also names the current graph's type; that stays the current slot's.
    CFilterGraph* current = GetPipGraph(glbSettings->LastPIP);
    glbSettings->LastGraph = current ? current->GetTypeGraph() : GRAPH_NONE;
    MemLastItemPip(pip, "");
    // StopPipMode passes FALSE and updates the tree once after its loop, instead of once per slot.
    if (refresh) {
      UpdateTreeView(current);
      if (current) current->UpdateInfo();
    }
  }
  if (IShellFrame* shell = Shell()) shell->UpdatePipButton(pip);
}

void CGraphSlots::StopPipMode() {
  for (int pip = 1; pip <= 4; ++pip)
    if (pip != glbSettings->LastPIP) FreePipSlot(pip, FALSE);
  CFilterGraph* current = GetPipGraph(glbSettings->LastPIP);
  UpdateTreeView(current);
  if (current) current->UpdateInfo();
}

void CGraphSlots::FreeAll_Graph() {
  for (int pip = 1; pip <= 4; ++pip) FreePIP_Graph(pip);
  // FreePIP_Graph hides only windows 1 to 4, so the main window is hidden here.
  if (IVideoWnd* window = GetVideoWnd(0)) window->GetWidget()->hide();
}

int CGraphSlots::TypeOfDeviceFlags(DWORD flags) {
  // Digital wins over the other bits. After that analog, network and play are tried in this order,
  // and the bit itself is returned as the type, so these flag values and the GraphType numbers
  // must stay equal. Example: 12 has the bits 4 and 8 and gives 4.
  if (flags & CParamDevice::FLAG_DIGITAL) return GRAPH_DIGITAL;
  for (DWORD bit : {CParamDevice::FLAG_ANALOG, CParamDevice::FLAG_NETWORK, CParamDevice::FLAG_PLAY})
    if (flags & bit) return int(bit);
  return GRAPH_NONE;
}

// Makes the slot the current one, creating its graph first when it is empty. If the slot is
// already current and filled, only its picture is switched on.
BOOL CGraphSlots::ToggleGraph(int pip, int type, BOOL run, const char* file, int playArgument) {
  if (!glbSettings->GetDevicePtr(1)) {
    TraceErr("CTelvana::ToggleGraph() Error: GetDevicePtr()");
    return FALSE;
  }
  if (!ValidPip(pip)) {
    TraceErr("Error: Invalid PIP Index!");
    return FALSE;
  }
  const int current = glbSettings->LastPIP;
  BOOL on = TRUE;
  if (pip == current && Slot(pip).load()) {
    SetPipVideoRender(pip, on, FALSE);
    return TRUE;
  }
  const std::string given = file ? file : "";
  // Without a file from the caller the picture in the program folder is used; if that does not
  // exist the name is empty, and MakeGraph falls back to test.mpg for a play graph.
  const std::string picture = !given.empty() ? given : ProgramFile("Pelvaro.bmp");
  if (!Slot(pip).load()) {
    // The record the new graph is made for carries its file and its kind.
    CParamDevice* device = glbSettings->GetDevicePtr(pip);
    if (type == GRAPH_PLAY && device)
      std::snprintf(device->m_szPlayFile, sizeof device->m_szPlayFile, "%s", picture.c_str());
    // Flags on the record overrule the type argument; the caller's choice counts only for a record
    // without flags. The file above was written by the type as asked, before this change.
    if (device && device->m_dwFlags != 0) type = TypeOfDeviceFlags(device->m_dwFlags);
    (void)CreateGraph(pip, type, run, playArgument);
    CFilterGraph* made = Slot(pip).load();
    if (made && !given.empty() && made->GetTypeGraph() == GRAPH_PLAY)
      made->SetPlayFileInfo(std::filesystem::path(given).filename().c_str(), 0, 0);
    // The current slot was empty, so there is no old graph to take the main window from and no
    // switch is needed.
    if (made && pip == current) {
      if (IVideoWnd* window = GetVideoWnd(0)) made->SetVideoWnd(window, TRUE, FALSE);
      SetPipVideoRender(pip, on, FALSE);
      return TRUE;
    }
  }
  CFilterGraph* newGraph = Slot(pip).load();
  CFilterGraph* oldGraph = ValidPip(current) ? Slot(current).load() : nullptr;
  // A switch needs both graphs. With an empty current slot, a graph just made for another slot
  // stays in its slot, but it does not become the current one.
  if (!newGraph || !oldGraph) {
    TraceErr("Error: CTelvana::ToggleGraph");
    return FALSE;
  }
  SwitchCurrent(pip, newGraph, oldGraph);
  return TRUE;
}

// Hands the main window from the old graph to the new one. The order matters: the old graph ends
// its teletext and leaves full screen, then moves to its small window, and only then does the new
// graph take the main window.
void CGraphSlots::SwitchCurrent(int pip, CFilterGraph* newGraph, CFilterGraph* oldGraph) {
  const int oldPip = glbSettings->LastPIP;
  if (IVideoWnd* window = GetVideoWnd(pip)) window->GetWidget()->hide();
  // Changed before the calls below, because SetPipVideoRender and the tree count compare their
  // slot with LastPIP and have to treat the new slot as the current one.
  glbSettings->LastPIP = pip;
  MemLastGraph(pip, newGraph->GetTypeGraph());
  IVideoWnd* mainWindow = GetVideoWnd(0);
  // Read before anything moves, so that the new graph can enter full screen at the end if the old
  // one was in it.
  const BOOL wasFull = oldGraph->IsFullScreen();
  oldGraph->StopTeletextAndEPG();
  if (wasFull && mainWindow) oldGraph->ToggleFullScreen(mainWindow->GetWidget());
  oldGraph->SetVideoWnd(GetVideoWnd(oldPip), FALSE, FALSE);
  newGraph->SetVideoWnd(mainWindow, TRUE, FALSE);
  if (IShellFrame* shell = Shell()) shell->TeletextServiceChange(newGraph);
  newGraph->StartTeletextAndEPG();
  ShowPipWindow(oldPip, TRUE);
  glbSettings->ResetAspectRatio();
  BOOL on = TRUE;
  SetPipVideoRender(pip, on, FALSE);
  UpdateTreeView(newGraph);
  newGraph->UpdateInfo();
  if (IShellFrame* shell = Shell()) shell->ExecCmdSelTreeItem(newGraph);
  if (wasFull && mainWindow) newGraph->ToggleFullScreen(mainWindow->GetWidget());
}

void CGraphSlots::SetPipVideoRender(int pip, BOOL on, BOOL toggle) {
  CFilterGraph* graph = ValidPip(pip) ? Slot(pip).load() : nullptr;
  if (!graph) return;
  // With toggle set the value of on is ignored and the present state is reversed.
  if (toggle) on = !graph->IsVideoRendered();
  if (IShellFrame* shell = Shell())
    shell->SetVideoRenderState(graph, on ? VIDEO_RENDER_ON : VIDEO_RENDER_OFF);
  if (pip == glbSettings->LastPIP) {
    // The command for the main window follows whether the graph has video at all, not the on
    // value; on has already gone to SetVideoRenderState.
    if (IMainFrame* frame = Frame())
      frame->ExecCommand(graph->HasVideo() ? CMD_VIDEOON : CMD_VIDEOOFF);
    return;
  }
  // The ratio is read first: fitting the window to it shows the window, which must stay hidden
  // while its picture is off.
  TraceMsg("Info: GetPreferredAspectRatio for PIP");
  graph->GetPreferredAspectRatio(nullptr, TRUE);
  ShowPipWindow(pip, on);
}

void CGraphSlots::SetOtherPipVideoRender(BOOL on) {
  for (int pip = 1; pip <= 4; ++pip)
    if (pip != glbSettings->LastPIP) SetPipVideoRender(pip, on, FALSE);
}

void CGraphSlots::ShowPipWindow(int pip, BOOL show) {
  // The slot is checked here because GetVideoWnd answers a bad index with the main window, which
  // would then be hidden or raised.
  IVideoWnd* window = ValidPip(pip) ? GetVideoWnd(pip) : nullptr;
  if (!window) return;
  CFilterGraph* graph = Slot(pip).load();
  // A TRUE show can still hide the window: a graph that is unbuilt or has no video leaves nothing
  // to see in it.
  const bool visible = show && graph && graph->IsBuilt() && graph->HasVideo();
  window->GetWidget()->setVisible(visible);
  if (visible) window->GetWidget()->raise();
}

// Starts from the number of receivers of each sort and counts off those the slots use; what
// remains above zero may still be tuned. It also refreshes the four slot buttons on the way.
int CGraphSlots::GetFreeGraphTypes(BOOL& analog, BOOL& digital, BOOL& input, BOOL& network) {
  int others = 0, digitals = 0, hybrids = 0, networks = 0;
  glbSettings->CountDevices(others, digitals, hybrids, networks);
  const int startDigital = digitals;
  const int current = glbSettings->LastPIP;
  int layer = 0;
  IShellFrame* shell = Shell();
  for (int pip = 1; pip <= 4; ++pip) {
    CFilterGraph* graph = Slot(pip).load();
    CParamDevice* device = graph ? graph->GetDevice() : nullptr;
    if (device) {
      const int family = device->GetDeviceType();
      if (family == 1 || family == 3) {
        // The current slot's own receiver is not counted off, since tuning there can use it again.
        // Example: two digital receivers, one in the current slot and one in another, leave 1, so
        // digital stays on.
        if (pip != current) --digitals;
        // The layer comes from the lowest slot whose graph reports one other than 0, and only when
        // there is more than one digital receiver.
        if (layer == 0 && startDigital > 1) {
          ChannelInfo info{};
          layer = graph->GetChannelInfo(&info)->nLnbLayer;
        }
      } else if (family == 2) {
        if (pip != current) --hybrids;
      } else if (device->m_dwFlags & CParamDevice::FLAG_NETWORK) {
        --networks;
      } else if (device->m_dwFlags & CParamDevice::FLAG_DIGITAL) {
        --digitals;
      } else {
        --others;
      }
    }
    if (shell) shell->UpdatePipButton(pip);
  }
  analog = digital = input = network = FALSE;
  if (others > 0) analog = input = TRUE;
  if (digitals > 0) digital = TRUE;
  // One free hybrid receiver is enough for analog, digital and input items.
  if (hybrids > 0) analog = digital = input = TRUE;
  if (networks > 0) network = TRUE;
  // Slot 1 is never restricted; the other slots are, if the shared antenna setting is on.
  return current != 1 && glbSettings->UseSharedAntenna ? layer : 0;
}

// Runs the whole count for its return value, the refresh of the slot buttons included.
int CGraphSlots::GetSharedAntennaLayer() {
  BOOL analog, digital, input, network;
  return GetFreeGraphTypes(analog, digital, input, network);
}

void CGraphSlots::UpdateTreeView(CFilterGraph* graph) {
  RelaxedValue<int>* flags[4] = {&glbSettings->m_bLayer1, &glbSettings->m_bLayer2,
                                 &glbSettings->m_bLayer3, &glbSettings->m_bLayer4};
  for (auto* flag : flags) *flag = 1;
  BOOL analog, digital, input, network;
  const int layer = GetFreeGraphTypes(analog, digital, input, network);
  if (layer >= 1 && layer <= 4) {
    // One layer stays on and the other three go off: layer 3 gives 0, 0, 1, 0. Layer 0 or a number
    // out of range leaves the four flags at 1 as set above.
    for (int i = 0; i < 4; ++i) *flags[i] = i + 1 == layer ? 1 : 0;
  } else if (layer != 0) {
    TraceErr("CTelvana::UpdateTreeView() Invalid Polarisation Layer");
  }
  if (graph) graph->RefreshTreeView(analog, digital, input, network);
}
