// The play graph's position: times, seeking, the position text, the programme information and
// the info thread that shows it, performs the seek steps and reports the end of the file.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "graph/GraphVideo.h"
#include "graph/PlayGraph.h"
#include "platform/media/IFilePlayback.h"
#include "platform/media/IFileSource.h"
#include "platform/threads/Wait.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

namespace media = platform::media;

namespace playgraph {

int SeekStepSeconds(int speed) {
  static constexpr int kSteps[] = {15, 60, 300, 900};
  return speed >= 1 && speed <= 4 ? kSteps[speed - 1] : 0;
}

double StepTarget(double position, double step) {
  return std::trunc((position + step) / step) * step;
}

std::string FormatPlayTime(double seconds) {
  const long long total = seconds > 0 ? static_cast<long long>(seconds) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                total % 60);
  return text;
}

int PlayPercent(double position, double duration) {
  if (duration <= 0) return 0;
  return static_cast<int>(std::lround(position * 100.0 / duration));
}

FileKind FileKindOf(const std::string& extension) {
  struct Entry {
    const char* ext;
    FileKind kind;
  };
  static constexpr Entry kKinds[] = {
      {".mp2", {false, true}},  {".mp3", {false, true}},  {".wav", {false, true}},
      {".wma", {false, true}},  {".bmp", {true, false}},  {".gif", {true, false}},
      {".jpg", {true, false}},  {".mpg", {true, true}},   {".mpeg", {true, true}},
      {".avi", {true, true}},   {".mov", {true, true}},   {".ts", {true, true}},
  };
  for (const Entry& e : kKinds)
    if (extension == e.ext) return e.kind;
  return {false, false};
}

}  // namespace playgraph

namespace {

// Info thread intervals, in its 50 ms steps.
constexpr int kStepMs = 50;
constexpr int kInfoSteps = 600 / kStepMs;
constexpr int kSeekSteps = 750 / kStepMs;
constexpr int kAspectSteps = 300 / kStepMs;

IMainFrame* MainWnd(CProgramServices* services) { return services ? services->GetMainWnd() : nullptr; }

std::string Localized(const char* id) { return glbLangMaster.LocalizeString(id); }

}  // namespace

DWORD CPlayGraph::PartnerRecordTime() {
  CProgramServices* services = Services();
  ITelvanaApp* app = services ? services->GetApp() : nullptr;
  GraphSlotLock slotLock(app);
  IFilterGraph* partner = services ? services->GetGraph(GetTimeShiftPip(), FALSE) : nullptr;
  return partner ? partner->GetRecordTime() : 0;
}

BOOL CPlayGraph::GetTimes(double& position, double& duration, uint64_t* fileSize) {
  position = duration = 0;
  if (!m_bByteFormat && !m_bDemuxFile) {
    media::IFilePlayback* playback = Playback();
    if (!playback) return FALSE;
    int64_t ns = 0;
    if (media::Succeeded(playback->GetDuration(&ns))) duration = double(ns) / 1e9;
    if (media::Succeeded(playback->GetPosition(&ns))) position = double(ns) / 1e9;
    // The length of a stream is an estimate; the sound may play a little past it.
    if (duration > 0) position = std::min(position, duration);
    return TRUE;
  }
  if (!m_pFileRead) {
    TraceErr("pIFileRead == NULL!");
    return FALSE;
  }
  uint64_t size = 0, at = 0;
  if (media::Failed(m_pFileRead->GetSizeAndPosition(&size, &at))) return FALSE;
  if (at > size) {
    TraceErr("False values from file (Duration / Position)");
    size = at;
  }
  // The recording's length is its record time (a file's, its PCRs' span); the read position
  // stands for the same share of it as of the bytes written.
  duration = m_bDemuxFile ? m_dFileLength : double(PartnerRecordTime()) / 1000.0;
  // The reader pushes whole packets only: a rest shorter than a packet is never read.
  m_bReadEnd = m_bDemuxFile && size > 0 && at + 188 > size;
  position = size ? duration * double(at) / double(size) : 0;
  if (fileSize) *fileSize = size;
  return TRUE;
}

BOOL CPlayGraph::SeekTo(double value, int type) {
  if (type != 0 && type != 1) {
    TraceErr("Unknown type seek!");
    return FALSE;
  }
  if (type == 1 && value == 0) {
    TraceErr("CPlayGraph::SeekTo: a relative step of 0 is refused");
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(m_SeekLock);
  double position = 0, duration = 0;
  uint64_t size = 0;
  if (!GetTimes(position, duration, &size)) return FALSE;
  double target = value;
  if (type == 1) {
    target = playgraph::StepTarget(position, value);
    TraceMsg("Info::SeekTo = %d !", int(target));
  }
  target = std::clamp(target, 0.0, std::max(duration, 0.0));
  media::Result r = media::Result::Fail;
  if (m_bByteFormat || m_bDemuxFile) {
    // Nothing to seek in before the first second is recorded.
    if (size == 0 || duration <= 0) return FALSE;
    r = m_pFileRead->SetPosition(uint64_t(target * double(size) / duration));
  } else if (media::IFilePlayback* playback = Playback()) {
    r = playback->SetPosition(int64_t(target * 1e9));
  }
  if (media::Failed(r)) {
    TraceErr("Error: IMediaSeeking::SetPositions");
    return FALSE;
  }
  return TRUE;
}

bool CPlayGraph::AtLiveEnd() {
  double position = 0, duration = 0;
  return GetTimes(position, duration) && duration > 0 && position + 1 >= duration;
}

BOOL CPlayGraph::SeekToPercent(double percent) {
  double position = 0, duration = 0;
  if (!GetTimes(position, duration)) return FALSE;
  return SeekTo(std::clamp(duration * percent / 100.0, 0.0, duration), 0);
}

LONG CPlayGraph::GetDuration() {
  double position = 0, duration = 0;
  return GetTimes(position, duration) ? LONG(duration) : 0;
}

std::string CPlayGraph::SeekText() const {
  const int direction = m_nSeekDirection, speed = m_nSeekSpeed;
  if (direction == playgraph::SEEK_NONE || speed < 1 || speed > 4) return {};
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, " (%dx)", speed);
  return Localized(direction == playgraph::SEEK_FORWARD ? "IDS_CMD_SEEKFW" : "IDS_CMD_SEEKRW") +
         suffix;
}

BOOL CPlayGraph::GetGraphPosition(std::string& text) {
  double position = 0, duration = 0;
  if (!GetTimes(position, duration)) return FALSE;
  text = playgraph::FormatPlayTime(position) + " / " + playgraph::FormatPlayTime(duration);
  const std::string seek = SeekText();
  if (!seek.empty()) text += "  " + seek;
  return TRUE;
}

void CPlayGraph::GetPlayInfo(PROGRAM_INFO* info) {
  if (!info) return;
  double position = 0, duration = 0;
  (void)GetTimes(position, duration);
  info->Name = playgraph::FormatPlayTime(duration);
  info->Text = playgraph::FormatPlayTime(position);
  info->Percent = playgraph::PlayPercent(position, duration);
  // A file without a known length (a picture) ends when the player says so.
  media::IFilePlayback* playback = Playback();
  const bool atEnd = m_bDemuxFile  ? bool(m_bReadEnd)
                     : duration > 0 ? position + 0.001 >= duration
                                    : playback && playback->HasEnded();
  info->Flag = !m_bByteFormat && atEnd ? 1 : 0;
  const std::string seek = SeekText();
  switch (GetGraphState()) {
    case GRAPH_STATE_PAUSED:
      info->TimeText = seek.empty() ? Localized("IDS_PLAYPAUSE") : seek;
      break;
    case GRAPH_STATE_RUNNING:
      info->TimeText = seek.empty() ? Localized("IDS_PLAYPLAY") : seek;
      break;
    default:
      info->TimeText = Localized("IDS_PLAYSTOP");
      break;
  }
}

// ----- Seeking and the info thread -----

BOOL CPlayGraph::SeekGraph(int direction, int speed) {
  const bool seeking = (direction == playgraph::SEEK_FORWARD ||
                        direction == playgraph::SEEK_BACK) && speed >= 1 && speed <= 4;
  m_nSeekDirection = seeking ? direction : playgraph::SEEK_NONE;
  m_nSeekSpeed = seeking ? speed : 0;
  if (!seeking || m_GraphThread.IsRunning()) return TRUE;
  return StartInfo();
}

void CPlayGraph::EndSeek() {
  m_nSeekDirection = playgraph::SEEK_NONE;
  m_nSeekSpeed = 0;
}

BOOL CPlayGraph::StartInfo() {
  if (m_GraphThread.IsRunning()) return TRUE;
  m_bStopInfo = FALSE;
  m_nInfoStep = 0;
  if (!m_GraphThread.Start()) {
    TraceErr(" CPlayGraph::StartInfo() Start INFO Thread Failed");
    m_bStopInfo = TRUE;
    return FALSE;
  }
  return TRUE;
}

void CPlayGraph::StopInfo() {
  m_bStopInfo = TRUE;
  (void)m_GraphThread.StopAndWait(kInfoStopMs);
}

void CPlayGraph::ShowInfo(const PROGRAM_INFO& info) {
  if (!IsMainGraph() || !m_pVideo) return;
  // The info view belongs to the GUI thread: it gets a copy.
  m_pVideo->OnGuiThread([services = Services(), info] {
    if (IMainFrame* frame = MainWnd(services)) frame->SetInfoProgram(&info);
  });
}

BOOL CPlayGraph::ShowPlayInfo() {
  IMainFrame* frame = MainWnd(Services());
  if (!frame || !frame->GetFrameWindow()) {
    TraceErr("CPlayGraph::Run() Thread m_pMainWnd = NULL");
    return TRUE;
  }
  PROGRAM_INFO info;
  GetPlayInfo(&info);
  ShowInfo(info);
  TracePosition(info);
  const bool back = m_nSeekDirection == playgraph::SEEK_BACK;
  if (info.Flag != 1 && !(back && info.Percent == 0)) return TRUE;
  // wParam 1: the file ended by itself and the frame may play the next one.
  const uint64_t playNext = m_nSeekDirection == playgraph::SEEK_NONE ? 1 : 0;
  const UINT message = glbSettings ? glbSettings->m_uMsgPlayFileEnd.load() : 0;
  if (message) frame->PostFrameMessage(message, playNext, GetGraphRef());
  return FALSE;
}

// Each new readout once: what the viewer reads under the picture.
void CPlayGraph::TracePosition(const PROGRAM_INFO& info) {
  std::string shown = info.Text + " / " + info.Name + " " + info.TimeText;
  if (shown == m_szShownPosition) return;
  TraceMsg("Info: CPlayGraph shows %s", shown.c_str());
  m_szShownPosition = std::move(shown);
}

int CPlayGraph::EndInfo() {
  EndSeek();
  if (IMainFrame* frame = MainWnd(Services()); frame && frame->GetFrameWindow()) {
    PROGRAM_INFO info;
    GetPlayInfo(&info);
    info.Flag = 1;  // the end marker
    ShowInfo(info);
  } else {
    TraceErr("CleanPlayInfo m_pMainWnd = NULL");
  }
  TraceMsg("xxxx: CleanUp PlayThread");
  return 0;
}

int CPlayGraph::Run() {
  if (m_bStopInfo || platform::Sleep(kStepMs) == platform::WaitResult::Interrupted ||
      m_bStopInfo)
    return EndInfo();
  ++m_nInfoStep;
  if (m_nInfoStep % kInfoSteps == 0 && !ShowPlayInfo()) return EndInfo();
  if (m_nInfoStep % kSeekSteps == 0 && m_nSeekDirection != playgraph::SEEK_NONE) {
    const int step = playgraph::SeekStepSeconds(m_nSeekSpeed);
    if (step) (void)SeekTo(m_nSeekDirection == playgraph::SEEK_BACK ? -step : step, 1);
    // A time-shift player that has run forward into the live end plays on from there: each
    // further step would only start the picture again at the growing end.
    if (m_bByteFormat && m_nSeekDirection == playgraph::SEEK_FORWARD && AtLiveEnd()) EndSeek();
  }
  if (m_nInfoStep % kAspectSteps == 0 && IsMainGraph()) {
    int values[2];
    GetPreferredAspectRatio(values, FALSE);
  }
  return 1;
}
