#include "platform/media/PsiParser.h"

#include <set>

#include "platform/media/ClassIds.h"
#include "platform/media/TsPacket.h"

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
  LongSection s;
  if (!sample.data || !SectionIsValid(sample.data, sample.size) ||
      !ParseLongSection(sample.data, sample.size, &s) || !s.current)
    return;
  if (sample.pid == 0 && s.tableId == 0x00)
    OnPat(s);
  else if (s.tableId == 0x02)
    OnPmt(sample.pid, s);
}

void PsiParser::OnPat(const LongSection& pat) {
  std::lock_guard<std::mutex> guard(m_lock);
  bool newTable = pat.version != m_patVersion || pat.extension != m_tsId;
  if (newTable) m_programs.clear();
  m_patVersion = pat.version;
  m_tsId = pat.extension;
  for (size_t i = 0; i + 4 <= pat.payloadSize; i += 4) {
    const uint8_t* e = pat.payload + i;
    auto number = static_cast<uint16_t>((e[0] << 8) | e[1]);
    auto pid = static_cast<uint16_t>(((e[2] & 0x1F) << 8) | e[3]);
    if (number == 0 || pid == 0 || pid == kNullPid) continue;  // network PID, or nonsense
    bool known = false;
    for (const ProgramInfo& p : m_programs) known = known || p.programNumber == number;
    if (known || m_programs.size() >= kMaxPrograms) continue;
    ProgramInfo info;
    info.programNumber = number;
    info.pmtPid = pid;
    m_programs.push_back(info);
  }
  if (newTable) WantPids();
}

void PsiParser::OnPmt(uint16_t pid, const LongSection& pmt) {
  const uint8_t* p = pmt.payload;
  size_t left = pmt.payloadSize;
  if (left < 4) return;
  auto pcrPid = static_cast<uint16_t>(((p[0] & 0x1F) << 8) | p[1]);
  size_t infoLength = ((p[2] & 0x0F) << 8) | p[3];
  if (4 + infoLength > left) return;
  p += 4 + infoLength;
  left -= 4 + infoLength;
  std::vector<ProgramStreamInfo> streams;
  while (left >= 5) {
    size_t esInfo = ((p[3] & 0x0F) << 8) | p[4];
    if (5 + esInfo > left) return;  // an entry running past the section: the PMT is corrupt
    streams.push_back(ProgramStreamInfo{p[0], static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2])});
    p += 5 + esInfo;
    left -= 5 + esInfo;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  for (ProgramInfo& info : m_programs) {
    if (info.programNumber != pmt.extension || info.pmtPid != pid) continue;
    info.hasPmt = true;
    info.pcrPid = pcrPid;
    info.streams = std::move(streams);
    return;
  }
}

}  // namespace platform::media
