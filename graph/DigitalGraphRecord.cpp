// The digital graph's recording slots: what the graph offers its recording (the writers and the
// tuned service) and the operations that hand over to it (graph/Recording.h).
#include <string>

#include "graph/DigitalGraph.h"

RecordWriters CDigitalGraph::Writers() const {
  return {m_pFileSink, m_pTSFileSink, m_pDumpWriter, m_bTSPath.load()};
}

RecordedService CDigitalGraph::Service() const {
  return {m_lTSID.load(),     m_nServiceID.load(), m_lPMTPID.load(),  m_lVideoPID.load(),
          m_lH264PID.load(),  m_lAudioPID.load(),  m_lAC3PID.load(),  m_bH264Service.load()};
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
