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
#include "platform/media/IDemux.h"
#include "platform/media/IFileSource.h"
#include "platform/media/MediaType.h"
#include "seams/MainFrameApi.h"
#include "seams/ValidPid.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"

namespace media = platform::media;

namespace {

// The extension with its dot, so "Film.TS" gives ".ts" and comparisons need only one spelling. The
// lambda takes an unsigned char because tolower is undefined for negative values.
std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// Reduces a media result to the graph's two: 0 for whatever counts as success, GRAPH_E_FAIL for
// the rest, so callers can test for non-zero.
LONG HrOf(media::Result r) { return media::Succeeded(r) ? GRAPH_S_OK : GRAPH_E_FAIL; }

}  // namespace

CPlayGraph::CPlayGraph(CProgramServices& services, int timeShiftPartner,
                       const media::ComponentRegistry* registry)
    : CFilterGraph(services, timeShiftPartner) {
  (void)CreateGraphBuilder(registry);
  // A player without a time-shift partner plays an ordinary file and skips the rest.
  if (timeShiftPartner == 0) return;
  // Marks the time-shift player: StartGraph then does not rewind at the end, and StopGraph moves
  // the reader back to the start.
  m_bByteFormat = TRUE;
  CFilterGraph* partner =
EngineGraph(services.GetGraph(timeShiftPartner, FALSE));
  // A partner that is not there counts as one without H.264.
  m_bPartnerH264 = partner ? partner->IsH264Service() : FALSE;
}

CPlayGraph::~CPlayGraph() {
  (void)StopGraph();
  StopInfo();
  if (media::Graph* graph = GetGraphBuilder()) (void)graph->Stop();
  // Following is switched off while the reader still exists; TearDownGraph forgets the pointer.
  if (m_pFileRead) m_pFileRead->SetFollow(false);
  m_nGraphState = GRAPH_STATE_STOPPED;
  // The picture widget goes with the base's video state; the components go here.
  TearDownGraph();
  m_nGraphState = GRAPH_STATE_INIT;
  if (m_pDevice) m_pDevice->m_bInUse = 0;
}

// The failing exits of BuildGraph pass through here, so components added before the failure do not
// stay in the graph. The result is never 0, which would read as success.
LONG CPlayGraph::Fail(LONG hr) {
  TearDownGraph();
  m_bBuilt = 0;
  m_bError = 1;
  return hr ? hr : GRAPH_E_FAIL;
}

// Brings the object back to the state before a build and may be called at any stage, also with no
// graph or an empty one. The members only point at components that belong to the graph, so they
// are cleared, not deleted.
void CPlayGraph::TearDownGraph() {
  media::Graph* graph = GetGraphBuilder();
  m_pFileRead = nullptr;
  m_pRenderFile = m_pSource = nullptr;
  m_pDemux = m_pVideoDecoder = m_pAudioDecoder = m_pAudioRenderer = nullptr;
  m_bDemuxFile = m_bReadEnd = FALSE;
  m_dFileLength = 0;
  if (!graph) return;
  (void)graph->Stop();
  // The list comes from the graph, not from the members, so it also holds components of a build
  // that broke off halfway. It is a copy, because the removals below change the graph's own list.
  const std::vector<Component*> filters = graph->Components();
  if (!filters.empty()) TraceMsg("FreeGraph: remove filters");
  for (Component* filter : filters) RemoveFilterFromGraph(filter);
}

LONG CPlayGraph::BuildGraph(CParamDevice* device) {
  if (!m_pDevice) m_pDevice = device;
  // Without a device the name is empty and the build fails just below.
  m_szFile = device ? device->m_szPlayFile : "";
  if (m_szFile.empty()) {
    TraceErr("CPlayGraph::BuildGraph: Invalid file!");
    return Fail(GRAPH_E_POINTER);
  }
  std::error_code error;
  // With the error code a missing or unreadable file is reported through it instead of by an
  // exception.
  const uint64_t size = std::filesystem::file_size(m_szFile, error);
  if (error || size < kMinFileSize) {
    TraceErr("CPlayGraph::BuildGraph: Invalid file size!");
    return Fail(GRAPH_E_POINTER);
  }
  if (!GetGraphBuilder() && !CreateGraphBuilder(m_pRegistry)) return Fail(GRAPH_E_FAIL);
  // Removes an earlier build before new components are added. The file checks above need no such
  // step, as their failures tear down through Fail.
  TearDownGraph();
  const std::string ext = LowerExtension(m_szFile);
  const playgraph::FileKind kind = playgraph::FileKindOf(ext);
  // A first answer from the extension alone. The file and demultiplexer players replace it with
  // what they find; the following player keeps it.
  m_bHasVideo = kind.video;
  m_bHasAudio = kind.audio;
  // While time-shifting, ".ts" is followed as a transport stream and ".mpg" or ".mpeg" as a
  // program stream. Otherwise ".ts" goes to the demultiplexer player, and every remaining case,
  // such as ".avi", to the render-file component.
  const bool following = IsTimeShift() && (ext == ".ts" || ext == ".mpg" || ext == ".mpeg");
  LONG hr = following       ? BuildFollowingPlayer(ext == ".ts")
            : ext == ".ts" ? BuildDemuxPlayer()
                           : BuildFilePlayer();
  if (hr) return Fail(hr);
  TraceMsg("No OSD available PlayGraph without VMR!");
  m_bHasOSD = FALSE;
  // The demultiplexer player has loaded a video renderer of its own; in the other two the
  // render-file component is also the one that shows the picture.
  if (!m_bDemuxFile) m_pVideoRenderer = m_pRenderFile;
  if (m_bHasVideo) (void)SetInterfacesVM9(m_pVideoRenderer);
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
  // On failure the pointer is cleared, so that Playback gives null rather than a component that
  // was never added.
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
  // Asked only after the load, since the counts describe the loaded file.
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
  // Set before the load, so the reader knows from its first access that the file is still growing.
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
  // Here the render-file component is given no file name: its data comes over the connection made
  // below.
  if ((hr = AddRenderFile())) return hr;
  // Names the container that the reader chosen above delivers, so both ends of the connection
  // agree on it.
  const auto type = media::MediaType::Of(transportStream ? media::MediaKind::TransportPackets
                                                         : media::MediaKind::ProgramStream);
  if ((hr = ConnectFilters(m_pSource, m_pRenderFile, type))) {
    TraceErr("FAILED(hr=0x%x) in ConnectFilters(Reader, RenderFile)", unsigned(hr));
    return hr;
  }
  return GRAPH_S_OK;
}

// A transport stream: our reader into our demultiplexer, one programme's video and MPEG audio
// to decoders and renderers. The reader does not follow: the file ends.
LONG CPlayGraph::BuildDemuxPlayer() {
  // The scan comes before any component is loaded, because the PIDs it finds decide which audio
  // pin, decoders and mappings are needed.
  playgraph::TsProgram program;
  if (!playgraph::ScanTsFile(m_szFile, &program)) {
    TraceErr("CPlayGraph::BuildGraph: no programme found in %s", m_szFile.c_str());
    return GRAPH_E_FAIL;
  }
  LONG hr = LoadTStreamReader(&m_pSource);
  if (hr || !m_pSource) {
    TraceErr("Failed to find file source filter");
    return hr ? hr : GRAPH_E_FAIL;
  }
  m_pFileRead = m_pSource->Query<media::IFileRead>();
  auto* source = m_pSource->Query<media::IFileSource>();
  if (!m_pFileRead || !source) {
    TraceErr("Failed to find FileRead interface");
    return GRAPH_E_NOINTERFACE;
  }
  m_pFileRead->SetFollow(false);
  if (media::Failed(source->Load(m_szFile))) {
    TraceErr("Could'n load the file");
    return GRAPH_E_FAIL;
  }
  if ((hr = LoadMPEG2Demux(&m_pDemux))) return hr;
  if (ConnectFilters(m_pSource, m_pDemux)) {
    TraceErr("Cannot connect Reader to Demux filter");
    return GRAPH_E_FAIL;
  }
  Component* renderer = nullptr;
  // The second renderer is tried only when the first fails. If it loads, hr is 0 again and the
  // build goes on; the error is traced only when both fail.
  if ((hr = LoadVideoRenderer9(&renderer)) && (hr = LoadVideoRenderer(&renderer))) {
    TraceErr("Failed to find VideoRenderer filter");
    return hr;
  }
  // Needed before SetVideoChain, which connects its decoder to this member.
  m_pVideoRenderer = renderer;
  // A recording that carries AC-3 in place of the MPEG audio is heard through the AC-3.
  const bool dolby = program.audioPID <= 0 && program.ac3PID > 0;
  const auto audioKind = dolby ? media::MediaKind::Ac3Audio : media::MediaKind::MpegAudio;
  // The steps run in this order and stop at the first failure: pin, decoder and renderer must
  // exist before they can be connected. Only the pin call returns TRUE for success, hence its
  // negation; the others return 0.
  if (!CreateDemuxAudioPin(dolby) || LoadAudioDecoder(&m_pAudioDecoder) ||
      LoadAudioRenderer(&m_pAudioRenderer) ||
      ConnectFilters(m_pDemux, m_pAudioDecoder, media::MediaType::Of(audioKind)) ||
      ConnectFilters(m_pAudioDecoder, m_pAudioRenderer)) {
    TraceErr("Cannot render the demux's audio pin");
    return GRAPH_E_FAIL;
  }
  if ((hr = SetVideoChain(program.h264PID > 0))) return hr;
  // From here on ChangePIDs, StopGraph and BuildGraph treat the graph as a demultiplexer player,
  // so it is set only when both chains stand.
  m_bDemuxFile = TRUE;
  m_dFileLength = program.duration;
  m_bHasVideo = TRUE;
  m_bHasAudio = TRUE;
  m_nServiceID = program.serviceID;
  m_lPMTPID = program.pmtPID;
  m_lVideoPID = program.videoPID;
  m_lH264PID = program.h264PID;
  // The MPEG audio PID is what is remembered, even when the AC-3 PID is the one mapped below.
  m_lAudioPID = program.audioPID;
  return MapPids(program.h264PID > 0 ? program.h264PID : program.videoPID,
                 dolby ? program.ac3PID : program.audioPID);
}

// The AC-3 pin is named "Audio" too, because MapPids finds the sound by that name whatever its
// format. A missing demultiplexer gives FALSE.
BOOL CPlayGraph::CreateDemuxAudioPin(bool ac3) {
  if (!ac3) return CreateAudioPin(m_pDemux, FALSE);
  auto* control = m_pDemux ? m_pDemux->Query<media::IDemuxControl>() : nullptr;
  media::Pin* pin = nullptr;
  return control && media::Succeeded(control->CreateOutputPin(
                        "Audio", media::MediaType::Of(media::MediaKind::Ac3Audio), &pin));
}

// Puts the decoder for the wanted codec between demultiplexer and video renderer, which must both
// exist. It does not stop the graph itself; ChangePIDs does that before calling.
LONG CPlayGraph::SetVideoChain(BOOL h264) {
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !m_pDemux || !m_pVideoRenderer) return GRAPH_E_FAIL;
  // The same codec needs no new chain, only new PIDs. The decoder is tested as well, because
  // m_bDemuxH264 says nothing before the first decoder is in place.
  if (m_pVideoDecoder && h264 == m_bDemuxH264) return GRAPH_S_OK;
  if (m_pVideoDecoder) {
    RemoveFilterFromGraph(m_pVideoDecoder);
    m_pVideoDecoder = nullptr;
  }
  // The pin is made for one codec, so it is replaced together with the decoder. The new pin
  // carries no PIDs yet, and MapPids has to follow.
  if (m_pDemux->FindPin("Video")) (void)DeleteVideoPin(m_pDemux);
  if (!CreateVideoPin(m_pDemux, h264)) {
    TraceErr("Cannot create the demux's video pin");
    return GRAPH_E_FAIL;
  }
  LONG hr = h264 ? LoadH264Decoder(&m_pVideoDecoder) : LoadVideoDecoder(&m_pVideoDecoder);
  if (hr) {
    TraceErr(h264 ? "Cannot load H264 Decoder filter" : "Failed to find VideoDecoder filter");
    return hr;
  }
  const auto kind = h264 ? media::MediaKind::H264Video : media::MediaKind::Mpeg2Video;
  if (ConnectFilters(m_pDemux, m_pVideoDecoder, media::MediaType::Of(kind)) ||
      ConnectFilters(m_pVideoDecoder, m_pVideoRenderer)) {
    TraceErr("Cannot connect VideoDecoder to VideoRenderer filter");
    return GRAPH_E_FAIL;
  }
  m_bDemuxH264 = h264;
  return GRAPH_S_OK;
}

// Replaces the PIDs on both pins. Both maps are fetched before either is changed, so a missing pin
// leaves the present mapping as it was.
LONG CPlayGraph::MapPids(LONG videoPID, LONG audioPID) {
  media::Pin* video = m_pDemux ? m_pDemux->FindPin("Video") : nullptr;
  media::Pin* audio = m_pDemux ? m_pDemux->FindPin("Audio") : nullptr;
  media::IPidMap* videoMap = video ? video->Query<media::IPidMap>() : nullptr;
  media::IPidMap* audioMap = audio ? audio->Query<media::IPidMap>() : nullptr;
  if (!videoMap || !audioMap) {
    TraceErr("QI the IMPEG2PIDMap inf on the demux pins failed");
    return GRAPH_E_NOINTERFACE;
  }
  // The old PIDs go first; otherwise a pin would carry the packets of two programmes at once.
  UnmapAllPIDs(videoMap);
  UnmapAllPIDs(audioMap);
  const auto es = media::PidMappingType::ElementaryStream;
  LONG hr = GRAPH_S_OK;
  // A PID of 0 or less means the stream is absent and leaves its pin unmapped. A failure here does
  // not keep the sound from being mapped, but hr remembers it.
  if (videoPID > 0 && media::Failed(videoMap->MapPid(uint32_t(videoPID), es))) {
    TraceErr("CPlayGraph::ChangePIDs():: Mapping the PID to the Video Output Pin on the Demux "
             "Filter Failed");
    hr = GRAPH_E_FAIL;
  }
  if (audioPID > 0 && media::Failed(audioMap->MapPid(uint32_t(audioPID), es))) {
    TraceErr("CPlayGraph::ChangePIDs():: Mapping the PID to the Audio Output Pin on the Demux "
             "Filter Failed");
    hr = GRAPH_E_FAIL;
  }
  return hr;
}

// Null in the demultiplexer player, which has no render-file component.
media::IFilePlayback* CPlayGraph::Playback() const {
  return m_pRenderFile ? m_pRenderFile->Query<media::IFilePlayback>() : nullptr;
}

LONG CPlayGraph::StartGraph() {
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !IsBuilt()) return GRAPH_E_FAIL;
  EndSeek();
  // The test below allows a distance of 1 from the end: at 59.2 of 60 the file restarts, at 58.5
  // it goes on. A duration of 0 is excluded, since every position would then count as the end.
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
  // Reached only when the graph runs; a failed start leaves the flags, the partner's picture and
  // the reported state untouched.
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
  // A graph that is stopped stays stopped, though the state reported below is paused either way.
  if (graph->State() == media::GraphState::Running) (void)graph->Pause();
  // While this player stands still the partner's picture comes back, except when the player fills
  // the screen.
  if (IsTimeShift() && !IsFullScreen()) SwitchPartnerPicture(TRUE);
  m_nGraphState = GRAPH_STATE_PAUSED;
  ReportGraphState();
  return GRAPH_S_OK;
}

// May be called before a build, without a graph and repeatedly; the destructor relies on this.
LONG CPlayGraph::StopGraph() {
  media::Graph* graph = GetGraphBuilder();
  EndSeek();
  // A graph already stopped is left alone, and so is the reader's position.
  if (graph && graph->State() != media::GraphState::Stopped) {
    (void)graph->Pause();
    (void)graph->Stop();
    m_bRunning = 0;
    // A stopped file starts again at its beginning; the reader is moved there.
    if ((m_bByteFormat || m_bDemuxFile) && m_pFileRead) (void)m_pFileRead->SetPosition(0);
  }
  StopInfo();
  // Without a finished build there is no stopped state to report.
  if (IsBuilt()) {
    m_nGraphState = GRAPH_STATE_STOPPED;
    ReportGraphState();
  }
  if (m_pDevice) m_pDevice->m_bInUse = 0;
  return GRAPH_S_OK;
}

// Without services or an application nothing is switched and the caller is not told.
void CPlayGraph::SwitchPartnerPicture(BOOL on) {
  ITelvanaApp* app = Services() ? Services()->GetApp() : nullptr;
  if (app) app->SetPipVideoRender(GetTimeShiftPip(), on, FALSE);
}

// As the network graph's.
void CPlayGraph::RefreshTreeView(BOOL deviceFilter, BOOL, BOOL, BOOL) {
  RefreshChannelTree(Services(), GetDevice(), deviceFilter);
}

// Only the main graph writes to the main window. The reset comes first, so that it cannot undo the
// state and channel given after it.
void CPlayGraph::UpdateInfo() {
  if (!IsMainGraph()) return;
  IMainFrame* frame = Services() ? Services()->GetMainWnd() : nullptr;
  if (frame) frame->ResetInfo();
  ReportGraphState();
  if (frame) frame->SetInfoChannel(m_ChannelInfo);
}

// A transport stream played through the demultiplexer shows the programme given; any other
// file's programme is chosen by the player itself.
LONG CPlayGraph::ChangePIDs(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID,
                            LONG audioPID, LONG, LONG) {
  TraceMsg("CPlayGraph::ChangePIDs: PrgNr: %ld, PMT: %ld, V: %ld, A: %ld", long(serviceID),
           long(pmtPID), long(h264PID > 0 ? h264PID : videoPID), long(audioPID));
  // The other players report success but store nothing.
  if (!m_bDemuxFile) return 0;
  // All three are checked before anything changes, so a bad PID leaves the present programme
  // playing. 0 is let through as "no such stream".
  for (LONG pid : {videoPID, h264PID, audioPID})
    if (pid != 0 && !IsPIDInRange(pid)) {
      TraceErr("CPlayGraph::ChangePIDs: invalid PID %ld", long(pid));
      return GRAPH_E_FAIL;
    }
  media::Graph* graph = GetGraphBuilder();
  // When both video PIDs are given, the H.264 one wins.
  const BOOL h264 = h264PID > 0;
  LONG hr = GRAPH_S_OK;
  if (h264 != m_bDemuxH264) {
    // The decoder changes: the graph stops for it and goes on where it was, with the new PIDs
    // mapped first. Unmapped, the reader would race through the file, nothing taking its data,
    // and the new programme's pictures would be gone before they could be shown.
    const media::GraphState state = graph->State();
    // The position is read before the stop and put back after the chain is rebuilt, even if that
    // failed; it is skipped when the reader could not tell it.
    uint64_t size = 0, at = 0;
    const bool known = media::Succeeded(m_pFileRead->GetSizeAndPosition(&size, &at));
    if (state != media::GraphState::Stopped) (void)graph->Stop();
    hr = SetVideoChain(h264);
    if (known) (void)m_pFileRead->SetPosition(at);
    if (!hr) hr = MapPids(h264 ? h264PID : videoPID, audioPID);
    // The former state is restored only with the PIDs mapped. A graph that was stopped stays so
    // until StartGraph.
    if (!hr && state == media::GraphState::Running) hr = HrOf(graph->Run());
    else if (!hr && state == media::GraphState::Paused) hr = HrOf(graph->Pause());
    if (hr) return hr;
  } else if ((hr = MapPids(h264 ? h264PID : videoPID, audioPID))) {
    return hr;
  }
  // Stored only after the mapping worked, so on failure these members still name the former
  // programme.
  m_nServiceID = serviceID;
  m_lPMTPID = pmtPID;
  m_lVideoPID = videoPID;
  m_lH264PID = h264PID;
  m_lAudioPID = audioPID;
  return GRAPH_S_OK;
}

// The H.264 picture has no render pin of its own to switch in this graph, so the call just reports
// success.
BOOL CPlayGraph::SwitchH264RenderPin(BOOL) { return TRUE; }
// This switch and the three after it only keep the flag and report success; no pin is connected or
// cut.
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
