// A graph's recording: its request, form, writers, tables, side file and state.
#include "graph/Recording.h"

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "graph/GraphSetting.h"
#include "platform/media/IFileSink.h"
#include "platform/threads/TickClock.h"
#include "platform/ts/SectionWriter.h"
#include "settings/BDASettings.h"

namespace fs = std::filesystem;
namespace media = platform::media;

namespace {

constexpr DWORD kDiskCheckMs = 9000;
constexpr uint32_t kTableRepetition = 500;  // packets between two copies of PAT and PMT

// A PID the recording's tables may use: not a reserved one and none of the service's streams.
bool PidTaken(WORD pid, const std::vector<WORD>& streams) {
  // PIDs below 0x20 are kept for system tables and 0x1FFF marks null packets, so neither can carry
  // the PMT.
  if (pid < 0x20 || pid >= 0x1FFF) return true;
  for (WORD s : streams)
    if (s == pid) return true;
  return false;
}


}  // namespace

// The disk check has its interval from here on but stays off until MarkStarted enables it for a
// recording.
CRecording::CRecording(CFilterGraph& graph) : m_graph(graph) {
  m_DiskTimeout.SetTimeout(kDiskCheckMs);
  m_DiskTimeout.Enable(FALSE);
}

// ----- The request and the state -----

void CRecording::Request(Origin origin, BOOL timeShiftTS) { m_request = {origin, timeShiftTS}; }

void CRecording::ClearRequest() { m_request = {}; }

DWORD CRecording::Time() const {
  // m_dwTime is a start tick while recording and a length afterwards; m_bRecording tells which.
  // The unsigned difference stays right when the tick counter wraps: a start at 0xFFFFFF00 read at
  // 0x00000100 gives 0x200, 512 ms.
  if (m_bRecording) return platform::TickCount() - m_dwTime;
  return m_dwTime;
}

BOOL CRecording::IsScheduled() const { return glbSettings && glbSettings->m_bIsTimerRecord != 0; }

void CRecording::MarkStarted(const std::string& file, BOOL ts) {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_strFile = file;
    m_dwTime = platform::TickCount();
    m_DiskTimeout.Enable(TRUE);
  }
  // The exchange also empties the request, so a later start without a new Request has ORIGIN_NONE
  // and leaves the user-recording flag alone.
  m_running = std::exchange(m_request, {});
  m_bTS = ts;
  // Set after file name, start tick and form, so a thread that sees IsRecording already finds the
  // start tick in Time.
  m_bRecording = TRUE;
  // A job's recording is none of the user's, whatever else runs.
  if (glbSettings && m_running.origin != ORIGIN_NONE)
    glbSettings->SetStateFlags(STATE_USER_RECORDING, 0, m_running.origin == ORIGIN_USER);
}

void CRecording::MarkStopped() {
  // Start also calls this when nothing runs. The old value guards the time: after a start at tick
  // 5000 and a stop at 65000 the length is 60000, and a second call must not subtract it from the
  // tick again.
  const BOOL was = m_bRecording.exchange(FALSE);
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (was) m_dwTime = platform::TickCount() - m_dwTime;
    m_strFile.clear();
    m_DiskTimeout.Enable(FALSE);
  }
  if (was && glbSettings && m_running.origin == ORIGIN_USER)
    glbSettings->SetStateFlags(STATE_USER_RECORDING, 0, FALSE);
  m_running = {};
}

// ----- The form -----

BOOL CRecording::RecordsMpegAudio(LONG audioPID, LONG ac3PID) {
  // With audio PID 0x101 and AC-3 PID 0x102, RecordDolby 0 gives TRUE and 1 gives FALSE; without
  // an AC-3 PID the MPEG audio is taken whatever the setting.
  return audioPID > 0 && (Setting(&CBDASettings::RecordDolby) == 0 || ac3PID <= 0);
}

BOOL CRecording::FormOfStart(const RecordWriters& writers, const RecordedService& service) const {
  // Tested before the writers: H.264 has no other form, so the answer is TRUE even without a dump
  // writer, and Start then refuses the recording.
  if (service.h264) return TRUE;
  if (!writers.tsPath || !writers.transportStream || !glbSettings) return FALSE;
  return glbSettings->RecordFormat == 1 || m_request.timeShiftTS;
}

BOOL CRecording::IsTS(const RecordWriters& writers, const RecordedService& service) const {
  // A running recording keeps the form it was started with.
  if (IsRecording()) return m_bTS.load();
  return FormOfStart(writers, service);
}

BOOL CRecording::FormFor(const std::string& file, const RecordWriters& writers,
                         const RecordedService& service) const {
  const std::string extension = LowerPathExtension(file);
  // A job names its file by the form it chose: the content follows the name where it can.
  if (extension == ".ts" && writers.tsPath && writers.transportStream) return TRUE;
  const bool programStream = extension == ".mpg" || extension == ".mpeg" || extension == ".mp2";
  if (programStream && !service.h264) return FALSE;
  // Reached by unknown extensions, by ".ts" without the dump branch, and by a program-stream name
  // for an H.264 service, which becomes a transport stream despite its name.
  return FormOfStart(writers, service);
}

std::string CRecording::FileFor(const std::string& file, const RecordWriters& writers,
                                const RecordedService& service) const {
  std::string written = ".ts";
  // For example "news.ts" without the dump branch, for a service that has only an AC-3 PID,
  // becomes "news.ac3".
  if (!FormFor(file, writers, service))
    written = service.videoPID > 0                                       ? ".mpg"
              : RecordsMpegAudio(service.audioPID, service.ac3PID) ? ".mp2"
                                                                         : ".ac3";
  return NamedFor(file, written);
}

std::string CRecording::NamedFor(const std::string& file, const std::string& written) {
  const std::string given = LowerPathExtension(file);
  // Compared in lower case, but the name is returned as it was given, so "Show.TS" keeps its
  // spelling.
  if (given == written || (written == ".mpg" && given == ".mpeg")) return file;
  std::string extension;
  GetPathExtension(file.c_str(), extension);
  // The cut counts the extension with its dot, since `written` brings its own: "show.ts" loses
  // three characters and becomes "show.mpg".
  return file.substr(0, file.size() - extension.size()) + written;
}

// ----- Start and stop -----

media::IFileSink* CRecording::WriterOf(BOOL ts, const RecordWriters& writers) {
  // A transport stream without its writer falls back to the program-stream writer; Start turns
  // that case away before it asks here.
  return ts && writers.transportStream ? writers.transportStream : writers.programStream;
}

// Start and Stop both come through here, so tables of an earlier recording are not inserted into
// the next one. Start uses the returned interface to set the new tables.
media::IFileWriterConfig* CRecording::TablesOff(const RecordWriters& writers) {
  if (!writers.dumpWriter) return nullptr;
  media::IFileWriterConfig* tables = writers.dumpWriter->Query<media::IFileWriterConfig>();
  if (!tables) {
    TraceErr("Failed to find FileWrite interface");
    return nullptr;
  }
  (void)tables->SetTablePackets(nullptr, nullptr, 0);
  return tables;
}

void CRecording::Report(int state) {
  // The state is stored first because ReportGraphState takes no argument.
  m_graph.m_nGraphState = state;
  m_graph.ReportGraphState();
}

void CRecording::WriteTables(media::IFileWriterConfig& tables, const std::string& file,
                             const RecordedService& service) {
  BYTE pat[188], pmt[188];  // the writer keeps its own copies
  WORD pmtPid = 0, programNumber = 0;
  (void)BuildTables(service, pat, pmt, &pmtPid, &programNumber);
  if (media::Failed(tables.SetTablePackets(pat, pmt, kTableRepetition)))
    TraceErr("CDigitalGraph::StartStopRecord: the tables are refused");
  (void)WriteInfoFile(file, service, pmtPid, programNumber);
}

BOOL CRecording::Start(const std::string& file, const RecordWriters& writers,
                       const RecordedService& service) {
  // The name decides the form before anything is touched, so the early returns below leave the
  // graph running as it was.
  const BOOL ts = FormFor(file, writers, service);
  if (ts && !writers.transportStream) {
    // An H.264 service cannot go through the multiplexer.
    TraceErr("CDigitalGraph::StartStopRecord: no transport-stream writer for this service");
    return IsRecording();
  }
  media::IFileSink* sink = WriterOf(ts, writers);
  media::IFileWriterConfig* tables = TablesOff(writers);
  // The insertion is already switched off at this point; dropping the pointer keeps a
  // program-stream recording from getting tables and a side file.
  if (sink != writers.transportStream) tables = nullptr;
  if (!sink) {
    TraceErr("Failed m_pIRecordWrtCfg");
    return FALSE;
  }
  (void)m_graph.StopGraph();
  const bool hasStream =
      service.videoPID > 0 || service.h264PID > 0 || service.audioPID > 0 || service.ac3PID > 0;
  if (!hasStream) {
    TraceErr("CDigitalGraph::StartStopRecord: the service has nothing to record");
  } else if (media::Failed(sink->SetFileName(file))) {
    TraceErr("Failed to set record file name");
  } else {
    // Marked before StartGraph, because the graph switches its pins by the recording state when it
    // starts again.
    MarkStarted(file, ts);
    if (tables) WriteTables(*tables, file, service);
  }
  // No stream or a refused file name ends here. The stop is reported, and the graph is still
  // started again below.
  if (!IsRecording()) {
    MarkStopped();
    Report(GRAPH_STATE_STOP_RECORD);
  }
  const LONG run = m_graph.StartGraph();
  if (IsRecording() && run != GRAPH_S_OK) {
    // A graph that does not run writes nothing: no recording has started.
    TraceErr("CDigitalGraph::StartStopRecord: the graph does not run, %s is not recorded",
             file.c_str());
    Abandon(*sink, file);
    return FALSE;
  }
  if (IsRecording()) Report(GRAPH_STATE_START_RECORD);
  return IsRecording();
}

BOOL CRecording::Stop(const RecordWriters& writers) {
  // The writer the recording was started on, whatever the settings say now.
  media::IFileSink* sink = WriterOf(m_bTS, writers);
  (void)TablesOff(writers);
  if (!sink) {
    TraceErr("Failed m_pIRecordWrtCfg");
    return FALSE;
  }
  (void)m_graph.StopGraph();
  // An empty name makes the writer let go of the file; the graph is stopped first, so no data is
  // flowing meanwhile.
  if (media::Failed(sink->SetFileName(""))) TraceErr("Failed to set record file name");
  MarkStopped();
  m_request = {};
  m_bTS = FALSE;
  // The program's scheduled recording is over.
  if (glbSettings) glbSettings->m_bIsTimerRecord = 0;
  Report(GRAPH_STATE_STOP_RECORD);
  (void)m_graph.StartGraph();
  // This is the recording state, not a success code: FALSE is the normal result of a completed
  // stop.
  return IsRecording();
}

// Unlike Stop, this neither restarts the graph nor reports a state, and it leaves m_bIsTimerRecord
// as it is.
void CRecording::Interrupt(const RecordWriters& writers) {
  if (!IsRecording()) return;
  if (media::IFileSink* sink = WriterOf(m_bTS, writers)) (void)sink->SetFileName("");
  MarkStopped();
}

void CRecording::Abandon(media::IFileSink& sink, const std::string& file) {
  (void)sink.SetFileName("");
  // Comes after the sink has let the file go, so that its size is settled and it can be removed.
  DiscardEmptyRecording(file);
  MarkStopped();
  Report(GRAPH_STATE_STOP_RECORD);
}

void CRecording::DiscardEmptyRecording(const std::string& file) {
  std::error_code error;
  // Only a regular file of exactly 0 bytes goes on. A failed size query yields a nonzero value and
  // returns as well, so a file that holds data or cannot be examined is kept.
  if (!fs::is_regular_file(file, error) || fs::file_size(file, error) != 0 || error) return;
  for (const std::string& path : FilesOf(file)) fs::remove(path, error);
}

std::vector<std::string> CRecording::FilesOf(const std::string& file) {
  std::string info = file;
  CBDASettings::GetInfoFileName(info);
  // The side file stays last: WriteInfoFile takes its path with back().
  return {file, info};
}

// ----- Tables and side file -----

BOOL CRecording::BuildTables(const RecordedService& service, BYTE* pat, BYTE* pmt, WORD* pmtPid,
                             WORD* programNumber) {
  if (!pat || !pmt) return FALSE;
  // PIDs have 13 bits. A PID that masks to 0 counts as absent in everything below.
  const WORD video = WORD(service.videoPID & 0x1FFF), h264 = WORD(service.h264PID & 0x1FFF);
  const WORD audio = WORD(service.audioPID & 0x1FFF), ac3 = WORD(service.ac3PID & 0x1FFF);
  const WORD sid = WORD(service.serviceID);
  std::vector<WORD> streams;
  for (WORD pid : {video, h264, audio, ac3})
    if (pid) streams.push_back(pid);
  WORD pmtPidValue = WORD(service.pmtPID & 0x1FFF);
  // A service without a PMT PID gets 0x1234, and the loop below steps past PIDs in use: with video
  // on 0x1234 the PMT goes to 0x1235. After 0x1FFE the search goes on at 0x20; at most four PIDs
  // are taken, so it ends.
  if (pmtPidValue == 0) pmtPidValue = 0x1234;
  while (PidTaken(pmtPidValue, streams)) pmtPidValue = pmtPidValue >= 0x1FFE ? 0x20 : pmtPidValue + 1;
  // The PCR is expected on the picture's PID; 0x1FFF in a PMT says that the programme names no
  // PCR.
  const WORD pcr = video ? video : h264 ? h264 : 0x1FFF;
  const WORD tsid = WORD(service.tsid);

  namespace ts = platform::ts;
  std::vector<ts::PmtStream> entries;
  if (video) entries.push_back({0x02, video, {}});
  if (h264) entries.push_back({0x1B, h264, {}});
  if (RecordsMpegAudio(audio, ac3)) {
    entries.push_back({0x03, audio, {}});
    TraceInfo("Audio mapping (PMT) success. (%i)", int(audio));
  } else {
    TraceInfo("Audio mapping (PMT) ignored. (%i)", int(audio));
  }
  // Counterpart of RecordsMpegAudio: with both sounds present, RecordDolby 0 lists only the MPEG
  // audio and 1 only the AC-3.
  if (ac3 && (Setting(&CBDASettings::RecordDolby) == 1 || audio == 0)) {
    entries.push_back({0x06, ac3, {0x6A, 0x01, 0x00}});  // with the AC-3 descriptor
    TraceInfo("Dolby mapping (PMT) success. (%i)", int(ac3));
  } else {
    TraceInfo("Dolby mapping (PMT) ignored. (%i)", int(ac3));
  }
  const bool written =
      ts::WriteSectionPacket(pat, 0x0000, 0, ts::WritePat(tsid, 1, {{sid, pmtPidValue}})) &&
      ts::WriteSectionPacket(pmt, pmtPidValue, 0, ts::WritePmt(sid, 7, pcr, {}, entries));
  if (!written) return FALSE;
  // The results are set only once both packets are written, and either pointer may be null.
  if (pmtPid) *pmtPid = pmtPidValue;
  if (programNumber) *programNumber = sid;
  return TRUE;
}

BOOL CRecording::WriteInfoFile(const std::string& file, const RecordedService& service,
                               WORD pmtPid, WORD programNumber) {
  const std::string path = FilesOf(file).back();
  std::vector<BYTE> bytes;
  // Words go low byte first whatever the machine: 0x1234 is stored as 34 12.
  auto word = [&](WORD value) {
    bytes.push_back(BYTE(value));
    bytes.push_back(BYTE(value >> 8));
  };
  word(31);
  word(1000);
  word(0);
  word(pmtPid);
  word(programNumber);
  bytes.push_back(4);
  // Each stream has its entry, with PID 0 when absent, so the layout is fixed: five words, one
  // byte and four entries of five bytes make 31 bytes, the number in the first word. A change to
  // the layout must keep them equal.
  const std::pair<BYTE, LONG> streams[] = {{2, service.videoPID},
                                           {27, service.h264PID},
                                           {3, service.audioPID},
                                           {6, service.ac3PID}};
  for (const auto& [type, pid] : streams) {
    bytes.push_back(type);
    bytes.push_back(0);
    bytes.push_back(1);
    word(WORD(pid > 0 ? pid % 0x2000 : 0));
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Closed even after a failed write. The result counts, because buffered bytes may reach the disc
  // only here.
  const bool closed = !out || std::fclose(out) == 0;
  if (!written || !closed) {
    TraceErr("CDigitalGraph::WriteTSInfoFile: Error write ts info file: %s", path.c_str());
    return FALSE;
  }
  return TRUE;
}

// ----- The disk-space check -----

BOOL CRecording::TakeDiskCheck(std::string& folder) {
  // The lock keeps MarkStarted and MarkStopped from changing the file name while the folder is
  // taken from it.
  std::lock_guard<std::mutex> guard(m_Lock);
  if (!m_DiskTimeout.IsElapsed()) return FALSE;
  m_DiskTimeout.Restart();
  if (!IsRecording()) return FALSE;
  GetPathFolder(m_strFile.c_str(), folder);
  return TRUE;
}

BOOL CRecording::TakeDiskFullStop() {
  std::lock_guard<std::mutex> guard(m_Lock);
  // Once per recording: the next recording turns the check on again.
  if (!m_DiskTimeout.IsEnabled()) return FALSE;
  // Testing and switching off under one lock lets only one of several calling threads get TRUE.
  m_DiskTimeout.Enable(FALSE);
  return TRUE;
}
