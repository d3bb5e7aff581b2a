// A graph's recording: the file it writes, the form it writes (a transport stream with a PAT and
// PMT of our own and a ".info" side file beside it, or the multiplexer's program stream), whom it
// records for, and whether it runs. Every graph makes one and is asked through it
// (CFilterGraph::Recording). The transport-stream graphs (digital, network) hand their
// StartStopRecord to Start and Stop whole; the analog graph and the stand-ins keep their own
// sequence and mark the start and the stop here.
//
// Whom it records for is the recording command's to say before the start (Request): a job's
// recording or the user's, and the time shift's as a transport stream. The settings' state flag
// of a user's recording (STATE_USER_RECORDING) follows the recordings started with a request;
// the settings' mark of a program started for a job (m_bIsTimerRecord) is read here and ended by
// a recording's stop.
//
// Threads: GUI thread, but IsRecording and Time (any thread) and the disk check's two steps (the
// graph thread; TakeDiskFullStop also a writer's streaming thread).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/TickTimeout.h"
#include "platform/core/Types.h"

class CFilterGraph;

namespace platform::media {
class Component;
class IFileSink;
class IFileWriterConfig;
}  // namespace platform::media

// The tuned service as a recording describes it.
struct RecordedService {
  LONG tsid = 0, serviceID = 0, pmtPID = 0;
  LONG videoPID = 0, h264PID = 0, audioPID = 0, ac3PID = 0;
  BOOL h264 = FALSE;  // the picture comes through the H.264 branch, which the multiplexer lacks
};

// The writers a graph offers a recording (not owned; null where the graph has none).
struct RecordWriters {
  platform::media::IFileSink* programStream = nullptr;    // behind the multiplexer
  platform::media::IFileSink* transportStream = nullptr;  // the TS dump writer
  platform::media::Component* dumpWriter = nullptr;       // inserts the tables into the dump
  BOOL tsPath = FALSE;                                     // the dump branch was built
};

class CRecording {
 public:
  // Whom a recording is for.
  enum Origin : int { ORIGIN_NONE = 0, ORIGIN_USER = 1, ORIGIN_JOB = 2 };

  // Made by the graph, which outlives it.
  explicit CRecording(CFilterGraph& graph);
  CRecording(const CRecording&) = delete;
  CRecording& operator=(const CRecording&) = delete;

  // ----- The request (the recording command, before StartStopRecord) -----
  // Whom the next start records for, and whether it is the time shift's recording as a transport
  // stream (its player reads that form while it grows). A start takes the request over, a stop
  // ends it; ClearRequest drops one whose start did not come.
  void Request(Origin origin, BOOL timeShiftTS);
  void ClearRequest();

  // ----- State -----
  BOOL IsRecording() const { return m_bRecording.load(); }
  // The file of the running recording; empty otherwise.
  const std::string& File() const { return m_strFile; }
  // While recording the milliseconds since the start, else the length of the last recording.
  DWORD Time() const;
  // For the running recording, else for the one asked: the user's (manual or time shift), the
  // time shift's transport stream.
  BOOL IsUser() const { return Current().origin == ORIGIN_USER; }
  BOOL IsTimeShiftTS() const { return Current().timeShiftTS; }
  // The program was started for a scheduled recording and no recording has stopped since.
  BOOL IsScheduled() const;

  // ----- The form -----
  // A recording of the sound takes the MPEG audio; else the AC-3 (RecordDolby asks for it, or the
  // service has no MPEG audio).
  static BOOL RecordsMpegAudio(LONG audioPID, LONG ac3PID);
  // While a recording runs its form; else the one a start would take: a transport stream for an
  // H.264 service, or with the dump branch by RecordFormat 1 or the time shift's request.
  BOOL IsTS(const RecordWriters& writers, const RecordedService& service) const;
  // The form of a recording into the file: the one its extension names (".ts" where the dump
  // branch is; ".mpg", ".mpeg", ".mp2" unless the service is H.264), else the form a start takes.
  BOOL FormFor(const std::string& file, const RecordWriters& writers,
               const RecordedService& service) const;
  // The file name whose extension says what a recording into `file` holds: ".ts"; else ".mpg"
  // with a picture, the sound's own ".mp2" or ".ac3" without (".mpeg" stays).
  std::string FileFor(const std::string& file, const RecordWriters& writers,
                      const RecordedService& service) const;
  // The file's name with the extension of what it holds (".ts", ".mpg", ".mp2", ".ac3"); kept
  // when it says so already (".mpeg" for ".mpg" too).
  static std::string NamedFor(const std::string& file, const std::string& written);

  // ----- The whole start and stop (the transport-stream graphs' StartStopRecord) -----
  // Both stop the graph and start it again, which switches the record and render pins by the
  // new state, and report the record states (5 start, 6 stop). TRUE while a recording runs.
  // A start into the file: in the form FormFor gives, into that form's writer, with the tables
  // and the side file for a transport stream. A graph that does not run afterwards has
  // recorded nothing: the start is undone and FALSE.
  BOOL Start(const std::string& file, const RecordWriters& writers,
             const RecordedService& service);
  BOOL Stop(const RecordWriters& writers);
  // The graph stops under a running recording: its writer lets the file go, the recording ends.
  void Interrupt(const RecordWriters& writers);
  // The graph does not run under the recording just started into the sink, so nothing is
  // written: the sink lets the file go, the empty file and its side file go, the recording ends
  // and its stop is reported.
  void Abandon(platform::media::IFileSink& sink, const std::string& file);

  // ----- Start and stop for graphs with their own sequence -----
  // The recording into the file has started: running, file name, start time, the disk check on;
  // the request is taken over.
  void MarkStarted(const std::string& file, BOOL ts = FALSE);
  // It has stopped: the disk check off; the time becomes its length.
  void MarkStopped();

  // ----- Tables and side file of a transport stream -----
  // The PAT and PMT packets (188 bytes each) of the service; FALSE for a null packet pointer.
  static BOOL BuildTables(const RecordedService& service, BYTE* pat, BYTE* pmt, WORD* pmtPid,
                          WORD* programNumber);
  // Writes the ".info" side file of the recording; FALSE (traced) when it cannot be written.
  static BOOL WriteInfoFile(const std::string& file, const RecordedService& service, WORD pmtPid,
                            WORD programNumber);
  // What a recording into the file leaves on disc: the file and its side file.
  static std::vector<std::string> FilesOf(const std::string& file);

  // ----- The disk-space check (the graph's thread) -----
  // Every 9000 ms while recording: TRUE with the recording's folder.
  BOOL TakeDiskCheck(std::string& folder);
  // Any thread: TRUE once per recording, for the one stop a full disc asks.
  BOOL TakeDiskFullStop();

 private:
  struct Purpose {
    Origin origin = ORIGIN_NONE;
    BOOL timeShiftTS = FALSE;
  };
  const Purpose& Current() const { return IsRecording() ? m_running : m_request; }
  // The form a start takes when the file's name does not say.
  BOOL FormOfStart(const RecordWriters& writers, const RecordedService& service) const;
  // The writer of the form.
  static platform::media::IFileSink* WriterOf(BOOL ts, const RecordWriters& writers);
  // The dump writer's table insertion, switched off; null without one (traced where the writer
  // lacks it).
  static platform::media::IFileWriterConfig* TablesOff(const RecordWriters& writers);
  // The dump writer inserts the service's tables; the side file names its streams.
  void WriteTables(platform::media::IFileWriterConfig& tables, const std::string& file,
                   const RecordedService& service);
  // Sets the graph's state and reports it.
  void Report(int state);
  // A recording that never ran leaves neither its empty file nor its side file.
  static void DiscardEmptyRecording(const std::string& file);

  CFilterGraph& m_graph;
  Purpose m_request;  // asked for the next start
  Purpose m_running;  // of the running recording
  std::atomic<BOOL> m_bRecording{FALSE};
  std::atomic<BOOL> m_bTS{FALSE};  // the running recording's form
  // Tick at the start of the recording; after the stop its length in milliseconds.
  std::atomic<DWORD> m_dwTime{0};
  // The file and the disk check, which the graph's thread reads.
  mutable std::mutex m_Lock;
  std::string m_strFile;
  CTickTimeout m_DiskTimeout;
};
