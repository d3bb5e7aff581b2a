// The play graph's construction, build, start, pause, stop and tear-down.
#include "graph/PlayGraph.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "foundation/Trace.h"
#include "graph/ChannelTreeRefresh.h"
#include "platform/media/FileRenderer.h"
#include "platform/media/Graph.h"
#include "platform/media/IFileSource.h"
#include "platform/media/MediaType.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"

namespace media = platform::media;

namespace {

// Smaller files hold no playable picture; they are refused before anything is built.
constexpr uint64_t kMinFileSize = 1024;

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

LONG HrOf(media::Result r) { return media::Succeeded(r) ? GRAPH_S_OK : GRAPH_E_FAIL; }

}  // namespace

CPlayGraph::CPlayGraph(int timeShiftPartner, const media::ComponentRegistry* registry)
    : CFilterGraph(timeShiftPartner) {
  (void)CreateGraphBuilder(registry);
  if (timeShiftPartner == 0) return;
  m_bByteFormat = TRUE;
  CFilterGraph* partner = glbSettings ? glbSettings->GetGraph(timeShiftPartner, FALSE) : nullptr;
  m_bPartnerH264 = partner ? partner->IsH264Service() : FALSE;
}

CPlayGraph::~CPlayGraph() {
  (void)StopGraph();
  StopInfo();
  if (media::Graph* graph = GetGraphBuilder()) (void)graph->Stop();
  if (m_pFileRead) m_pFileRead->SetFollow(false);
  m_nGraphState = GRAPH_STATE_STOPPED;
  // The picture widget goes with the base's video state; the components go here.
  TearDownGraph();
  m_nGraphState = GRAPH_STATE_INIT;
  if (m_pDevice) m_pDevice->m_bInUse = 0;
}

LONG CPlayGraph::Fail(LONG hr) {
  TearDownGraph();
  m_bBuilt = 0;
  m_bError = 1;
  return hr ? hr : GRAPH_E_FAIL;
}

void CPlayGraph::TearDownGraph() {
  media::Graph* graph = GetGraphBuilder();
  m_pFileRead = nullptr;
  m_pRenderFile = m_pSource = nullptr;
  if (!graph) return;
  (void)graph->Stop();
  const std::vector<Component*> filters = graph->Components();
  if (!filters.empty()) TraceMsg("FreeGraph: remove filters");
  for (Component* filter : filters) RemoveFilterFromGraph(filter);
}

LONG CPlayGraph::BuildGraph(CParamDevice* device) {
  if (!m_pDevice) m_pDevice = device;
  m_szFile = device ? device->m_szPlayFile : "";
  if (m_szFile.empty()) {
    TraceErr("CPlayGraph::BuildGraph: Invalid file!");
    return Fail(GRAPH_E_POINTER);
  }
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(m_szFile, error);
  if (error || size < kMinFileSize) {
    TraceErr("CPlayGraph::BuildGraph: Invalid file size!");
    return Fail(GRAPH_E_POINTER);
  }
  if (!GetGraphBuilder() && !CreateGraphBuilder(m_pRegistry)) return Fail(GRAPH_E_FAIL);
  TearDownGraph();
  const std::string ext = LowerExtension(m_szFile);
  const playgraph::FileKind kind = playgraph::FileKindOf(ext);
  m_bHasVideo = kind.video;
  m_bHasAudio = kind.audio;
  const bool following = IsTimeShift() && (ext == ".ts" || ext == ".mpg" || ext == ".mpeg");
  LONG hr = following ? BuildFollowingPlayer(ext == ".ts") : BuildFilePlayer();
  if (hr) return Fail(hr);
  // The render-file component draws the picture itself; nothing lays an OSD over it.
  TraceMsg("No OSD available PlayGraph without VMR!");
  m_bHasOSD = FALSE;
  m_pVideoRenderer = m_pRenderFile;
  if (m_bHasVideo) (void)SetInterfacesVM9(m_pRenderFile);
  m_bAudioOnly = !m_bHasVideo;
  m_dRate = 1.0;
  m_bBuilt = 1;
  m_bError = 0;
  int mode = glbSettings ? glbSettings->Deinterlace.load() : DEINTERLACE_AUTO;
  (void)SetDeinterlaceMode(mode);
  m_nGraphState = GRAPH_STATE_STOPPED;
  ReportGraphState();
  return GRAPH_S_OK;
}

LONG CPlayGraph::AddRenderFile() {
  media::Graph* graph = GetGraphBuilder();
  if (!graph || media::Failed(graph->AddNew(media::clsid::RenderFile, media::names::RenderFile,
                                            &m_pRenderFile))) {
    m_pRenderFile = nullptr;
    TraceErr("FAILED(hr=0x%x) in AddNew(RenderFile)", unsigned(GRAPH_E_NOINTERFACE));
    return GRAPH_E_NOINTERFACE;
  }
  return GRAPH_S_OK;
}

// Any file: the render-file component examines and plays it; what it finds decides whether
// the graph has a picture and sound.
LONG CPlayGraph::BuildFilePlayer() {
  if (LONG hr = AddRenderFile()) return hr;
  const media::Result r = Playback()->Load(m_szFile);
  if (media::Failed(r)) {
    TraceErr("FAILED(hr=0x%x) in RenderFile(%s): %s", unsigned(HrOf(r)), m_szFile.c_str(),
             media::ResultText(r));
    return HrOf(r);
  }
  m_bHasVideo = Playback()->GetVideoStreamCount() > 0;
  m_bHasAudio = Playback()->GetAudioStreamCount() > 0;
  return GRAPH_S_OK;
}

// The growing recording: a reader that follows the file feeds the render-file component.
LONG CPlayGraph::BuildFollowingPlayer(bool transportStream) {
  LONG hr = transportStream ? LoadTStreamReader(&m_pSource) : LoadFileReader(&m_pSource);
  if (hr || !m_pSource) {
    TraceErr("Failed to find file source filter");
    return hr ? hr : GRAPH_E_FAIL;
  }
  m_pFileRead = m_pSource->Query<media::IFileRead>();
  if (!m_pFileRead) {
    TraceErr("Failed to find FileRead interface");
    return GRAPH_E_NOINTERFACE;
  }
  m_pFileRead->SetFollow(true);
  auto* source = m_pSource->Query<media::IFileSource>();
  if (!source) {
    TraceErr("Failed to find FileSourceFilter interface");
    return GRAPH_E_NOINTERFACE;
  }
  if (media::Failed(source->Load(m_szFile))) {
    TraceErr("Could'n load the file");
    return GRAPH_E_FAIL;
  }
  if ((hr = AddRenderFile())) return hr;
  const auto type = media::MediaType::Of(transportStream ? media::MediaKind::TransportPackets
                                                         : media::MediaKind::ProgramStream);
  if ((hr = ConnectFilters(m_pSource, m_pRenderFile, type))) {
    TraceErr("FAILED(hr=0x%x) in ConnectFilters(Reader, RenderFile)", unsigned(hr));
    return hr;
  }
  return GRAPH_S_OK;
}

media::IFilePlayback* CPlayGraph::Playback() const {
  return m_pRenderFile ? m_pRenderFile->Query<media::IFilePlayback>() : nullptr;
}

LONG CPlayGraph::StartGraph() {
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !IsBuilt()) return GRAPH_E_FAIL;
  EndSeek();
  double position = 0, duration = 0;
  // A file played to its end starts again; a time-shift player's end is the live picture.
  if (!m_bByteFormat && graph->State() != media::GraphState::Stopped &&
      GetTimes(position, duration) && duration > 0 && position + 1 >= duration)
    (void)SeekTo(0, 0);
  const media::Result r = graph->Run();
  if (media::Failed(r)) {
    TraceErr("Couldn't run the graph!  hr=0x%x", unsigned(HrOf(r)));
    return HrOf(r);
  }
  m_bRunning = 1;
  // The partner's picture is the same programme, later: only one of the two is shown.
  if (IsTimeShift()) SwitchPartnerPicture(FALSE);
  m_nGraphState = GRAPH_STATE_RUNNING;
  ReportGraphState();
  (void)StartInfo();
  if (m_pDevice) m_pDevice->m_bInUse = 1;
  return GRAPH_S_OK;
}

LONG CPlayGraph::PauseGraph() {
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !IsBuilt()) return GRAPH_E_FAIL;
  EndSeek();
  if (graph->State() == media::GraphState::Running) (void)graph->Pause();
  if (IsTimeShift() && !IsFullScreen()) SwitchPartnerPicture(TRUE);
  m_nGraphState = GRAPH_STATE_PAUSED;
  ReportGraphState();
  return GRAPH_S_OK;
}

LONG CPlayGraph::StopGraph() {
  media::Graph* graph = GetGraphBuilder();
  EndSeek();
  if (graph && graph->State() != media::GraphState::Stopped) {
    (void)graph->Pause();
    (void)graph->Stop();
    m_bRunning = 0;
    // A stopped file starts again at its beginning; the reader is moved there.
    if (m_bByteFormat && m_pFileRead) (void)m_pFileRead->SetPosition(0);
  }
  StopInfo();
  if (IsBuilt()) {
    m_nGraphState = GRAPH_STATE_STOPPED;
    ReportGraphState();
  }
  if (m_pDevice) m_pDevice->m_bInUse = 0;
  return GRAPH_S_OK;
}

void CPlayGraph::SwitchPartnerPicture(BOOL on) {
  ITelvanaApp* app = glbSettings ? glbSettings->GetApp() : nullptr;
  if (app) app->SetPipVideoRender(GetTimeShiftPip(), on, FALSE);
}

// As the network graph's.
void CPlayGraph::RefreshTreeView(BOOL deviceFilter, BOOL, BOOL, BOOL) {
  RefreshChannelTree(GetDevice(), deviceFilter);
}

void CPlayGraph::UpdateInfo() {
  if (!IsMainGraph()) return;
  IMainFrame* frame = glbSettings ? glbSettings->GetMainWnd() : nullptr;
  if (frame) frame->ResetInfo();
  ReportGraphState();
  if (frame) frame->SetInfoChannel(m_ChannelInfo);
}

// The file's programme is chosen by the player itself; there is no demultiplexer to map.
LONG CPlayGraph::ChangePIDs(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID,
                            LONG audioPID, LONG, LONG) {
  TraceMsg("CPlayGraph::ChangePIDs: PrgNr: %ld, PMT: %ld, V: %ld, A: %ld left to the player",
           long(serviceID), long(pmtPID), long(h264PID > 0 ? h264PID : videoPID),
           long(audioPID));
  return 0;
}

BOOL CPlayGraph::SwitchH264RenderPin(BOOL) { return TRUE; }
BOOL CPlayGraph::SwitchVideoRenderPin(BOOL on) {
  m_bVideoRenderPin = on;
  return TRUE;
}
BOOL CPlayGraph::SwitchVideoRecordPin(BOOL on) {
  m_bVideoRecordPin = on;
  return TRUE;
}
BOOL CPlayGraph::SwitchDolbyPin(BOOL on) {
  m_bDolbyPin = on;
  return TRUE;
}
BOOL CPlayGraph::SwitchAudioPin(BOOL on) {
  m_bAudioPin = on;
  return TRUE;
}
