// The graph base: construction, the channel record, the slot and its generation, the section
// interface's lock, the state report and the disk-space check.
#include "graph/FilterGraph.h"

#include <array>
#include <cstring>

#include "foundation/Trace.h"
#include "graph/GraphVideo.h"
#include "platform/media/ComponentRegistry.h"
#include "platform/media/GraphEvent.h"
#include "platform/media/IVideoRenderer.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/FreeSpace.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"

namespace {

constexpr DWORD kDiskFullMB = 80;
constexpr size_t kMaxNameLength = 254;

// Each slot counts the graphs it was given, so that a message naming an earlier graph of the
// slot is told from one naming the graph there now.
std::array<std::atomic<uint32_t>, 5> g_slotGenerations{};

}  // namespace

IMainFrame* CFilterGraph::GraphMainFrame() const {
  return m_pServices ? m_pServices->m_pMainFrame.load() : nullptr;
}

ITelvanaApp* CFilterGraph::GraphApp() const { return m_pServices ? m_pServices->m_pApp.load() : nullptr; }

LONG GraphResult(platform::media::Result result) {
  using platform::media::Result;
  switch (result) {
    case Result::Ok: return GRAPH_S_OK;
    case Result::NullPointer: return GRAPH_E_POINTER;
    case Result::NoInterface: return GRAPH_E_NOINTERFACE;
    case Result::WrongState: return GRAPH_E_UNEXPECTED;
    default: return GRAPH_E_FAIL;
  }
}

CFilterGraph::CFilterGraph(CProgramServices& services, int timeShiftPartner) : m_pServices(&services) {
  m_nTimeShiftPip = timeShiftPartner;
  m_pfnFreeSpace = &MeasureFreeDiskSpaceMB;
  m_pVideo = std::make_shared<CGraphVideo>();
  if (glbSettings) {
    m_nRendererType = glbSettings->VideoRender.load();
    // The next measured size counts as a change and is applied.
    glbSettings->m_nVideoWidth = 0;
    glbSettings->m_nVideoHeight = 0;
  }
}

BOOL CFilterGraph::CreateGraphBuilder(const platform::media::ComponentRegistry* registry) {
  m_pRegistry = registry ? registry : &platform::media::ComponentRegistry::Default();
  // The graph is stopped and its handler cleared before it goes, so no event reaches the base
  // while it is destroyed.
  m_pGraphBuilder = std::shared_ptr<platform::media::Graph>(
      new platform::media::Graph(m_pRegistry), [](platform::media::Graph* graph) {
        (void)graph->Stop();
        graph->SetEventHandler(nullptr);
        delete graph;
      });
  if (!m_pGraphBuilder) {
    TraceErr("Couldn't CoCreate IGraphBuilder");
    m_bError = 1;
    return FALSE;
  }
  m_pGraphBuilder->SetEventHandler(
      [this](const platform::media::GraphEvent& event) { OnGraphEvent(event); });
  return TRUE;
}

void CFilterGraph::SetChannelInfo(const ChannelInfo& info) {
  GraphSlotLock lock(GraphApp());
  std::memcpy(&m_ChannelInfo, &info, sizeof m_ChannelInfo);
}

void CFilterGraph::SetPlayFileInfo(const char* path, int value1, int value2) {
  GraphSlotLock lock(GraphApp());
  std::memset(&m_ChannelInfo, 0, sizeof m_ChannelInfo);
  if (path) std::strncpy(m_ChannelInfo.szName, path, kMaxNameLength);
  m_ChannelInfo.nMHP = value1;
  m_ChannelInfo.nScrambled = value2;
}

QWidget* CFilterGraph::GetWndFromGraph() {
  QWidget* widget = m_pVideoWnd ? m_pVideoWnd->GetWidget() : nullptr;
  if (!widget) TraceErr("Error: GetWndFromGraph == NULL");
  return widget;
}

void CFilterGraph::SetPipIndex(int pip) {
  if (pip >= 1 && pip <= 4) m_nGeneration = ++g_slotGenerations[size_t(pip)];
  m_nPipIndex = pip;
}

void CFilterGraph::LockMpeg2Data(platform::media::ISectionSource*& sections) {
  sections = m_pMpeg2Data;
  if (!sections) {
    TraceMsg("####: IMpeg2Data = NULL!");
    return;
  }
  m_SectionLock.lock();
  TraceStatus("####: IMpeg2Data Lock!!!");
}

void CFilterGraph::UnlockMpeg2Data(platform::media::ISectionSource* sections) {
  if (!sections) TraceMsg("####: IMpeg2Data = NULL!");
  TraceStatus("####: IMpeg2Data Unlock!");
  // Only what LockMpeg2Data locked: it hands out null without taking the lock.
  if (sections) m_SectionLock.unlock();
}

void CFilterGraph::ReportGraphState() {
  IMainFrame* frame = GraphMainFrame();
  if (!m_bReport || !m_bMainGraph || !frame) return;
  const int64_t status =
      PackGraphStatus({m_nGraphState.load(), GetTypeGraph(), GetTimeShiftRole()});
  const UINT message = glbSettings->m_uMsgExecCmd;
  if (CGraphVideo::IsGuiThread())
    frame->SendFrameMessage(message, CMD_GRAPHSTATUS, status);
  else
    frame->PostFrameMessage(message, CMD_GRAPHSTATUS, status);
}

void CFilterGraph::CheckDiskSpace() {
  std::string folder;
  if (!m_Recording.TakeDiskCheck(folder)) return;
  // A bare file name is written where the program runs.
  if (folder.empty()) folder.push_back('.');
  const DWORD freeMB = m_pfnFreeSpace ? m_pfnFreeSpace(folder) : kFreeSpaceUnknown;
  if (freeMB == kFreeSpaceUnknown) {
    // A recording is not stopped for a disc that cannot be measured; the writer reports a
    // full one itself.
    TraceErr("CFilterGraph::CheckDiskSpace: the free space on %s cannot be measured",
             folder.c_str());
    return;
  }
  if (freeMB > kDiskFullMB) return;
  TraceErr("CFilterGraph::CheckDiskSpace: %u MB free on %s", unsigned(freeMB), folder.c_str());
  StopRecordForDiskFull();
}

void CFilterGraph::StopRecordForDiskFull() {
  IMainFrame* frame = GraphMainFrame();
  if (!frame || !m_Recording.TakeDiskFullStop()) return;
  frame->PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_RECORDSTOP, GetGraphRef());
  frame->PostMessageBox("IDS_MB_DISKFULL", "IDS_MB_TITLE_ATTENTION");
}

void CFilterGraph::OnGraphEvent(const platform::media::GraphEvent& event) {
  using platform::media::GraphEventCode;
  using platform::media::Result;
  if (event.code == GraphEventCode::WriteError && event.detail == Result::DiskFull &&
      IsRecording()) {
    TraceErr("CFilterGraph: the recording's disc is full");
    StopRecordForDiskFull();
  }
}

std::string CFilterGraph::GetHardwareMAC() {
  if (!m_pDevice) {
    TraceErr("CFilterGraph::GetHardwareMAC: m_pDevice = NULL!");
    return "00 00 00 00 00";
  }
  return m_pDevice->GetMacAddress();
}

LONG CFilterGraph::SetDeinterlaceMode(int& mode) {
  platform::media::IVideoRenderer* renderer = nullptr;
  if (GetDeinterlaceInterface(&renderer) != GRAPH_S_OK) return 1;
  // Bob and weave as asked; every other mode takes the renderer's automatic choice.
  const int32_t wanted = mode == DEINTERLACE_BOB     ? platform::media::kDeinterlaceBob
                         : mode == DEINTERLACE_WEAVE ? platform::media::kDeinterlaceWeave
                                                     : platform::media::kDeinterlaceAuto;
  switch (renderer->SetDeinterlaceMode(wanted)) {
    case platform::media::kDeinterlaceAuto: mode = DEINTERLACE_AUTO; break;
    case platform::media::kDeinterlaceBob: mode = DEINTERLACE_BOB; break;
    case platform::media::kDeinterlaceWeave: mode = DEINTERLACE_WEAVE; break;
    default: mode = DEINTERLACE_NONE; break;
  }
  return 0;
}
