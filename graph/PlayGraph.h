// The play graph: plays a file (recordings of the program, other MPEG files, any format
// GStreamer plays, audio files and pictures) with pause, seeking at four speeds in both
// directions, a position display and the end-of-file message. It is also the player half of
// time shift: with a partner slot it plays the partner's growing recording, reading it as it
// is written, and measures its position in bytes against the partner's record time.
//
// How a file is played:
// - a time-shift player (".ts", ".mpg", ".mpeg"): a file reader that follows the growing file
//   ("Zorb TS Reader" for ".ts", else "Zorb FileReader") pushes into the render-file
//   component, which takes the transport or program stream;
// - any other ".ts": the TS reader feeds the demultiplexer, whose video and audio pins go to
//   decoders and renderers; ChangePIDs chooses the programme (the first one of the file until
//   then); positions are byte positions against the length the file's PCRs give;
// - every other file: the render-file component plays the file itself, seeking in time.
//
// Threads: the graph belongs to the GUI thread. The graph's thread is the info thread: it
// runs from the start until the stop, the end of the file or the tear-down; it reads the
// position, performs the seek steps and posts to the GUI thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "graph/FilterGraph.h"
#include "seams/ProgramInfo.h"

namespace platform::media {
class IFilePlayback;
class IFileRead;
}  // namespace platform::media

// Pure helpers of the play graph's position arithmetic.
namespace playgraph {

// Seek directions of SeekGraph.
enum : int { SEEK_NONE = 0, SEEK_FORWARD = 1, SEEK_BACK = 2 };

// The step in seconds of one seek at speed 1..4 (0 for other speeds).
int SeekStepSeconds(int speed);
// The relative step: trunc((position + step) / step) x step, so that steps land on whole
// multiples of the step. The step must not be 0.
double StepTarget(double position, double step);
// "%H:%M:%S" of whole seconds (hours not wrapped at 24).
std::string FormatPlayTime(double seconds);
// Percentage of the duration, rounded; 0 when the duration is 0.
int PlayPercent(double position, double duration);
// What a file of the extension (with its dot, any case) holds.
struct FileKind {
  bool video;
  bool audio;
};
FileKind FileKindOf(const std::string& extension);

// A programme of a transport-stream file: its PIDs (0 for none) and the file's length in
// seconds from the first to the last PCR (0 when unknown).
struct TsProgram {
  int serviceID = 0, pmtPID = 0, videoPID = 0, h264PID = 0, audioPID = 0, ac3PID = 0;
  double duration = 0;
};
// The first programme of the PAT at the head of the file, with the first MPEG-2 or H.264
// video, the first MPEG audio and the first AC-3 of its PMT. False when the head holds no PAT
// and PMT.
bool ScanTsFile(const std::string& path, TsProgram* out);

}  // namespace playgraph

class CPlayGraph : public CFilterGraph {
 public:
  // The info thread's stop limit.
  static constexpr DWORD kInfoStopMs = 1111;
  // Smaller files hold no playable picture; they are refused before anything is built.
  static constexpr uint64_t kMinFileSize = 1024;

  // timeShiftPartner: the slot of the recording graph whose file this graph plays, 0 for none.
  // The registry is the default one when null.
  CPlayGraph(CProgramServices& services, int timeShiftPartner,
                      const platform::media::ComponentRegistry* registry = nullptr);
  ~CPlayGraph() override;

  int Run() override;
  // Builds for the receiver record's play file (the record becomes the graph's device when it
  // has none). E_POINTER for a missing record, an empty path or a file under 1024 bytes.
  LONG BuildGraph(CParamDevice* device) override;
  LONG StartGraph() override;
  LONG PauseGraph() override;
  LONG StopGraph() override;
  BOOL GetSignalStatistics(LONG&, LONG&, BOOL&) override { return FALSE; }
  void UpdateInfo() override;
  void RefreshTreeView(BOOL deviceFilter, BOOL unused1, BOOL useFlag, BOOL unused2) override;
  LONG ChangeParameters(LONG, const DVBParam*) override { return 0; }
  LONG ChangePIDs(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID, LONG audioPID,
                  LONG ac3PID, LONG useDolby) override;
  LONG SetTeletextPID(LONG) override { return 0; }
  BOOL SwitchH264RenderPin(BOOL on) override;
  BOOL SwitchVideoRenderPin(BOOL on) override;
  BOOL SwitchVideoRecordPin(BOOL on) override;
  BOOL SwitchDolbyPin(BOOL on) override;
  BOOL SwitchAudioPin(BOOL on) override;
  // Direction SEEK_FORWARD or SEEK_BACK at speed 1..4; speed 0 (or direction 0) ends seeking.
  BOOL SeekGraph(int direction, int speed) override;
  // "position / duration", and two blanks and the seek text while seeking.
  BOOL GetGraphPosition(std::string& position) override;
  int GetTypeGraph() override { return GRAPH_PLAY; }
  BOOL SeekTo(double value, int type) override;
  BOOL SeekToPercent(double percent) override;
  LONG GetDuration() override;

  // Fills the record: duration, position, percent, end flag and state text.
  void GetPlayInfo(PROGRAM_INFO* info);
  const std::string& GetFileName() const { return m_szFile; }
  // Byte positions against the partner's record time (a time-shift player).
  BOOL IsByteFormat() const { return m_bByteFormat; }
  // A transport stream played through the demultiplexer.
  BOOL IsDemuxFile() const { return m_bDemuxFile; }
  // The PIDs the demultiplexer of such a file shows.
  LONG GetPMTPID() const { return m_lPMTPID; }
  LONG GetVideoPID() const { return m_lVideoPID; }
  LONG GetH264PID() const { return m_lH264PID; }
  LONG GetAudioPID() const { return m_lAudioPID; }
  BOOL IsAudioOnly() const { return m_bAudioOnly; }
  int GetSeekDirection() const { return m_nSeekDirection; }
  int GetSeekSpeed() const { return m_nSeekSpeed; }

 protected:
  // Position and duration in seconds; FALSE (traced) when they cannot be had. A time-shift
  // player also gives the file's size in bytes.
  BOOL GetTimes(double& position, double& duration, uint64_t* size = nullptr);
  platform::media::IFilePlayback* Playback() const;

  Component* m_pRenderFile = nullptr;  // the render-file component
  Component* m_pSource = nullptr;      // the following reader of a time-shift player
  platform::media::IFileRead* m_pFileRead = nullptr;
  // The demultiplexer's chain of a ".ts" file.
  Component* m_pDemux = nullptr;
  Component* m_pVideoDecoder = nullptr;
  Component* m_pAudioDecoder = nullptr;
  Component* m_pAudioRenderer = nullptr;
  BOOL m_bDemuxH264 = FALSE;  // the demultiplexer's video pin carries H.264

 private:
  LONG Fail(LONG hr);
  LONG BuildFollowingPlayer(bool transportStream);
  LONG BuildFilePlayer();
  LONG BuildDemuxPlayer();
  // The video pin of the demultiplexer, its decoder and the link to the renderer, for MPEG-2
  // or H.264. The graph must be stopped.
  LONG SetVideoChain(BOOL h264);
  // The demultiplexer's "Audio" pin, for MPEG audio or for AC-3.
  BOOL CreateDemuxAudioPin(bool ac3);
  LONG MapPids(LONG videoPID, LONG audioPID);
  LONG AddRenderFile();
  void TearDownGraph();
  void EndSeek();
  // The read position is within a second of the recording's end.
  bool AtLiveEnd();
  std::string SeekText() const;
  BOOL StartInfo();
  void StopInfo();
  // One pass of the info display: fills, shows and, at the end, posts the end message. FALSE
  // when the thread is to end.
  BOOL ShowPlayInfo();
  // The thread's end: seeking off, the last information shown.
  int EndInfo();
  void ShowInfo(const PROGRAM_INFO& info);
  void TracePosition(const PROGRAM_INFO& info);
  void SwitchPartnerPicture(BOOL on);
  DWORD PartnerRecordTime();

  std::string m_szFile;
  BOOL m_bByteFormat = FALSE;
  BOOL m_bDemuxFile = FALSE;
  std::atomic<BOOL> m_bReadEnd{FALSE};  // the reader of a demultiplexed file has pushed its last packet
  double m_dFileLength = 0;   // seconds, of a demultiplexed file
  LONG m_lPMTPID = 0, m_lVideoPID = 0, m_lH264PID = 0, m_lAudioPID = 0;
  BOOL m_bPartnerH264 = FALSE;
  BOOL m_bAudioOnly = FALSE;
  double m_dRate = 1.0;
  std::atomic<int> m_nSeekDirection{playgraph::SEEK_NONE};
  std::atomic<int> m_nSeekSpeed{0};
  std::atomic<BOOL> m_bStopInfo{TRUE};
  int m_nInfoStep = 0;       // 50 ms steps of the info thread
  std::string m_szShownPosition;  // the readout the info thread showed last
  std::mutex m_SeekLock;     // one seek at a time (GUI and info thread)
};

// The open-file dialog for a file to play, owned by the main window: video, audio, MIDI, image
// or all files; the path must exist. The first call of a run starts in "PlayDirectory", later
// ones where the last one was left; a chosen file's folder becomes "PlayDirectory". TRUE when a
// file was chosen (a path longer than 255 bytes is refused: the receiver record holds no more).
// The services give the main window. GUI thread.
BOOL ChooseMediaFile(CProgramServices& services, std::string& path);
