// The digital graph's service switching: PIDs on the demultiplexer pins, the audio chain between
// MPEG audio and AC-3, the video chain between MPEG-2 and H.264, running and stopping, the
// switches of what is shown, heard and recorded, the graph thread, the dynamic PID follow-up,
// the guide and teletext.
#include <algorithm>
#include <optional>
#include <vector>

#include "foundation/TickTimeout.h"
#include "foundation/Trace.h"
#include "graph/ChannelTreeRefresh.h"
#include "graph/DigitalGraph.h"
#include "graph/GraphSetting.h"
#include "graph/GraphVideo.h"
#include "platform/media/ICyberDemux.h"
#include "platform/media/IDecoder.h"
#include "platform/media/IDemux.h"
#include "platform/media/ITeletext.h"
#include "platform/media/ReceiverCapture.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "seams/ValidPid.h"
#include "settings/BDASettings.h"
#include "settings/CamDlgApi.h"
#include "settings/EpgHelperApi.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"
#include "si/BdaProgItem.h"

namespace media = platform::media;
using media::MediaKind;
using media::MediaType;
using media::PinDirection;

namespace {

media::Result MapOne(media::IPidMap* map, LONG pid, media::PidMappingType type) {
  if (!map) return media::Result::NullPointer;
  const uint32_t value = uint32_t(pid);
  return map->MapPids({&value, 1}, type);
}

// What a track list holds after a change: the first entries take the new PIDs in order, further
// new PIDs are appended, entries beyond the new count stay.
template <class Track>
void UpdateTracks(std::vector<std::unique_ptr<Track>>& tracks, const DWORD* pids, DWORD count) {
  for (DWORD i = 0; pids && i < count; ++i) {
    if (i < tracks.size()) {
      if (!tracks[i]) tracks[i] = std::make_unique<Track>();
      tracks[i]->m_wPID = WORD(pids[i]);
    } else {
      auto track = std::make_unique<Track>();
      track->m_wPID = WORD(pids[i]);
      tracks.push_back(std::move(track));
    }
  }
}

// Holds the receiver's stream for the switch: what arrives after the tune waits until the chains
// are rebuilt and the new PIDs mapped, so the service's first key picture is not lost to a stop
// of the graph or to a demultiplexer that does not map its PID yet.
class StreamHold {
 public:
  explicit StreamHold(media::Component* source)
      : m_capture(dynamic_cast<media::ReceiverCapture*>(source)) {
    if (m_capture) m_capture->HoldStream();
  }
  ~StreamHold() {
    if (m_capture) m_capture->ReleaseStream();
  }
  StreamHold(const StreamHold&) = delete;
  StreamHold& operator=(const StreamHold&) = delete;

 private:
  media::ReceiverCapture* m_capture;
};

}  // namespace

// ===== ChangePIDs and its two chains =====

LONG CDigitalGraph::ChangeDolby(LONG useDolby) {
  return ChangePIDs(m_nServiceID, m_lPMTPID, m_lVideoPID, m_lH264PID, m_lAudioPID, m_lAC3PID,
                    useDolby);
}

media::GraphState CDigitalGraph::HaltForChainChange() {
  media::Graph* graph = GetGraphBuilder();
  const media::GraphState was = graph ? graph->State() : media::GraphState::Stopped;
  // The media graph takes changes only when stopped, a paused one too.
  if (m_bRunning)
    (void)StopCore();
  else if (graph && was != media::GraphState::Stopped && media::Failed(graph->Stop()))
    TraceErr("Wichtig? m_pIMediaControl->Stop() failed!");
  return was;
}

void CDigitalGraph::ResumeAfterChainChange(media::GraphState was) {
  media::Graph* graph = GetGraphBuilder();
  if (was == media::GraphState::Running)
    (void)RunCore();
  else if (graph && was == media::GraphState::Paused && media::Failed(graph->Pause()))
    TraceErr("CDigitalGraph::ChangePIDs: the graph does not pause again");
}

LONG CDigitalGraph::SetAudioChain(BOOL renderDolby) {
  TraceInfo("CDigitalGraph::ChangePIDs: Change MediaFormat(Dolby On/Off)!");
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !m_pAC3Pin || !m_pAudioDecoder || !m_pMpeg2Demux) {
    TraceErr("CDigitalGraph::ChangePIDs()::Null Pointer!");
    return GRAPH_E_FAIL;
  }
  TraceInfo("CDigitalGraph::ChangePIDs: Disconnect Audio");
  if (m_pAC3Pin->IsConnected() && media::Failed(graph->Disconnect(*m_pAC3Pin)))
    TraceErr("CDigitalGraph::ChangePIDs()::Disconnect failed!");
  TraceInfo("CDigitalGraph::ChangePIDs: Remove Dolby Splitter");
  if (m_pSplitDolby) RemoveFilterFromGraph(m_pSplitDolby);
  TraceInfo("CDigitalGraph::ChangePIDs: Remove Audio Decoder");
  RemoveFilterFromGraph(m_pAudioDecoder);
  m_pSplitDolby = m_pAudioDecoder = nullptr;

  TraceInfo(renderDolby ? "CDigitalGraph::ChangePIDs: use DOLBY_AUDIO"
                        : "CDigitalGraph::ChangePIDs: use MPEG_AUDIO");
  MediaType type = MediaType::Of(renderDolby ? MediaKind::Ac3Audio : MediaKind::MpegAudio);
  const int decoder = Setting(&CBDASettings::TypeDecoder, 2);
  if (decoder == 1 || decoder == 2) type.audio = media::AudioFormat{48000, 2, renderDolby ? 0 : 2};
  LONG hr = GraphResult(m_pMpeg2Demux->SetOutputPinMediaType("AC3", type));
  if (hr) TraceErr("CDigitalGraph::ChangePIDs()::SetOutputPinMediaType");

  TraceInfo("CDigitalGraph::ChangePIDs: Load Audio Decoder");
  if (LoadAudioDecoder(&m_pAudioDecoder)) {
    TraceErr("Failed to find AudioDecoder filter");
    hr = GRAPH_E_FAIL;
  } else if (LoadSplitFilter("Zorb SplitDolby", &m_pSplitDolby)) {
    hr = GRAPH_E_FAIL;
  } else {
    (void)SwitchDolbyPin(TRUE);
    if (ConnectPinsByName(m_pDemux, "AC3", m_pSplitDolby, nullptr)) {
      TraceErr("Cannot reconnect Demux to SplitDolby filter");
      hr = GRAPH_E_FAIL;
    } else if (ConnectPinsByName(m_pSplitDolby, "Output0", m_pAudioDecoder, nullptr)) {
      TraceErr("Cannot reconnect SplitDolby to AudioDecoder filter");
      hr = GRAPH_E_FAIL;
    } else if (ConnectFilters(m_pAudioDecoder, m_pAudioRenderer)) {
      TraceErr("Cannot connect AudioDecoder to AudioRenderer filter");
      hr = GRAPH_E_FAIL;
    }
  }
  return hr;
}

LONG CDigitalGraph::SetVideoChain(BOOL h264) {
  media::Graph* graph = GetGraphBuilder();
  if (!graph) return GRAPH_E_FAIL;
  TraceInfo("CDigitalGraph::ChangePIDs: Disconnect Video");
  // The OSD has its own input on our renderer: it stays connected through the switch.
  auto disconnectOutput = [graph](Component* filter) {
    media::Pin* out = filter ? filter->PinAt(PinDirection::Output, 0) : nullptr;
    if (out && out->IsConnected()) (void)graph->Disconnect(*out);
  };
  Component* source;
  if (h264) {
    disconnectOutput(m_pVideoDecoder);
    source = m_pH264Decoder;
  } else {
    disconnectOutput(m_pH264Decoder);
    if (DisconnectPinByName(m_pDemux, "HD stream"))
      TraceErr("CDigitalGraph::ChangePIDs: Disconnect HD stream failed");
    source = m_pVideoDecoder;
  }
  LONG hr = GRAPH_S_OK;
  if (m_pOverlayMixer) {
    if (ConnectFilters(source, m_pOverlayMixer)) {
      TraceErr("Connecting VideoDecoder to OVMixer Failed");
      hr = GRAPH_E_FAIL;
    }
  } else if (ConnectFilters(source, m_pVideoRenderer, MediaType::Of(MediaKind::RawVideo))) {
    TraceErr(h264 ? "Cannot connect H.264 Decoder to VideoRenderer filter"
                  : "Cannot connect Video Decoder to VideoRenderer filter");
    hr = GRAPH_E_FAIL;
  }
  // Only a chain that was built carries the new kind of picture.
  if (hr == GRAPH_S_OK) m_bH264Service = h264;
  return hr;
}

void CDigitalGraph::UpdateDxvaState() {
  int state = 0;
  if (m_lH264PID > 0 && m_pH264Decoder) {
    media::Pin* out = m_pH264Decoder->PinAt(PinDirection::Output, 0);
    // Our decoders hand software pictures to the renderer: no DXVA surfaces.
    if (out && out->IsConnected()) {
      state = 1;
      TraceInfo("Info: CDigitalGraph::IsDXVA == TRUE!");
    }
  }
  m_ChannelInfo.nDXVA = state;
}

// The H.264 demultiplexer forgets its service, and takes the new one unless a recording keeps
// the picture off.
void CDigitalGraph::SelectH264Service(LONG serviceID, LONG pmtPID, LONG h264PID) {
  if (m_pH264Demux) {
    if (!m_pH264PID || media::Failed(m_pH264PID->SelectService({})))
      TraceErr("Error: CMapCyberPID failure!");
  }
  if (HoldsBackH264Pid()) {
    TraceInfo("Info: ChangePIDs:: Don't Map H.264 PID!");
  } else if (m_bH264Path && h264PID > 0 && m_pH264PID) {
    media::CyberServicePids pids;
    pids.programNumber = serviceID;
    pids.pmtPid = pmtPID > 0 ? pmtPID : -1;
    pids.videoPid = h264PID;
    pids.audioPid = 0;
    if (media::Failed(m_pH264PID->SelectService(pids))) TraceErr("Error: CMapCyberPID failure!");
  }
}

// The transport-stream dump: the service's video and the recorded sound.
LONG CDigitalGraph::MapTransportStreamDump(LONG videoPID, LONG h264PID, LONG audioPID, LONG ac3PID,
                                           BOOL recordMpeg, LONG recordAudio) {
  if (!m_bTSPath || !m_pTSPIDMap) return GRAPH_S_OK;
  std::vector<uint32_t> pids;
  if (h264PID > 0) pids.push_back(uint32_t(h264PID));
  if (videoPID >= 1) pids.push_back(uint32_t(videoPID));
  if (recordMpeg) {
    pids.push_back(uint32_t(audioPID));
    TraceInfo("Audio mapping success. (%i)", int(audioPID));
  } else {
    TraceInfo("Audio mapping ignored. (%i)", int(audioPID));
  }
  if (recordAudio > 0 && !recordMpeg) {
    pids.push_back(uint32_t(ac3PID));
    TraceInfo("Dolby mapping success. (%i)", int(ac3PID));
  } else {
    TraceInfo("Dolby mapping ignored. (%i)", int(ac3PID));
  }
  // Only the PIDs that leave are unmapped: those that stay run on into a recording without a
  // packet lost (the service is applied again while the graph runs, e.g. as a recording starts).
  std::vector<uint32_t> leaving;
  for (const media::PidMapping& mapped : m_pTSPIDMap->EnumPidMap())
    if (std::find(pids.begin(), pids.end(), mapped.pid) == pids.end())
      leaving.push_back(mapped.pid);
  if (!leaving.empty()) (void)m_pTSPIDMap->UnmapPids(leaving);
  if (!pids.empty() &&
      media::Failed(m_pTSPIDMap->MapPids(pids, media::PidMappingType::TransportPacket))) {
    TraceErr("CDigitalGraph::ChangePIDs():: Mapping the PID to the TS_stream Output Pin on "
             "the Demux Filter Failed");
    return GRAPH_E_FAIL;
  }
  return GRAPH_S_OK;
}

void CDigitalGraph::UnmapServicePids() {
  TraceInfo("UnmapAllPIDs Begin [ChangePIDs]");
  // The transport-stream dump's map is changed in place (MapTransportStreamDump).
  for (media::IPidMap* map : {m_pVideoPIDMap, m_pAudioPIDMap, m_pAC3PIDMap, m_pSparePIDMap})
    if (map) UnmapAllPIDs(map);
  TraceInfo("UnmapAllPIDs End  [ChangePIDs]");
}

// What is heard: the AC-3 where the service has it and RenderDolby or the caller asks for it
// (always when the service has no MPEG audio). The audio format says until the mapping whether
// the service has AC-3 at all.
BOOL CDigitalGraph::ChooseRenderedAudio(LONG audioPID, LONG ac3PID, LONG& useDolby) {
  m_nAudioFormat = AUDIO_FORMAT_MPEG;
  if (ac3PID < 1) return FALSE;
  if (audioPID == 0) useDolby = 1;
  m_nAudioFormat = AUDIO_FORMAT_AC3_PID;
  return Setting(&CBDASettings::RenderDolby) == 1 || useDolby == 1;
}

// A chain that is not rebuilt keeps its decoder running through the switch; the decoder would
// hand the renderer what it still holds of the service left (its last reference picture) once
// the new stream pushes it out, far too late after a while on a radio service, and the sink's
// quality of service would then make the decoder skip the new service's first pictures. A
// rebuilt chain starts from nothing anyway.
void CDigitalGraph::DiscardStreamsLeft(LONG serviceID, LONG videoPID, LONG h264PID,
                                       LONG audioPID, LONG ac3PID) {
  const bool retuned = m_bRetuned.exchange(FALSE);
  const bool service = retuned || serviceID != m_nServiceID;
  auto discard = [](Component* decoder) {
    if (auto* d = decoder ? decoder->Query<media::IDecoder>() : nullptr) d->DiscardStream();
  };
  if (service || videoPID != m_lVideoPID || h264PID != m_lH264PID) {
    discard(m_pVideoDecoder);
    discard(m_pH264Decoder);
  }
  if (service || audioPID != m_lAudioPID || ac3PID != m_lAC3PID) discard(m_pAudioDecoder);
}

std::optional<LONG> CDigitalGraph::RebuildChains(BOOL previousDolby, BOOL renderDolby,
                                                 LONG h264PID) {
  std::optional<LONG> hr;
  const bool audio = previousDolby != renderDolby;
  // Video: MPEG-2 or H.264 to the renderer.
  const BOOL wantH264 = m_bH264Path && h264PID > 0;
  const bool video = wantH264 != m_bH264Service;
  if (!audio && !video) return hr;
  // One stop for both chains: the render pipeline is made again once, not once for each.
  const media::GraphState was = HaltForChainChange();
  if (audio) hr = SetAudioChain(renderDolby);
  if (video) {
    const LONG videoHr = SetVideoChain(wantH264);
    // The first failure is the one reported.
    if (!hr.value_or(GRAPH_S_OK)) hr = videoHr;
  }
  ResumeAfterChainChange(was);
  return hr;
}

LONG CDigitalGraph::MapPicture(LONG videoPID) {
  if (videoPID < 1 ||
      !media::Failed(MapOne(m_pVideoPIDMap, videoPID, media::PidMappingType::ElementaryStream)))
    return GRAPH_S_OK;
  TraceErr("CDigitalGraph::ChangePIDs():: Mapping the PID to the Video Output Pin on the "
           "Demux Filter Failed");
  return GRAPH_E_FAIL;
}

// The multiplexer's mode follows what the recording holds: picture and sound, picture and AC-3,
// or sound only.
LONG CDigitalGraph::MapRecordedSound(LONG videoPID, BOOL recordMpeg, LONG recordAudio) {
  if (m_pMultiplexer && (videoPID >= 1 || recordAudio > 0))
    (void)SetMultiplexMode(m_pMultiplexer,
                           videoPID < 1 ? 3 : recordAudio == 0 || recordMpeg ? 1 : 2);
  if (recordAudio <= 0 || !m_pAudioPIDMap ||
      !media::Failed(
          MapOne(m_pAudioPIDMap, recordAudio, media::PidMappingType::ElementaryStream)))
    return GRAPH_S_OK;
  TraceErr("CDigitalGraph::ChangePIDs():: Mapping the PID to the Audio Output Pin on the "
           "Demux Filter Failed");
  return GRAPH_E_FAIL;
}

// The sound pin carries the AC-3 when it is rendered, else the MPEG audio.
LONG CDigitalGraph::MapHeardSound(LONG audioPID, LONG ac3PID, BOOL renderDolby) {
  const auto es = media::PidMappingType::ElementaryStream;
  if (renderDolby && ac3PID > 0) {
    LONG hr = GRAPH_S_OK;
    if (media::Failed(MapOne(m_pAC3PIDMap, ac3PID, es))) {
      TraceErr("CDigitalGraph::ChangePIDs():: Mapping the PID to the Dolby Output Pin on the "
               "Demux Filter Failed");
      hr = GRAPH_E_FAIL;
    }
    m_nAudioFormat = AUDIO_FORMAT_AC3_RENDERED;
    return hr;
  }
  if (audioPID > 0) (void)MapOne(m_pAC3PIDMap, audioPID, es);
  return GRAPH_S_OK;
}

LONG CDigitalGraph::MapServicePids(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID,
                                   LONG audioPID, LONG ac3PID, BOOL renderDolby) {
  LONG hr = GRAPH_S_OK;
  if (MapPicture(videoPID) != GRAPH_S_OK) hr = GRAPH_E_FAIL;
  // The recorded sound: the MPEG audio, or the AC-3 where RecordDolby asks for it or the
  // service has no MPEG audio. A service without sound still records its picture.
  const BOOL recordMpeg = CRecording::RecordsMpegAudio(audioPID, ac3PID);
  const LONG recordAudio = recordMpeg ? audioPID : ac3PID > 0 ? ac3PID : 0;
  if (MapRecordedSound(videoPID, recordMpeg, recordAudio) != GRAPH_S_OK) hr = GRAPH_E_FAIL;
  if (MapHeardSound(audioPID, ac3PID, renderDolby) != GRAPH_S_OK) hr = GRAPH_E_FAIL;
  SelectH264Service(serviceID, pmtPID, h264PID);
  if (MapTransportStreamDump(videoPID, h264PID, audioPID, ac3PID, recordMpeg, recordAudio) !=
      GRAPH_S_OK)
    hr = GRAPH_E_FAIL;
  return hr;
}

void CDigitalGraph::RememberService(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID,
                                    LONG audioPID, LONG ac3PID, LONG useDolby) {
  m_nServiceID = serviceID;
  m_lPMTPID = pmtPID;
  m_lVideoPID = videoPID;
  m_lH264PID = h264PID;
  m_lAudioPID = audioPID;
  m_lAC3PID = ac3PID;
  m_bUseDolby = useDolby;
  UpdateDxvaState();
}

LONG CDigitalGraph::ChangePIDs(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID,
                               LONG audioPID, LONG ac3PID, LONG useDolby) {
  TraceInfo("CDigitalGraph::ChangePIDs Begin!");
  std::optional<StreamHold> hold(std::in_place, m_pCaptureDevice);
  UnmapServicePids();
  StopWork();
  if (m_pMultiplexer) (void)SetMultiplexMode(m_pMultiplexer, 0);
  // Held and unmapped, nothing of the service left reaches the decoders any more.
  DiscardStreamsLeft(serviceID, videoPID, h264PID, audioPID, ac3PID);

  const int format = m_nAudioFormat;
  const BOOL previousDolby = format == AUDIO_FORMAT_AC3_RENDERED || format == AUDIO_FORMAT_UNKNOWN;
  const BOOL renderDolby = ChooseRenderedAudio(audioPID, ac3PID, useDolby);
  const std::optional<LONG> chains = RebuildChains(previousDolby, renderDolby, h264PID);
  // PIDs out of range map nothing: a failure unless a chain was rebuilt.
  LONG hr = chains.value_or(GRAPH_E_FAIL);
  if (IsValidPID(DWORD(audioPID)) && IsValidPID(DWORD(videoPID)) &&
      IsValidPID(DWORD(ac3PID)) && IsValidPID(DWORD(h264PID))) {
    // A chain that could not be built stays reported.
    hr = chains.value_or(GRAPH_S_OK);
    if (MapServicePids(serviceID, pmtPID, videoPID, h264PID, audioPID, ac3PID, renderDolby) !=
        GRAPH_S_OK)
      hr = GRAPH_E_FAIL;
    RememberService(serviceID, pmtPID, videoPID, h264PID, audioPID, ac3PID, useDolby);
  } else if (m_pTSPIDMap) {
    (void)m_pTSPIDMap->UnmapAll();
  }
  hold.reset();
  StartWork();
  TraceInfo("CDigitalGraph::ChangePIDs End!");
  return hr;
}

BOOL CDigitalGraph::HoldsBackH264Pid() {
  const int showMode = Setting(&CBDASettings::TVPicShowMode);
  return (IsRecording() || m_Recording.IsScheduled()) &&
         (showMode == 2 || (showMode == 1 && !m_Recording.IsUser()));
}

LONG CDigitalGraph::SetTeletextPID(LONG pid) {
  m_lTeletextPID = pid;
  return GRAPH_S_OK;
}

// ===== Running, pausing, stopping =====

LONG CDigitalGraph::RunCore() {
  if (m_bRunning) return GRAPH_S_OK;
  TraceInfo("CDigitalGraph::RunCore Begin!");
  media::Graph* graph = GetGraphBuilder();
  if (!graph) {
    if (m_bNetworkChain) TraceErr("Error: NetworkGraph::RunCore pIGraphBuilder == NULL");
    return GRAPH_E_FAIL;
  }
  const media::Result r = graph->Run();
  if (media::Failed(r)) {
    (void)graph->Stop();
    m_nGraphState = GRAPH_STATE_STOPPED;
    m_bRunning = 0;
    TraceErr(m_bNetworkChain ? "Error: CNetworkGraph::RunCore" : "Cannot run graph");
  } else {
    m_nGraphState = GRAPH_STATE_RUNNING;
    m_bRunning = 1;
    TraceInfo(m_bNetworkChain ? "Info: CNetworkGraph::RunCore" : "CDigitalGraph:: graph running.");
  }
  RemoveTifPIDs();
  TraceInfo("CDigitalGraph::RunCore End!");
  return GraphResult(r);
}

LONG CDigitalGraph::StopCore() {
  if (!m_bRunning) return 1;
  TraceInfo(m_bNetworkChain ? "Info: CNetworkGraph::StopCore" : "CDigitalGraph::StopCore Begin");
  media::Graph* graph = GetGraphBuilder();
  if (!graph) {
    if (m_bNetworkChain) TraceErr("Error: NetworkGraph::StopCore pIGraphBuilder == NULL");
    return GRAPH_E_FAIL;
  }
  if (media::Failed(graph->Pause())) TraceErr("Wichtig? m_pIMediaControl->Pause() failed!");
  const media::Result r = graph->Stop();
  if (media::Failed(r)) TraceErr("Wichtig? m_pIMediaControl->Stop() failed!");
  m_nGraphState = GRAPH_STATE_STOPPED;
  m_bRunning = 0;
  TraceInfo("CDigitalGraph::StopCore End");
  return GraphResult(r);
}

LONG CDigitalGraph::StartGraph() {
  m_bPaused = FALSE;
  ApplyPinStates();
  if (IsRecording() && m_bRunning) {
    m_nGraphState = GRAPH_STATE_RUNNING;
    ReportGraphState();
    return GRAPH_S_OK;
  }
  // A graph that does not run is reported, not shown as playing.
  const LONG hr = RunCore();
  (void)ChangePIDs(m_nServiceID, m_lPMTPID, m_lVideoPID, m_lH264PID, m_lAudioPID, m_lAC3PID,
                   m_bUseDolby);
  ReportGraphState();
  if (m_pDevice) m_pDevice->m_bInUse = 1;
  ApplyH264RenderState();
  return hr;
}

LONG CDigitalGraph::PauseGraph() {
  if (!m_bRunning) return 1;
  if (IsRecording()) {
    m_bPaused = TRUE;
    ApplyPinStates();
    ApplyH264RenderState();
    m_nGraphState = GRAPH_STATE_PAUSE_RECORD;
  } else {
    m_bPaused = FALSE;
    media::Graph* graph = GetGraphBuilder();
    if (m_bNetworkChain)
      graph ? TraceInfo("Info: CNetworkGraph::PauseCore")
            : TraceErr("Error: NetworkGraph::PauseCore pIGraphBuilder == NULL");
    const bool paused = graph && media::Succeeded(graph->Pause());
    m_nGraphState = GRAPH_STATE_PAUSED;
    m_bRunning = paused ? 0 : 1;
  }
  ReportGraphState();
  return 1;
}

LONG CDigitalGraph::StopGraph() {
  if (!m_bRunning) return 1;
  m_Recording.Interrupt(Writers());
  (void)StopCore();
  ReportGraphState();
  if (m_pDevice) m_pDevice->m_bInUse = 0;
  return 1;
}

// ===== What is shown, heard and recorded =====

BOOL CDigitalGraph::RecordingShowsPicture(BOOL h264) const {
  const int showMode = Setting(&CBDASettings::TVPicShowMode);
  const BOOL user = m_Recording.IsUser();
  if ((showMode != 0 && !user) || (h264 && showMode == 2 && user)) {
    TraceInfo("VisibleRenderPin == FALSE!");
    return FALSE;
  }
  return TRUE;
}

void CDigitalGraph::ApplyPinStates() {
  if (!IsRecording() || m_bPaused) {
    (void)SwitchVideoRecordPin(FALSE);
    (void)SwitchVideoRenderPin(TRUE);
    (void)SwitchAudioPin(FALSE);
    (void)SwitchDolbyPin(TRUE);
    if (!IsRecording()) m_bPaused = FALSE;
    return;
  }
  const BOOL show = RecordingShowsPicture(FALSE);
  (void)SwitchVideoRecordPin(TRUE);
  (void)SwitchVideoRenderPin(show);
  (void)SwitchAudioPin(TRUE);
  (void)SwitchDolbyPin(show);
}

void CDigitalGraph::ApplyH264RenderState() {
  if (!IsRecording() || m_bPaused) {
    (void)SwitchH264RenderPin(TRUE);
    return;
  }
  (void)SwitchH264RenderPin(RecordingShowsPicture(IsH264Service()));
}

void CDigitalGraph::PostVideoRenderState(BOOL on) {
  IMainFrame* frame = GraphMainFrame();
  if (frame)
    (void)frame->PostFrameMessage(glbSettings->m_uMsgExecCmd, CMD_VIDEORENDERSTATE,
                                  on ? VIDEO_RENDER_ON : VIDEO_RENDER_OFF);
}

BOOL CDigitalGraph::SwitchVideoRecordPin(BOOL on) {
  m_bVideoRecordPin = on;
  return SwitchPin(m_pSplitVideo, 0, on) == GRAPH_S_OK;
}

BOOL CDigitalGraph::SwitchVideoRenderPin(BOOL on) {
  PostVideoRenderState(on);
  m_bVideoRenderPin = on;
  return SwitchPin(m_pSplitVideo, 1, on) == GRAPH_S_OK;
}

BOOL CDigitalGraph::SwitchH264RenderPin(BOOL on) {
  PostVideoRenderState(on);
  TraceInfo("SwitchH264RenderPin(%s)", on ? "TRUE" : "FALSE");
  m_bH264RenderPin = on;
  return m_pSplitH264 && SwitchPin(m_pSplitH264, 0, on) == GRAPH_S_OK;
}

BOOL CDigitalGraph::SwitchAudioPin(BOOL on) {
  m_bAudioPin = on;
  return SwitchPin(m_pSplitAudio, 0, on) == GRAPH_S_OK;
}

BOOL CDigitalGraph::SwitchDolbyPin(BOOL on) {
  m_bDolbyPin = on;
  return SwitchPin(m_pSplitDolby, 0, on) == GRAPH_S_OK;
}

// ===== The graph thread and the dynamic PID monitor =====

void CDigitalGraph::StartWork() {
  TraceInfo("CDigitalGraph::StartWork begin!");
  if (Setting(&CBDASettings::UseDynamicPIDs) == 1) StartDynPIDs();
  if (!m_GraphThread.IsRunning()) {
    m_bFirstReceiver = glbSettings && m_pDevice && m_pDevice == glbSettings->GetDevicePtr(1);
    m_bStopRequest = FALSE;
    m_bFirstPass = TRUE;
    if (!m_GraphThread.Start())
      TraceErr(" CDigitalGraph::StartWork():: Start Digital Thread Failed");
  }
  TraceInfo("Info: CDigitalGraph::StartWork End  !");
}

void CDigitalGraph::StopWork() {
  TraceInfo("CDigitalGraph::StopWork Begin!");
  const DWORD start = platform::TickCount();
  if (m_GraphThread.IsRunning()) m_bStopRequest = TRUE;
  const BOOL dynamic = Setting(&CBDASettings::UseDynamicPIDs) == 1;
  if (dynamic) m_DynamicPIDsApp.StopRun();
  StopEPG();
  if (dynamic) m_DynamicPIDsApp.Stop();
  (void)m_GraphThread.Stop(999);
  TraceInfo("CDigitalGraph::StopWork End [%d] !", int(platform::TickCount() - start));
}

CBdaProgItem* CDigitalGraph::FindDigitalItem(const char* invalidStatus, const char* invalidKey,
                                             const char* invalidItem) {
  IBDATreeView* tree = Services() ? Services()->m_pTreeView.load() : nullptr;
  if (!tree) {
    TraceErr("%s", invalidStatus);
    return nullptr;
  }
  const std::string key = FieldText(m_ChannelInfo.szKey);
  if (key.size() != 20) {
    // The graph started before the first tuning has no service yet.
    if (key.empty() && invalidKey)
      TraceInfo("%s", invalidKey);
    else
      TraceErr("%s", invalidKey ? invalidKey : invalidItem);
    return nullptr;
  }
  ITreeItem* item = tree->FindTreeItemByKey(IBDATreeView::TREE_HIDDEN, key);
  CBdaProgItem* record = item ? item->GetDigitalRecord() : nullptr;
  if (!record) TraceErr("%s", invalidItem);
  return record;
}

void CDigitalGraph::StartDynPIDs() {
  CBdaProgItem* item = FindDigitalItem("CDigitalGraph::StartDynPIDs: Invalid status",
                                       "CDigitalGraph::StartDynPIDs: Invalid Program key",
                                       "CDigitalGraph::StartDynPIDs: Invalid DigitalItem");
  if (!item) return;
  std::vector<DWORD> audio, ac3;
  for (const auto& track : item->m_pAudioTracks)
    if (track) audio.push_back(track->m_wPID);
  for (const auto& track : item->m_pAC3Tracks)
    if (track) ac3.push_back(track->m_wPID);
  DynPIDParam param;
  param.pContext = this;
  param.lServiceID = m_nServiceID;
  param.lVideoPID = item->m_wVideoPID;
  param.lAudioPID = item->m_wAudioPID;
  param.lAC3PID = item->m_wAC3PID;
  param.pAudioPIDs = audio.data();
  param.nAudioPIDs = DWORD(audio.size());
  param.pAC3PIDs = ac3.data();
  param.nAC3PIDs = DWORD(ac3.size());
  (void)m_DynamicPIDsApp.Start(&CDigitalGraph::OnPIDChangeCallback, &param);
}

void CDigitalGraph::OnPIDChangeCallback(const DynPIDParam* param) {
  if (!param) {
    TraceErr("CDigitalGraph::OnPIDChangeCallback() Invalid pointer pDynPIDParam!");
    return;
  }
  auto* graph = static_cast<CDigitalGraph*>(param->pContext);
  if (!graph) {
    TraceErr("CDigitalGraph::OnPIDChangeCallback() Invalid pointer pDigitalGraph!");
    return;
  }
  // The graph stops the monitor before it goes, and the queued work goes with the graph.
  CPIDData change;
  change.Assign(*param);
  if (graph->m_pVideo)
    graph->m_pVideo->OnGuiThread([graph, change] { graph->ApplyPIDChange(change); });
}

void CDigitalGraph::ApplyPIDChange(const CPIDData& change) {
  if (change.m_iServiceID != m_nServiceID) {
    TraceInfo("CDigitalGraph::OnPIDChangeCallback() change of service %d dropped",
              int(change.m_iServiceID));
    return;
  }
  const DynPIDParam param = change.ToParam(this);
  SavePIDs(&param);
  if (param.lVideoPID != m_lVideoPID || param.lAudioPID != m_lAudioPID ||
      param.lAC3PID != m_lAC3PID) {
    TraceInfo("CDigitalGraph::OnPIDChangeCallback() before ChangePIDs...");
    (void)ChangePIDs(m_nServiceID, m_lPMTPID, param.lVideoPID, m_lH264PID, param.lAudioPID,
                     param.lAC3PID, m_bUseDolby);
  }
}

void CDigitalGraph::SavePIDs(const DynPIDParam* param) {
  if (!param) {
    TraceErr("CDigitalGraph::SavePIDs: Invalid pointer pDynPIDParam!");
    return;
  }
  CBdaProgItem* item = FindDigitalItem("CDigitalGraph::SavePIDs: Invalid status", nullptr,
                                       "CDigitalGraph::SavePIDs: Invalid DigitalItem");
  if (!item) return;
  item->m_wVideoPID = WORD(param->lVideoPID);
  item->m_wAudioPID = WORD(param->lAudioPID);
  item->m_wAC3PID = WORD(param->lAC3PID);
  UpdateTracks(item->m_pAudioTracks, param->pAudioPIDs, param->nAudioPIDs);
  UpdateTracks(item->m_pAC3Tracks, param->pAC3PIDs, param->nAC3PIDs);
}

int CDigitalGraph::Run() {
  if (m_bFirstPass.exchange(FALSE)) {
    TraceInfo("DigitalThread Start");
    if (glbSettings) {
      glbSettings->m_nVideoWidth = 0;
      glbSettings->m_nVideoHeight = 0;
    }
    m_AspectTimeout.SetTimeout(333);
    m_AspectTimeout.Enable(TRUE);
    m_nAspectPass = 0;
    // The CAM descrambles the first receiver's service and then starts the guide itself.
    ICamDlg* cam = Services() ? Services()->m_pCamDlg.load() : nullptr;
    const LONG sid = m_nServiceID;
    if (!cam || !glbSettings->IsStateFlag(STATE_CI_OPEN, 0) || !m_bFirstReceiver) {
      StartEPG(sid);
    } else if (IsValidPID(DWORD(sid))) {
      // A service sent in the clear has nothing to wait for: its guide starts now, and the
      // module only stops descrambling the one before.
      if (!m_ChannelInfo.nScrambled) StartEPG(sid);
      TraceInfo("CDigitalGraph::Run: StartDescramblingThread SID: %i", int(sid));
      cam->RestartDescrambling();
    } else {
      TraceInfo("CDigitalGraph::Run: Don't StartDescramblingThread. Invalid SID: %i", int(sid));
    }
  }
  if (m_bStopRequest || platform::Sleep(50) == platform::WaitResult::Interrupted ||
      m_bStopRequest) {
    TraceInfo("xxxx: CleanUp DigitalThread");
    return 0;
  }
  CheckDiskSpace();
  if (m_AspectTimeout.IsElapsed() && IsMainGraph()) {
    if (m_nAspectPass++ == 0) {
      RequestAspectReset();
      TraceInfo("Info: DigitalThread::UpdateAspectRatio");
    }
    PollPictureFormat();
  }
  return 1;
}

void CDigitalGraph::PollPictureFormat() {
  const DWORD start = platform::TickCount();
  int values[2] = {0, 0};
  GetPreferredAspectRatio(values, FALSE);
  if (m_pVideo) {
    m_pVideo->OnGuiThread([services = Services(), picture = values[0], audio = values[1]] {
      IMainFrame* frame = services ? services->m_pMainFrame.load() : nullptr;
      if (frame && frame->GetFrameWindow()) frame->SetInfoStreamFormat(picture, audio);
    });
  }
  if (platform::TickCount() - start > 1000)
    TraceInfo("Info: Time GetPreferredAspectRatio > 1000ms!");
  m_AspectTimeout.Restart();
}

// ===== Guide and teletext =====

void CDigitalGraph::StartEPG(LONG serviceID) {
  TraceInfo("CDigitalGraph::StartEPG Begin!");
  const LONG sid = serviceID == -1 ? LONG(m_nServiceID) : serviceID;
  if (!IsValidPID(DWORD(sid))) {
    // -1: the graph started before the first tuning has no service yet.
    if (sid == -1)
      TraceInfo("CDigitalGraph::StartEPG: Invalid PID: 0x%X, don't start epg.", unsigned(sid));
    else
      TraceErr("CDigitalGraph::StartEPG: Invalid PID: 0x%X, don't start epg.", unsigned(sid));
    return;
  }
  if (IEpgHelper* helper = glbSettings ? glbSettings->GetEpgHelper() : nullptr)
    helper->Start(sid, m_lONID, m_lTSID, 0, GetNetworkType() == 1 ? m_wOrbitalPos.load() : 0,
                  this, GRAPH_DIGITAL);
  TraceInfo("CDigitalGraph::StartEPG End!");
}

void CDigitalGraph::StopEPG() {
  TraceInfo("CDigitalGraph::StopEPG Begin!");
  if (IEpgHelper* helper = glbSettings ? glbSettings->GetEpgHelper() : nullptr) helper->Stop();
  TraceInfo("CDigitalGraph::StopEPG End!");
}

void CDigitalGraph::UpdateInfo() {
  IMainFrame* frame = GraphMainFrame();
  if (!IsMainGraph() || !frame) return;
  frame->ResetInfo();
  ReportGraphState();
  frame->SetInfoChannel(m_ChannelInfo);
  if (IEpgHelper* helper = glbSettings->GetEpgHelper()) helper->ClearPresentFollowing();
}

void CDigitalGraph::RefreshTreeView(BOOL deviceFilter, BOOL, BOOL, BOOL) {
  RefreshChannelTree(Services(), GetDevice(), deviceFilter);
}

BOOL CDigitalGraph::IsEPGRunning() {
  IEpgHelper* helper = glbSettings ? glbSettings->GetEpgHelper() : nullptr;
  return helper && helper->IsRunning() ? TRUE : FALSE;
}

void CDigitalGraph::StartTeletext(LONG pid) { StartDigiTtx(pid == -1 ? LONG(m_lTeletextPID) : pid); }

void CDigitalGraph::StopTeletext() { StopDigiTtx(); }

void CDigitalGraph::StartDigiTtx(LONG pid) {
  if (!m_pTeleTxt) return;
  TraceInfo("StartDigiTtx: Begin");
  UnmapAllPIDs(m_pTeletextPIDMap);
  if (pid > 0 && media::Failed(MapOne(m_pTeletextPIDMap, pid,
                                      media::PidMappingType::TransportPayload)))
    TraceErr(" Mapping the TTx Filter Failed");
  if (auto* teletext = m_pTeleTxt->Query<media::ITeletext>()) {
    teletext->SetPageCallback([services = Services()](const uint8_t* record, uint16_t length) {
      OnTeletextData(services, record, length);
    });
    (void)teletext->Start();
  }
  TraceInfo("StartDigiTtx: End");
}

void CDigitalGraph::StopDigiTtx() {
  if (!m_pTeleTxt) return;
  TraceInfo("StopDigiTtx: Begin");
  UnmapAllPIDs(m_pTeletextPIDMap);
  if (auto* teletext = m_pTeleTxt->Query<media::ITeletext>()) {
    // Returns when no page callback runs any more.
    teletext->SetPageCallback(nullptr);
    (void)teletext->Stop();
  }
  TraceInfo("StopDigiTtx: End");
}

void CDigitalGraph::OnTeletextData(CProgramServices* services, const BYTE* data, WORD length) {
  IMainFrame* frame = services ? services->m_pMainFrame.load() : nullptr;
  if (frame) frame->OnTeletextPage(data, length);
}
