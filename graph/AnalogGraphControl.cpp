// The analog graph's running: start, pause, stop, recording, the pin switches, tuning and input
// routing, and its thread.
#include <cstdio>
#include <map>
#include <tuple>

#include "foundation/Trace.h"
#include "graph/AnalogGraph.h"
#include "graph/AnalogGraphTables.h"
#include "graph/ChannelTreeRefresh.h"
#include "graph/GraphSetting.h"
#include "platform/media/IAnalogCapture.h"
#include "platform/media/IFileSink.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"

namespace media = platform::media;

namespace {

// Fine tunings found by the channel scan: (country, tuner input, channel) -> kHz. They hold for
// the program's run; the channel list keeps the channel numbers.
std::map<std::tuple<LONG, int, int>, uint32_t>& FineTunings() {
  // One store serves all analog graphs of the process, so tunings outlive a rebuild and a graph
  // object. There is no lock, so access has to stay on one thread.
  static std::map<std::tuple<LONG, int, int>, uint32_t> store;
  return store;
}

// XBAR_INPUT_NONE and unknown values count as composite, in line with SelectXBarInput.
platform::AnalogInputKind KindOf(int xbarInput) {
  switch (xbarInput) {
    case XBAR_INPUT_TUNER: return platform::AnalogInputKind::Tuner;
    case XBAR_INPUT_SVIDEO: return platform::AnalogInputKind::SVideo;
    default: return platform::AnalogInputKind::Composite;
  }
}

}  // namespace

std::string CAnalogGraph::GetDeviceTag() {
  char tag[16];
  // Without a device the tag is "A0", the same as for list position 0.
  std::snprintf(tag, sizeof tag, "A%d", m_pDevice ? m_pDevice->m_Analog.nListIndex : 0);
  return tag;
}

BOOL CAnalogGraph::GetSignalStatistics(LONG&, LONG&, BOOL&) { return FALSE; }

void CAnalogGraph::UpdateInfo() {
  IMainFrame* frame = GraphMainFrame();
  // Only the main graph writes to the frame's information display, so that a second graph does not
  // overwrite it.
  if (!IsMainGraph() || !frame) return;
  frame->ResetInfo();
  ReportGraphState();
  frame->SetInfoChannel(m_ChannelInfo);
}

void CAnalogGraph::RefreshTreeView(BOOL deviceFilter, BOOL, BOOL, BOOL) {
  RefreshChannelTree(Services(), GetDevice(), deviceFilter);
}

// One pass of the graph's thread: 1 asks for another pass, 0 ends the thread. The stop flag is
// looked at first, and an interrupted sleep ends the pass before the graph is touched.
int CAnalogGraph::Run() {
  if (m_bStopInfo) {
    TraceMsg("xxxx: CleanUp AnalogThread");
    return 0;
  }
  // The timer is armed on the first pass, so the aspect ratio is first read after a full interval.
  if (!m_AspectTimeout.IsEnabled()) {
    m_AspectTimeout.SetTimeout(333);
    m_AspectTimeout.Enable(TRUE);
  }
  if (platform::Sleep(50) == platform::WaitResult::Interrupted) {
    TraceMsg("xxxx: CleanUp AnalogThread");
    return 0;
  }
  CheckDiskSpace();
  if (m_AspectTimeout.IsElapsed() && IsMainGraph()) {
    const DWORD start = platform::TickCount();
    // The values are not used afterwards; the call is made for its own effect. The timer restarts
    // after it, so a slow call does not use up the next interval.
    int values[2];
    GetPreferredAspectRatio(values, FALSE);
    if (platform::TickCount() - start > 1000)
      TraceMsg("Info: Time GetPreferredAspectRatio > 1000ms!");
    m_AspectTimeout.Restart();
  }
  return 1;
}

// ----- Pins -----

BOOL CAnalogGraph::SwitchVideoRenderPin(BOOL on) {
  // The wish is stored before the switch is tried and remains even if that fails. The other three
  // pin methods work the same way.
  m_bVideoRenderPin = on;
  return SwitchPin(m_pVideoSplit, 0, on) == GRAPH_S_OK;
}

BOOL CAnalogGraph::SwitchVideoRecordPin(BOOL on) {
  m_bVideoRecordPin = on;
  return SwitchPin(m_pVideoSplit, 1, on) == GRAPH_S_OK;
}

BOOL CAnalogGraph::SwitchDolbyPin(BOOL on) {
  m_bDolbyPin = on;
  // Without sound the split is left alone and the answer is FALSE, but the stored flag still takes
  // effect at the next ResetPins.
  return m_bAudioPresent && SwitchPin(m_pAudioSplit, 1, on) == GRAPH_S_OK;
}

BOOL CAnalogGraph::SwitchAudioPin(BOOL on) {
  m_bAudioPin = on;
  return m_bAudioPresent && SwitchPin(m_pAudioSplit, 0, on) == GRAPH_S_OK;
}

// Picture and sound on; the encoders are fed only while a recording runs and is not paused.
void CAnalogGraph::ResetPins() {
  // A rebuild creates new splits, so each start sets the pins again. The speaker pin gets its
  // stored state back, which keeps a muted graph muted. Results are ignored because the sound
  // switches answer FALSE on a device without sound.
  const BOOL record = IsRecording() && !IsPaused();
  (void)SwitchVideoRenderPin(TRUE);
  (void)SwitchVideoRecordPin(record);
  (void)SwitchAudioPin(record);
  (void)SwitchDolbyPin(m_bDolbyPin);
}

// ----- Start, pause, stop -----

LONG CAnalogGraph::StartGraph() {
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !IsBuilt()) return GRAPH_E_FAIL;
  // Must be cleared before ResetPins, which leaves the encoder pins off while the graph counts as
  // paused.
  m_bPaused = FALSE;
  ResetPins();
  // Resuming a paused recording: PauseGraph left the media running, so opening the pins again is
  // enough. Routing and tuning are skipped and do not disturb the recording. A new recording does
  // not come this way, because StartStopRecord stops the media first.
  if (IsRecording() && m_bRunning) {
    m_nGraphState = GRAPH_STATE_RUNNING;
    ReportGraphState();
    return GRAPH_S_OK;
  }
  (void)SelectXBarInput();
  if (!m_bRunning) {
    // On failure m_bRunning stays 0 and no running state is reported. StartStopRecord depends on
    // this result to give up a recording.
    const media::Result r = graph->Run();
    if (media::Failed(r)) {
      TraceErr("Couldn't run the graph!  hr=0x%x", unsigned(GraphResult(r)));
      return GraphResult(r);
    }
    m_bRunning = 1;
  }
  m_nGraphState = GRAPH_STATE_RUNNING;
  ReportGraphState();
  // Has to be cleared before the thread starts, or the first pass of Run would end it at once.
  m_bStopInfo = false;
  if (!m_GraphThread.IsRunning() && !m_GraphThread.Start())
    TraceErr(" CAnalogGraph::StartInfo() Start INFO Thread Failed");
  UpdateInfo();
  if (Setting(&CBDASettings::EncoderControl, 0) == 1) {
    ShowFilterPropertyPage(GetWndFromGraph(), "Audio Encoder");
    ShowFilterPropertyPage(GetWndFromGraph(), "Video Encoder");
  }
  return GRAPH_S_OK;
}

// With a recording, m_bRunning stays 1, by which StartGraph recognises that it only has to open
// the pins. Without one it becomes 0, so the next StartGraph runs the media graph again.
LONG CAnalogGraph::PauseGraph() {
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !IsBuilt()) return GRAPH_E_FAIL;
  if (IsRecording()) {
    // The picture goes on; only the encoders stop being fed.
    m_bPaused = TRUE;
    (void)SwitchVideoRecordPin(FALSE);
    (void)SwitchAudioPin(FALSE);
    m_nGraphState = GRAPH_STATE_PAUSE_RECORD;
  } else {
    (void)graph->Pause();
    m_bRunning = 0;
    m_nGraphState = GRAPH_STATE_PAUSED;
  }
  ReportGraphState();
  return GRAPH_S_OK;
}

// The media graph and the graph's thread stop; the recording is left as it is.
void CAnalogGraph::StopMedia() {
  // The thread goes first, because Run reads the aspect ratio from the graph being stopped. It is
  // stopped even if the media already stands still; StartGraph starts it again.
  m_GraphThread.StopAndWait(777);
  media::Graph* graph = GetGraphBuilder();
  if (!graph || graph->State() == media::GraphState::Stopped) {
    m_bRunning = 0;
    return;
  }
  // Failures are traced only, and the graph counts as not running either way, so the next start
  // calls Run on it.
  if (media::Failed(graph->Pause())) TraceErr("Wichtig! m_pIMediaControl->Pause() failed!");
  if (media::Failed(graph->Stop())) TraceErr("Wichtig: m_pIMediaControl->Stop() failed!");
  m_bRunning = 0;
}

LONG CAnalogGraph::StopGraph() {
  // The recording is interrupted while the file sink is still there and before the media stops.
  // The components stay in place, so StartGraph can follow without a new build.
  m_Recording.Interrupt(RecordWriters{.programStream = m_pIFileSink});
  StopMedia();
  m_bPaused = FALSE;
  m_nGraphState = GRAPH_STATE_STOPPED;
  ReportGraphState();
  if (m_pDevice) m_pDevice->m_bInUse = 0;
  return GRAPH_S_OK;
}

// ----- Recording -----

// Recordings take the record profile's size, the picture the configured one: when they differ,
// the graph is built again with the other size. FALSE when the rebuild failed (the graph is
// then torn down).
BOOL CAnalogGraph::RebuildForRecordSize() {
  // One differing dimension is enough: 720x576 against 720x480 rebuilds, while equal sizes leave
  // the graph as it is. The caller must have set m_bRecordSize already, since SetCaptureFormat
  // reads it during the build.
  const bool differs = Setting(&CBDASettings::CaptureX, 720) !=
                           Setting(&CBDASettings::m_nRecordWidth, 720) ||
                       Setting(&CBDASettings::CaptureY, 576) !=
                           Setting(&CBDASettings::m_nRecordHeight, 576);
  if (!differs) return TRUE;
  TearDownGraph();
  if (BuildGraph(m_pDevice) != GRAPH_S_OK) return FALSE;
  // The rebuild made a new renderer, so the window has to be attached to it again.
  if (m_pVideoWnd) SetVideoWindow(m_pVideoWnd->GetWidget());
  return TRUE;
}

BOOL CAnalogGraph::StartStopRecord(const char* file) {
  // A null or empty name means stop.
  const bool start = file && *file;
  if (!m_pIFileSink) {
    TraceErr("Failed m_pIFileWriterCfg");
    return FALSE;
  }
  // The file and the multiplex mode change only while the media stands still; StartGraph below
  // sets it going again, after a stop as well as after a start.
  StopMedia();
  BOOL ok = TRUE;
  if (!start) {
    // The file is closed before a rebuild takes the writer away.
    (void)m_pIFileSink->SetFileName("");
    (void)SetMultiplexMode(m_pMultiplexer, 0);
  }
  // With "TypeEncoder" 1 the encoder scales itself, so the capture keeps its size.
  if (Setting(&CBDASettings::TypeEncoder, 1) != 1 && m_bRecordSize != BOOL(start)) {
    // Set before the rebuild, which reads it. The rebuild also replaces the sink and the
    // multiplexer, so the code below must use the members and not copies taken earlier. If it
    // fails there is no graph left to start, hence the early return.
    m_bRecordSize = start;
    if (!RebuildForRecordSize()) {
      m_Recording.MarkStopped();
      m_nGraphState = GRAPH_STATE_STOP_RECORD;
      ReportGraphState();
      return FALSE;
    }
  }
  if (start) {
    if (Setting(&CBDASettings::EncoderControl, 0) == 1) {
      ShowFilterPropertyPage(GetWndFromGraph(), "Video Encoder");
      ShowFilterPropertyPage(GetWndFromGraph(), "Audio Encoder");
    }
    (void)SetMultiplexMode(m_pMultiplexer, 1);
    // A refused name cancels only the recording: the stopped state is reported, then StartGraph
    // still brings the picture back and the result is FALSE.
    if (media::Failed(m_pIFileSink->SetFileName(file))) {
      TraceErr("Failed to set record file name");
      ok = FALSE;
    } else {
      // Must come before StartGraph, because ResetPins feeds the encoders only when a recording is
      // marked as started.
      m_Recording.MarkStarted(file);
    }
  }
  if (!ok || !start) {
    m_Recording.MarkStopped();
    m_nGraphState = GRAPH_STATE_STOP_RECORD;
    ReportGraphState();
  }
  // The start routes the crossbar input again.
  const LONG run = StartGraph();
  if (IsRecording() && run != GRAPH_S_OK) {
    // A graph that does not run (its capture device has gone) writes nothing.
    TraceErr("CAnalogGraph::StartStopRecord: the graph does not run, %s is not recorded", file);
    (void)SetMultiplexMode(m_pMultiplexer, 0);
    m_Recording.Abandon(*m_pIFileSink, file);
    return FALSE;
  }
  // StartGraph has just reported the running state, so the recording state is set after it to be
  // the one that remains.
  if (IsRecording()) {
    m_nGraphState = GRAPH_STATE_START_RECORD;
    ReportGraphState();
  }
  return IsRecording();
}

std::string CAnalogGraph::RecordFileFor(const std::string& file) {
  return CRecording::NamedFor(file, ".mpg");
}

// ----- Tuning and input routing -----

LONG CAnalogGraph::InitTuner(int inputType, LONG* countryCode, LONG* lowest, LONG* highest) {
  // All checks come before the first assignment, so a refused call leaves the country, input type
  // and channel range as they were. The tuner itself receives nothing here; the new values take
  // effect when TuneChannel next works out a frequency.
  if (!m_pIAMTVTuner || !countryCode || !lowest || !highest) return GRAPH_E_POINTER;
  if (AnalogStandardOfCountry(int(*countryCode)) == 0) {
    TraceErr("Couldn't set tuner country code!  hr=0x%x", unsigned(GRAPH_E_FAIL));
    return GRAPH_E_FAIL;
  }
  if (inputType != TUNER_INPUT_CABLE && inputType != TUNER_INPUT_ANTENNA) {
    TraceErr("Couldn't put tuner input type!  hr=0x%x", unsigned(GRAPH_E_FAIL));
    return GRAPH_E_FAIL;
  }
  m_nCountryCode = *countryCode;
  m_nTunerInput = inputType;
  const AnalogChannelRange range =
      AnalogChannelRangeOf(AnalogPlanOfCountry(int(m_nCountryCode)), m_nTunerInput);
  m_nChannelMin = range.lowest;
  m_nChannelMax = range.highest;
  *lowest = m_nChannelMin;
  *highest = m_nChannelMax;
  return GRAPH_S_OK;
}

// The frequency of the channel (its fine tuning when the scan found one) to the tuner.
LONG CAnalogGraph::TuneChannel(int channel) {
  // Both limits are valid channels. With the initial range of 0 to 999, the starting channel -1 is
  // refused.
  if (channel < m_nChannelMin || channel > m_nChannelMax) {
    TraceErr("CAnalogGraph:: Not valid channel!");
    return GRAPH_E_FAIL;
  }
  // Country and input type belong to the key because the same channel number can mean another
  // frequency in another plan. A stored tuning takes precedence over the plan.
  const auto fine = FineTunings().find({m_nCountryCode, m_nTunerInput, channel});
  const uint32_t kHz =
      fine != FineTunings().end()
          ? fine->second
          : AnalogChannelFrequency(AnalogPlanOfCountry(int(m_nCountryCode)), m_nTunerInput,
                                   channel);
  // 0 kHz stands for a channel without a frequency; it becomes InvalidArg and the tuner is not
  // called.
  const media::Result r = kHz ? m_pIAMTVTuner->SetFrequency(kHz) : media::Result::InvalidArg;
  if (media::Failed(r)) {
    TraceErr("Couldn't put channel!  hr=0x%x", unsigned(GraphResult(r)));
    return GraphResult(r);
  }
  // Kept only after the tuner accepted the frequency, so StoreAutoTune and the next start refer to
  // a channel that was really tuned.
  m_nChannel = channel;
  return GRAPH_S_OK;
}

LONG CAnalogGraph::PutChannel(LONG channel, LONG* signal) {
  if (!m_pIAMTVTuner) {
    TraceErr("Sorry: m_pIAMTVTuner = NULL!");
    return 1;
  }
  LONG hr = RouteXBar(XBAR_INPUT_TUNER);
  if (hr == GRAPH_S_OK) hr = TuneChannel(int(channel));
  if (hr != GRAPH_S_OK) return hr;
  // Stored only after routing and tuning both succeeded, because StartGraph goes back to this
  // input. The signal pointer may be null.
  m_nXBarInput = XBAR_INPUT_TUNER;
  if (signal) *signal = m_pIAMTVTuner->SignalPresent() ? 1 : 0;
  return GRAPH_S_OK;
}

BOOL CAnalogGraph::ChangeVideoInput(int kind) {
  // The tuner is refused here, since it also needs a channel; PutChannel is the way to it.
  if (kind != XBAR_INPUT_COMPOSITE && kind != XBAR_INPUT_SVIDEO) {
    TraceErr("Error: ChangeVideoInput");
    return FALSE;
  }
  if (RouteXBar(kind) != GRAPH_S_OK) return FALSE;
  m_nXBarInput = kind;
  return TRUE;
}

LONG CAnalogGraph::StoreAutoTune() {
  if (!m_pIAMTVTuner || m_nChannel < 0) return 1;
  const uint32_t kHz = m_pIAMTVTuner->GetFrequency();
  // A zero must not be stored: TuneChannel would prefer it to the plan's frequency and then reject
  // the channel.
  if (kHz == 0) return 1;
  FineTunings()[{m_nCountryCode, m_nTunerInput, m_nChannel}] = kHz;
  return 0;
}

BOOL CAnalogGraph::IsSignalPresent() {
  return m_pIAMTVTuner && m_pIAMTVTuner->SignalPresent();
}

// Routes the input of the kind to the capture; an input routed already stays as it is.
LONG CAnalogGraph::RouteXBar(int kind) {
  if (!m_pIAMCrossbar) return GRAPH_E_POINTER;
  // The first input of the wanted kind decides. With tuner, composite and S-Video at 0, 1 and 2,
  // XBAR_INPUT_SVIDEO routes 2. If that fails, a second input of the same kind is not tried.
  const std::vector<platform::AnalogInputInfo> inputs = m_pIAMCrossbar->Inputs();
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].kind != KindOf(kind)) continue;
    if (m_pIAMCrossbar->Routed() == int(i)) return GRAPH_S_OK;
    if (media::Succeeded(m_pIAMCrossbar->Route(i))) return GRAPH_S_OK;
    break;
  }
  TraceErr("Failed to route Video crossbar");
  return GRAPH_E_FAIL;
}

// Restores the last chosen input at each full start. For the tuner the channel is tuned again too,
// which fails if none has been tuned yet; StartGraph ignores the result and runs the graph all the
// same.
LONG CAnalogGraph::SelectXBarInput() {
  switch (m_nXBarInput) {
    case XBAR_INPUT_NONE:
    case XBAR_INPUT_COMPOSITE: return RouteXBar(XBAR_INPUT_COMPOSITE);
    case XBAR_INPUT_SVIDEO: return RouteXBar(XBAR_INPUT_SVIDEO);
    case XBAR_INPUT_TUNER: {
      LONG hr = RouteXBar(XBAR_INPUT_TUNER);
      return hr == GRAPH_S_OK ? TuneChannel(m_nChannel) : hr;
    }
    default: TraceErr("Error: Invalid XBarInput!"); return GRAPH_E_FAIL;
  }
}

// The incoming value is not read: the graph's own country is used and handed back. The three
// results are written only on success, so after FALSE the caller's variables are unchanged.
BOOL CAnalogGraph::InitTuner(int input, LONG& value, int& lowest, int& highest) {
  LONG country = m_nCountryCode;
  LONG low = 0, high = 0;
  if (InitTuner(input, &country, &low, &high) != GRAPH_S_OK) return FALSE;
  value = country;
  lowest = int(low);
  highest = int(high);
  return TRUE;
}
