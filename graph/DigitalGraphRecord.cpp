// The digital graph's recording: the multiplexed form through "zorbMultiplex" into the file
// writer, or the transport-stream form from the TS demultiplexer into the dump writer with a
// PAT and PMT of our own and the ".info" side file.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "graph/DigitalGraph.h"
#include "platform/media/IFileSink.h"
#include "platform/ts/SectionWriter.h"
#include "settings/BDASettings.h"

namespace fs = std::filesystem;
namespace media = platform::media;

namespace {

constexpr uint32_t kTableRepetition = 500;  // packets between two copies of PAT and PMT

// A PID the recording's tables may use: not a reserved one and none of the service's streams.
bool PidTaken(WORD pid, const std::vector<WORD>& streams) {
  if (pid < 0x20 || pid >= 0x1FFF) return true;
  for (WORD s : streams)
    if (s == pid) return true;
  return false;
}

}  // namespace

BOOL CDigitalGraph::SyntheticPatPmt(BYTE* pat, BYTE* pmt, WORD* pmtPid, WORD* programNumber) {
  if (!pat || !pmt) return FALSE;
  const WORD video = WORD(m_lVideoPID & 0x1FFF), h264 = WORD(m_lH264PID & 0x1FFF);
  const WORD audio = WORD(m_lAudioPID & 0x1FFF), ac3 = WORD(m_lAC3PID & 0x1FFF);
  const WORD sid = WORD(m_nServiceID.load());
  std::vector<WORD> streams;
  for (WORD pid : {video, h264, audio, ac3})
    if (pid) streams.push_back(pid);
  WORD pmtPidValue = WORD(m_lPMTPID & 0x1FFF);
  if (pmtPidValue == 0) pmtPidValue = 0x1234;
  while (PidTaken(pmtPidValue, streams)) pmtPidValue = pmtPidValue >= 0x1FFE ? 0x20 : pmtPidValue + 1;
  const WORD pcr = video ? video : h264 ? h264 : 0x1FFF;
  const WORD tsid = WORD(m_lTSID.load());

  namespace ts = platform::ts;
  std::vector<ts::PmtStream> entries;
  const int recordDolby = glbSettings ? glbSettings->RecordDolby.load() : 0;
  if (video) entries.push_back({0x02, video, {}});
  if (h264) entries.push_back({0x1B, h264, {}});
  if (RecordsMpegAudio(audio, ac3)) {
    entries.push_back({0x03, audio, {}});
    TraceInfo("Audio mapping (PMT) success. (%i)", int(audio));
  } else {
    TraceInfo("Audio mapping (PMT) ignored. (%i)", int(audio));
  }
  if (ac3 && (recordDolby == 1 || audio == 0)) {
    entries.push_back({0x06, ac3, {0x6A, 0x01, 0x00}});  // with the AC-3 descriptor
    TraceInfo("Dolby mapping (PMT) success. (%i)", int(ac3));
  } else {
    TraceInfo("Dolby mapping (PMT) ignored. (%i)", int(ac3));
  }
  const bool written =
      ts::WriteSectionPacket(pat, 0x0000, 0, ts::WritePat(tsid, 1, {{sid, pmtPidValue}})) &&
      ts::WriteSectionPacket(pmt, pmtPidValue, 0, ts::WritePmt(sid, 7, pcr, {}, entries));
  if (!written) return FALSE;
  if (pmtPid) *pmtPid = pmtPidValue;
  if (programNumber) *programNumber = sid;
  return TRUE;
}

BOOL CDigitalGraph::TSInfoFile(const std::string& file, WORD pmtPid, WORD programNumber) {
  std::string path = file;
  CBDASettings::GetInfoFileName(path);
  std::vector<BYTE> bytes;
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
  const std::pair<BYTE, LONG> streams[] = {
      {2, m_lVideoPID}, {27, m_lH264PID}, {3, m_lAudioPID}, {6, m_lAC3PID}};
  for (const auto& [type, pid] : streams) {
    bytes.push_back(type);
    bytes.push_back(0);
    bytes.push_back(1);
    word(WORD(pid > 0 ? pid % 0x2000 : 0));
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  const bool written = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out && std::fclose(out) != 0) {
    TraceErr("CDigitalGraph::WriteTSInfoFile: Error write ts info file: %s", path.c_str());
    return FALSE;
  }
  if (!written) {
    TraceErr("CDigitalGraph::WriteTSInfoFile: Error write ts info file: %s", path.c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CDigitalGraph::RecordTSFor(const char* file) const {
  const std::string extension = LowerPathExtension(file);
  // A job names its file by the form it chose: the content follows the name where it can.
  if (extension == ".ts" && m_bTSPath && m_pTSFileSink) return TRUE;
  const bool programStream = extension == ".mpg" || extension == ".mpeg" || extension == ".mp2";
  if (programStream && !m_bH264Service) return FALSE;
  return IsRecordTSNow();
}

BOOL CDigitalGraph::RecordsMpegAudio(LONG audioPID, LONG ac3PID) const {
  const int recordDolby = glbSettings ? glbSettings->RecordDolby.load() : 0;
  return audioPID > 0 && (recordDolby == 0 || ac3PID <= 0);
}

std::string CDigitalGraph::RecordExtension(BOOL ts) const {
  if (ts) return ".ts";
  if (m_lVideoPID > 0) return ".mpg";
  return RecordsMpegAudio(m_lAudioPID, m_lAC3PID) ? ".mp2" : ".ac3";
}

std::string CDigitalGraph::RecordFileFor(const std::string& file) {
  const std::string written = RecordExtension(RecordTSFor(file.c_str()));
  const std::string given = LowerPathExtension(file);
  if (given == written || (written == ".mpg" && given == ".mpeg")) return file;
  std::string extension;
  GetPathExtension(file.c_str(), extension);
  return file.substr(0, file.size() - extension.size()) + written;
}

BOOL CDigitalGraph::HasRecordableStream() const {
  return m_lVideoPID > 0 || m_lH264PID > 0 || m_lAudioPID > 0 || m_lAC3PID > 0;
}

media::IFileSink* CDigitalGraph::RunningRecordSink() const {
  return m_bRecordTS && m_pTSFileSink ? m_pTSFileSink : m_pFileSink;
}

BOOL CDigitalGraph::StartStopRecord(const char* file) {
  const bool start = file && *file;
  // A stop closes the writer the recording was started on, whatever the settings say now.
  const BOOL ts = start ? RecordTSFor(file) : m_bRecordTS.load();
  if (start && ts && !m_pTSFileSink) {
    // An H.264 service cannot go through the multiplexer.
    TraceErr("CDigitalGraph::StartStopRecord: no transport-stream writer for this service");
    return IsRecording();
  }
  media::IFileSink* sink = ts && m_pTSFileSink ? m_pTSFileSink : m_pFileSink;
  media::IFileWriterConfig* config = nullptr;
  if (m_pDumpWriter) {
    config = m_pDumpWriter->Query<media::IFileWriterConfig>();
    if (!config)
      TraceErr("Failed to find FileWrite interface");
    else
      (void)config->SetTablePackets(nullptr, nullptr, 0);
  }
  if (sink != m_pTSFileSink) config = nullptr;
  if (!sink) {
    TraceErr("Failed m_pIRecordWrtCfg");
    return FALSE;
  }
  (void)StopGraph();
  if (start) {
    if (!HasRecordableStream()) {
      TraceErr("CDigitalGraph::StartStopRecord: the service has nothing to record");
    } else if (media::Failed(sink->SetFileName(file))) {
      TraceErr("Failed to set record file name");
    } else {
      MarkRecordStarted(file);
      m_bRecordTS = ts;
      m_bRecordTimeShift = glbSettings && glbSettings->m_bTimeShiftRecord == 1;
      if (config) {
        BYTE pat[188], pmt[188];
        WORD pmtPid = 0, programNumber = 0;
        (void)SyntheticPatPmt(pat, pmt, &pmtPid, &programNumber);
        if (media::Failed(config->SetTablePackets(pat, pmt, kTableRepetition)))
          TraceErr("CDigitalGraph::StartStopRecord: the tables are refused");
        (void)TSInfoFile(file, pmtPid, programNumber);
      }
    }
  } else {
    if (media::Failed(sink->SetFileName(""))) TraceErr("Failed to set record file name");
    MarkRecordStopped();
    if (glbSettings) {
      glbSettings->m_bIsTimerRecord = 0;
      // Only the time shift's own recording ends the time shift.
      if (m_bRecordTimeShift) glbSettings->m_bTimeShiftRecord = 0;
    }
    m_bRecordTS = FALSE;
    m_bRecordTimeShift = FALSE;
  }
  if (!IsRecording()) {
    MarkRecordStopped();
    m_nGraphState = GRAPH_STATE_STOP_RECORD;
    ReportGraphState();
  }
  const LONG run = StartGraph();
  if (start && IsRecording() && run != GRAPH_S_OK) {
    // A graph that does not run writes nothing: no recording has started.
    TraceErr("CDigitalGraph::StartStopRecord: the graph does not run, %s is not recorded", file);
    (void)sink->SetFileName("");
    DiscardEmptyRecording(file);
    MarkRecordStopped();
    m_bRecordTS = FALSE;
    m_bRecordTimeShift = FALSE;
    m_nGraphState = GRAPH_STATE_STOP_RECORD;
    ReportGraphState();
    return FALSE;
  }
  if (IsRecording()) {
    m_nGraphState = GRAPH_STATE_START_RECORD;
    ReportGraphState();
  }
  return IsRecording();
}

void CDigitalGraph::DiscardEmptyRecording(const std::string& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error) || fs::file_size(file, error) != 0 || error) return;
  fs::remove(file, error);
  std::string info = file;
  CBDASettings::GetInfoFileName(info);
  fs::remove(info, error);
}
