/*
 * Converts between the borrowed arrays of a DynPIDParam and vectors owned here, so a set can
 * outlive the record it came from.
 */
#include "si/PIDData.h"

namespace {

std::vector<DWORD> CopyList(const DWORD* pids, DWORD count) {
  // A null array may come with a count other than 0, which must not be used then.
  if (!pids) return {};
  return std::vector<DWORD>(pids, pids + count);
}

}  // namespace

void CPIDData::Assign(const DynPIDParam& param) {
  m_iServiceID = param.lServiceID;
  m_iPMTPID = 0;
  m_iVideoPID = param.lVideoPID;
  m_iAudioPID = param.lAudioPID;
  m_iAC3PID = param.lAC3PID;
  m_AudioPIDs = CopyList(param.pAudioPIDs, param.nAudioPIDs);
  m_AC3PIDs = CopyList(param.pAC3PIDs, param.nAC3PIDs);
}

void CPIDData::Clear() {
  m_iServiceID = m_iPMTPID = m_iVideoPID = m_iAudioPID = m_iAC3PID = 0;
  m_AudioPIDs.clear();
  m_AC3PIDs.clear();
}

// The record points into this object's vectors and copies nothing; m_iPMTPID is not passed on.
DynPIDParam CPIDData::ToParam(void* context) const {
  DynPIDParam p;
  p.pContext = context;
  p.lServiceID = m_iServiceID;
  p.lVideoPID = m_iVideoPID;
  p.lAudioPID = m_iAudioPID;
  p.lAC3PID = m_iAC3PID;
  p.pAudioPIDs = m_AudioPIDs.data();
  p.nAudioPIDs = static_cast<DWORD>(m_AudioPIDs.size());
  p.pAC3PIDs = m_AC3PIDs.data();
  p.nAC3PIDs = static_cast<DWORD>(m_AC3PIDs.size());
  return p;
}
