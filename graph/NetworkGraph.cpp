// The network stream graph: the network source in front of the digital graph's chain, the
// stored service in place of tuning, the PIDs from the stream's own PSI.
#include "graph/NetworkGraph.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <QApplication>

#include "foundation/Trace.h"
#include "platform/media/ClassIds.h"
#include "platform/media/Graph.h"
#include "platform/media/IDemux.h"
#include "platform/media/IMulticastConfig.h"
#include "platform/media/IProgramList.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "seams/ValidPid.h"
#include "settings/BDASettings.h"
#include "settings/EpgHelperApi.h"
#include "settings/ParamDevice.h"
#include "si/ZorbSiFiAdapter.h"

namespace media = platform::media;

namespace {

constexpr DWORD kArrivalWindowMs = 1000;  // packets within this time count as a signal
constexpr DWORD kThreadStopMs = 2222;
constexpr DWORD kAspectPollMs = 444;

// Null without settings, so each caller tests the result before using it.
IEpgHelper* EpgHelper() { return glbSettings ? glbSettings->GetEpgHelper() : nullptr; }

}  // namespace

CNetworkGraph::CNetworkGraph(CProgramServices& services, const media::ComponentRegistry* registry)
    : CDigitalGraph(services, registry) {
  m_bNetworkChain = TRUE;
  m_lVideoPID = 69;
  m_lAudioPID = 68;
}

// The graph thread has to end before the tear-down, because Run reads the demultiplexer that
// TearDown removes.
CNetworkGraph::~CNetworkGraph() {
  StopWork();
  m_GraphThread.StopAndWait(kThreadStopMs);
  if (m_bRunning) {
    (void)StopCore();
    ReportGraphState();
  }
  if (m_bBuilt || m_bError) TearDown();
  if (m_pDevice) m_pDevice->m_bInUse = 0;
}

// Undoes a half-built graph and returns the result to hand on. A result of 0 would read as success
// to the caller, so it becomes GRAPH_E_FAIL.
LONG CNetworkGraph::FailBuild(LONG hr, const char* text) {
  TraceErr("%s", text);
  TearDown();
  m_bError = 1;
  return hr ? hr : GRAPH_E_FAIL;
}

// The pointers refer to parts of the graph just taken down, so they are forgotten with it. The
// arrival counters are shared with PacketsArriving and are reset under its lock; a count of 0
// makes the first packets of the next build count as new.
void CNetworkGraph::TearDown() {
  TearDownGraph();
  m_pNetSource = nullptr;
  m_pMulticastConfig = nullptr;
  m_pArrivalDemux = nullptr;
  std::lock_guard<std::mutex> guard(m_ArrivalLock);
  m_nPacketsSeen = 0;
  m_bAnyArrival = false;
}

LONG CNetworkGraph::BuildGraph(CParamDevice* device) {
  if (!m_pDevice) m_pDevice = device;
  // A rebuild keeps this order: the thread stops, then the graph, then the components go.
  if (m_bBuilt) {
    StopWork();
    if (m_bRunning) (void)StopCore();
    TearDown();
  }
  media::Graph* graph = GetGraphBuilder();
  if (!graph) return FailBuild(GRAPH_E_POINTER, "CNetworkGraph::Cannot load net source");
  if (media::Failed(graph->AddNew(media::clsid::NetReceive, media::names::NetSource,
                                  &m_pNetSource))) {
    TraceErr("CNetworkGraph::Could not CoCreateInstance CLSID_DSNetReceive");
    TraceErr("CNetworkGraph::Unable to add ner source filter to graph");
    m_pNetSource = nullptr;
    return FailBuild(GRAPH_E_FAIL, "CNetworkGraph::Cannot load net source");
  }
  // The chain takes the stream from where the digital graph's capture would deliver it.
  m_pCaptureDevice = m_pNetSource;
  LONG hr = LoadMPEG2Demux(&m_pDemux);
  if (hr) return FailBuild(hr, "CNetworkGraph::Cannot load demux");
  if ((hr = ConfigureSource()) || (hr = RenderDemux()))
    return FailBuild(hr, "CNetworkGraph::Cannot render demux");
  // The dynamic PID monitor is the digital graph's: no section filter of ours goes to it.
  m_pSectionAdapter.reset();
  // Set only once the whole chain stands. Until then PacketsArriving finds null, counts 0 packets
  // and reports no signal.
  m_pArrivalDemux = m_pMpeg2Demux;
  MarkBuilt();
  return GRAPH_S_OK;
}

LONG CNetworkGraph::ConfigureSource() {
  m_pMulticastConfig = m_pNetSource ? m_pNetSource->Query<media::IMulticastConfig>() : nullptr;
  if (!m_pMulticastConfig || !glbSettings) {
    TraceErr(" Cannot get IMulticastConfig interface");
    return GRAPH_E_NOINTERFACE;
  }
  // An empty or wrong card address gives INADDR_NONE: the join fails when the graph runs.
  const uint32_t card = inet_addr(glbSettings->NetcardIP.c_str());
  // inet_addr gives network byte order, hence ntohl for the class test below. A first byte of 224
  // to 239 is multicast and is kept; text that does not parse gives INADDR_NONE, which is not
  // multicast and so also ends as any local address.
  uint32_t group = inet_addr(glbSettings->ReceiveIP.c_str());
  // A unicast address is the server's, not ours: we receive on any local address.
  if (!IN_MULTICAST(ntohl(group))) group = htonl(INADDR_ANY);
  const int port = glbSettings->ReceivePort;
  (void)m_pMulticastConfig->SetNetworkInterface(card);
  // The range is tested before the port is narrowed to 16 bits, where 65537 would turn into 1. A
  // port out of range never reaches SetMulticastGroup.
  if (port <= 0 || port > 0xFFFF ||
      media::Failed(m_pMulticastConfig->SetMulticastGroup(group, htons(uint16_t(port)))))
    TraceErr("CNetworkGraph::ConfigureSource: invalid receive port %d", port);
  return GRAPH_S_OK;
}

LONG CNetworkGraph::StartGraph() {
  const LONG hr = CDigitalGraph::StartGraph();
  // Success is judged by m_bRunning, whatever the base's result says.
  if (!m_bRunning) {
    TraceErr("Error: CNetworkGraph::RunCore");
    return GRAPH_E_FAIL;
  }
  return hr;
}

// ===== Service =====

LONG CNetworkGraph::ChangeParameters(LONG serviceID, const DVBParam* block) {
  if (!block) {
    TraceErr("CNetworkGraph::ChangeParameters() Invalid pointer");
    return GRAPH_E_POINTER;
  }
  // Teletext, guide and graph thread are stopped before the mappings go, so none of them works on
  // while the service is exchanged.
  StopTeletext();
  StopWork();
  for (media::IPidMap* map : {m_pVideoPIDMap, m_pAudioPIDMap, m_pAC3PIDMap, m_pTeletextPIDMap,
                              m_pSparePIDMap, m_pTSPIDMap})
    if (map) UnmapAllPIDs(map);
  // The stream arrives without any dish: a missing LNB is of no concern here.
  CLnb* lnb = nullptr;
  if (glbSettings && !glbSettings->GetParamLNB(block->lOrbitalPos, lnb))
    TraceInfo("CNetworkGraph::ChangeParameters() Error GetParamLNB().");
  m_DVBParam = *block;
  m_nServiceID = serviceID;
  m_lONID = block->lONID;
  m_lTSID = block->lTSID;
  m_wOrbitalPos = WORD(block->lOrbitalPos);
  // With both PIDs at 0, UpdateService accepts the first complete program it meets, since the PIDs
  // it collects are at least 1.
  m_lVideoPID = 0;
  m_lAudioPID = 0;
  m_lAC3PID = 0;
  m_lTeletextPID = 0;
  return GRAPH_S_OK;
}

LONG CNetworkGraph::ChangePIDs(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID,
                               LONG audioPID, LONG ac3PID, LONG useDolby) {
  TraceInfo("CNetworkGraph::ChangePIDs() SID: %d, PMT: %d, Video: %d, H_264: %d, Audio: %d, "
            "Dolby: %d, UseDolby: %s",
            int(serviceID), int(pmtPID), int(videoPID), int(h264PID), int(audioPID), int(ac3PID),
            useDolby == 1 ? "YES" : "NO");
  // What is heard follows RenderDolby alone (or AC-3 when the service has no MPEG audio); the
  // use-Dolby choice is only kept.
  const LONG hr = CDigitalGraph::ChangePIDs(serviceID, pmtPID, videoPID, h264PID, audioPID,
                                            ac3PID, 0);
  // Stored after the call, so that the caller's choice stands whatever the base does with the 0 it
  // was given.
  m_bUseDolby = useDolby;
  return hr;
}

// TRUE only while a transport stream is time-shifted, and then by mode: never in mode 2, in mode 1
// only when m_Recording.IsUser() holds, in other modes without a further condition.
BOOL CNetworkGraph::HoldsBackH264Pid() {
  if (!glbSettings) return FALSE;
  const int mode = glbSettings->TVPicShowMode;
  return m_Recording.IsTimeShiftTS() && mode != 2 && (mode != 1 || m_Recording.IsUser());
}

media::IProgramList* CNetworkGraph::GetProgramList() const {
  return m_pPsiFilter ? m_pPsiFilter->Query<media::IProgramList>() : nullptr;
}

void CNetworkGraph::UpdateService() {
  media::IProgramList* list = GetProgramList();
  if (!list) return;
  TraceInfo("Info: Using _PSI_PARSER???");
  // The loop walks its own copy of the list, from the back, so the first match is the last
  // suitable program. Streams are walked backwards too: of audio PIDs 0x101 and 0x102 in one
  // program, 0x102 is taken.
  const std::vector<media::ProgramInfo> programs = list->GetPrograms();
  for (auto program = programs.rbegin(); program != programs.rend(); ++program) {
    LONG video = 0, audio = 0;
    for (auto stream = program->streams.rbegin(); stream != program->streams.rend(); ++stream) {
      // A PID has 13 bits, so larger values cannot be real; 0 is excluded because it means "none
      // found yet" in video and audio.
      if (stream->pid < 1 || stream->pid > 0x1FFF) continue;
      // Stream type 2 is MPEG-2 video, 3 and 4 are MPEG-1 and MPEG-2 audio. Programs with only
      // H.264 or AC-3 therefore never become complete here.
      if (!video && stream->streamType == 2) video = stream->pid;
      if (!audio && (stream->streamType == 3 || stream->streamType == 4)) audio = stream->pid;
    }
    // One shared PID is enough to pass a program over, for example another program with its own
    // picture but the same sound.
    if (!video || !audio || video == m_lVideoPID || audio == m_lAudioPID) continue;
    // While the flag is set, StartWork and StopWork return at once, so the change of PIDs cannot
    // stop the guide or the thread. It must be cleared again afterwards, or later real stops would
    // do nothing.
    m_bFromStream = TRUE;
    (void)ChangePIDs(program->programNumber, m_lPMTPID, video, m_lH264PID, audio, 0,
                     m_bUseDolby);
    m_bFromStream = FALSE;
    TraceInfo("CDigitalGraph::UpdateService() ChangePIDs!");
    QApplication::beep();
    return;
  }
}

// ===== Guide and graph thread =====

void CNetworkGraph::StartEPG(LONG serviceID) {
  // -1 stands for the stored service. An id that fails the check starts nothing and leaves the
  // helper as it is.
  const LONG sid = serviceID == -1 ? LONG(m_nServiceID) : serviceID;
  if (!IsValidPID(DWORD(sid))) {
    TraceErr("CNetworkGraph::StartEPG: Invalid PID: 0x%X, don't start epg.", unsigned(sid));
    return;
  }
  if (IEpgHelper* helper = EpgHelper())
    helper->Start(sid, m_lONID, m_lTSID, 0, m_wOrbitalPos.load(), this, GRAPH_NETWORK);
}

void CNetworkGraph::StopEPG() {
  if (IEpgHelper* helper = EpgHelper()) helper->Reset();
}

void CNetworkGraph::StartWork() {
  if (m_bFromStream) return;
  TraceInfo("Info: CDigitalGraph::StartWork begin!");
  StartEPG(-1);
  if (media::IProgramList* list = GetProgramList()) {
    TraceInfo("Info: Using _PSI_PARSER!!!");
    list->ResetPrograms();
  }
  if (!m_GraphThread.IsRunning()) {
    // Both flags are set before the thread starts, because its first Run already reads them. A
    // thread that is running keeps its own.
    m_bStopRequest = FALSE;
    m_bFirstPass = TRUE;
    if (!m_GraphThread.Start()) TraceErr(" CNetworkGraph::StartWork():: Start Digital Thread Failed");
  }
}

void CNetworkGraph::StopWork() {
  if (m_bFromStream) return;
  // Raised before the guide is stopped, so that Run can already be ending during that work and the
  // timed stop below has less to wait for.
  if (m_GraphThread.IsRunning()) m_bStopRequest = TRUE;
  if (IEpgHelper* helper = EpgHelper()) helper->Stop();
  StopEPG();
  (void)m_GraphThread.Stop(kThreadStopMs);
}

// One pass of the graph thread: 1 asks for another pass, 0 ends the loop.
int CNetworkGraph::Run() {
  if (m_bFirstPass.exchange(FALSE)) {
    m_AspectTimeout.SetTimeout(kAspectPollMs);
    m_AspectTimeout.Enable(TRUE);
    m_nAspectPass = 0;
  }
  // The request is tested before the sleep to save the wait, and after it because it may have come
  // in meanwhile.
  if (m_bStopRequest || platform::Sleep(50) == platform::WaitResult::Interrupted ||
      m_bStopRequest) {
    TraceInfo("xxxx: CleanUp NetworkThread");
    return 0;
  }
  // The arrival check that follows is made for its side effect. An arrival is dated when it is
  // noticed, so without a look in each pass a late query would take old packets for new ones.
  CheckDiskSpace();
  (void)PacketsArriving();
  if (m_AspectTimeout.IsElapsed() && IsMainGraph()) {
    // The reset is requested once after each start of the thread; later timeouts only poll the
    // format.
    if (m_nAspectPass++ == 0) {
      RequestAspectReset();
      TraceInfo("Info: UpdateAspectRatio");
    }
    PollPictureFormat();
  }
  return 1;
}

// ===== Signal =====

BOOL CNetworkGraph::PacketsArriving() {
  // Loaded once, so that the test and the use see the same pointer.
  media::IDemuxControl* demux = m_pArrivalDemux;
  const uint64_t packets = demux ? demux->GetStatistics().packets : 0;
  const DWORD now = platform::TickCount();
  std::lock_guard<std::mutex> guard(m_ArrivalLock);
  // Any difference counts, not only growth, because a new demultiplexer may start from a lower
  // count. A change to 0 is no arrival and clears the signal.
  if (packets != m_nPacketsSeen) {
    m_nPacketsSeen = packets;
    m_dwLastArrival = now;
    m_bAnyArrival = packets != 0;
  }
  // The unsigned difference survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 is 0x200,
  // or 512 ms, still within the window. m_bAnyArrival keeps the initial time of 0 from passing as
  // an arrival.
  return m_bAnyArrival && now - m_dwLastArrival <= kArrivalWindowMs;
}

BOOL CNetworkGraph::GetSignalStatistics(LONG& strength, LONG& quality, BOOL& locked) {
  locked = PacketsArriving();
  strength = quality = locked ? 100 : 0;
  return 1;
}

BOOL CNetworkGraph::IsSignalLocked() { return PacketsArriving(); }
