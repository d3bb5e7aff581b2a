/*
 * Keeps a list of a transport stream's programs, read from the PAT and the PMTs it points to.
 * Receive checks each section and hands it to OnPat, which fills the list, or to OnPmt, which
 * completes an entry already there with its PCR PID and streams. A PAT that starts a new table
 * also renews the PIDs asked of the upstream pin. The list is changed and copied out under m_lock.
 */
#include "platform/media/PsiParser.h"

#include <set>

#include "platform/media/ClassIds.h"
#include "platform/ts/Packet.h"
#include "platform/ts/Psi.h"

namespace platform::media {

PsiParser::PsiParser() : Component(clsid::ZorbPSI, names::ZorbPSI) {
  m_input = AddPin(std::make_unique<Pin>(*this, "In", PinDirection::Input,
                                         std::vector{MediaType::AnyOf(MediaMajor::Sections)}));
  std::lock_guard<std::mutex> guard(m_lock);
  WantPids();
}

std::vector<ProgramInfo> PsiParser::GetPrograms() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_programs;
}

int32_t PsiParser::GetTransportStreamId() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_tsId;
}

void PsiParser::ResetPrograms() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_programs.clear();
  m_tsId = -1;
  m_patVersion = -1;
  WantPids();
}

// PID 0 is wanted even with an empty list, since no program can be learned without the PAT. The
// set merges PMT PIDs that programs share.
void PsiParser::WantPids() {
  std::set<uint16_t> pids{0};
  for (const ProgramInfo& p : m_programs) pids.insert(p.pmtPid);
  m_upstream.Want(pids);
}

void PsiParser::Connected(Pin& pin) {
  if (&pin == m_input) m_upstream.Attach(pin.ConnectedTo()->Query<IPidMap>());
}

void PsiParser::Disconnected(Pin& pin) {
  if (&pin == m_input) m_upstream.Attach(nullptr);
}

void PsiParser::Receive(Pin&, const Sample& sample) {
  ts::LongSection s;
  if (!sample.data || !ts::SectionIsValid(sample.data, sample.size) ||
      !ts::ParseLongSection(sample.data, sample.size, &s) || !s.current)
    return;
  if (sample.pid == 0 && s.tableId == 0x00)
    OnPat(s);
  else if (s.tableId == 0x02)
    OnPmt(sample.pid, s);
}

void PsiParser::OnPat(const ts::LongSection& pat) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A repeated PAT with the same version and id keeps the list and its PMT details. After a reset
  // both fields are -1, which no section carries, so the next PAT counts as new.
  bool newTable = pat.version != m_patVersion || pat.extension != m_tsId;
  if (newTable) m_programs.clear();
  m_patVersion = pat.version;
  m_tsId = pat.extension;
  for (const ts::PatEntry& e : ts::PatLoop(pat.payload, pat.payloadSize)) {
    // The network PID, or nonsense.
    if (e.programNumber == 0 || e.pid == 0 || e.pid == ts::kNullPid) continue;
    bool known = false;
    for (const ProgramInfo& p : m_programs) known = known || p.programNumber == e.programNumber;
    if (known || m_programs.size() >= kMaxPrograms) continue;
    ProgramInfo info;
    info.programNumber = e.programNumber;
    info.pmtPid = e.pid;
    m_programs.push_back(info);
  }
  if (newTable) WantPids();
}

void PsiParser::OnPmt(uint16_t pid, const ts::LongSection& pmt) {
  ts::PmtProgram program;
  if (!ts::ReadPmtProgram(pmt.payload, pmt.payloadSize, &program) || !program.infoFits) return;
  // Collected before the lock is taken, so a corrupt PMT leaves the entry as it was.
  std::vector<ProgramStreamInfo> streams;
  ts::StreamEntry e;
  while (program.streams.Next(&e)) {
    if (!e.infoFits) return;  // an entry running past the section: the PMT is corrupt
    streams.push_back(ProgramStreamInfo{e.streamType, e.pid});
  }
  std::lock_guard<std::mutex> guard(m_lock);
  for (ProgramInfo& info : m_programs) {
    // Programs may share a PMT PID, so the number must match as well as the PID.
    if (info.programNumber != pmt.extension || info.pmtPid != pid) continue;
    info.hasPmt = true;
    info.pcrPid = program.pcrPid;
    info.streams = std::move(streams);
    return;
  }
}

}  // namespace platform::media
