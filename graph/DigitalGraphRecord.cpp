// The digital graph's recording slots: what the graph offers its recording (the writers and the
// tuned service) and the operations that hand over to it (graph/Recording.h).
#include <string>

#include "graph/DigitalGraph.h"

RecordWriters CDigitalGraph::Writers() const {
  RecordWriters writers;
  writers.programStream = m_pFileSink;
  writers.transportStream = m_pTSFileSink;
  writers.dumpWriter = m_pDumpWriter;
  writers.tsPath = m_bTSPath.load();
  return writers;
}

RecordedService CDigitalGraph::Service() const {
  RecordedService service;
  service.tsid = m_lTSID;
  service.serviceID = m_nServiceID;
  service.pmtPID = m_lPMTPID;
  service.videoPID = m_lVideoPID;
  service.h264PID = m_lH264PID;
  service.audioPID = m_lAudioPID;
  service.ac3PID = m_lAC3PID;
  service.h264 = m_bH264Service.load();
  return service;
}

BOOL CDigitalGraph::StartStopRecord(const char* file) {
  if (file && *file) return m_Recording.Start(file, Writers(), Service());
  return m_Recording.Stop(Writers());
}

BOOL CDigitalGraph::IsRecordTS() { return m_Recording.IsTS(Writers(), Service()); }

std::string CDigitalGraph::RecordFileFor(const std::string& file) {
  return m_Recording.FileFor(file, Writers(), Service());
}

BOOL CDigitalGraph::SyntheticPatPmt(BYTE* pat, BYTE* pmt, WORD* pmtPid, WORD* programNumber) {
  return CRecording::BuildTables(Service(), pat, pmt, pmtPid, programNumber);
}

BOOL CDigitalGraph::TSInfoFile(const std::string& file, WORD pmtPid, WORD programNumber) {
  return CRecording::WriteInfoFile(file, Service(), pmtPid, programNumber);
}
