/*
 * Holds up to four requested programs and turns their PMT sections into ca_pmt APDUs.
 * CI_SetCiService reserves an entry; CI_DecodePMT checks and stores the section and goes on only
 * when its version is new; CI_GenerateCaPmt and Build then choose the descriptors and fill m_last,
 * which Send gives to the resource manager. Stopping a program works from the stored sections.
 * Until a first service is set, sections of any program are taken and compared with one shared
 * version. While the processing mode is 0, sections are ignored.
 */
#include "driver/ci/CaPmt.h"

#include <algorithm>
#include <cstdio>

#include "driver/ci/CIDriver.h"
#include "driver/ci/CiLength.h"
#include "driver/ci/ResMng.h"
#include "driver/ci/CiTrace.h"
#include "platform/ts/Psi.h"
#include "platform/ts/Section.h"

namespace {
namespace ts = platform::ts;

constexpr BYTE kPmtTableId = 0x02;
constexpr BYTE kCaDescriptor = 0x09;
constexpr size_t kCrc = 4;

// Where the parts of a checked PMT section lie.
struct PmtLayout {
  WORD programNumber = 0;
  BYTE version = 0;
  BYTE currentNext = 0;
  size_t programInfo = 0;  // first descriptor byte
  size_t programInfoLength = 0;
  size_t streams = 0;  // first stream entry
  size_t end = 0;      // end of the stream loop (start of the CRC)
};

ts::StreamLoop StreamsOf(const std::vector<BYTE>& section, const PmtLayout& pmt) {
  return ts::StreamLoop(section.data() + pmt.streams, pmt.end - pmt.streams);
}

// Checks the whole section: header, lengths, every descriptor loop and every stream entry.
bool ParsePmt(const std::vector<BYTE>& s, PmtLayout& out) {
  const size_t total = ts::SectionTotalLength(s.data(), s.size());
  if (total == 0 || total > s.size() || s[0] != kPmtTableId) return false;
  ts::LongSection section;
  ts::PmtProgram program;
  if (!ts::ParseLongSection(s.data(), total, &section) ||
      !ts::ReadPmtProgram(section.payload, section.payloadSize, &program) || !program.infoFits ||
      !ts::DescriptorsFit(program.info, program.infoLength))
    return false;
  out.programNumber = section.extension;
  out.version = section.version;
  out.currentNext = section.current ? 1 : 0;
  out.programInfo = static_cast<size_t>(program.info - s.data());
  out.programInfoLength = program.infoLength;
  out.streams = out.programInfo + out.programInfoLength;
  out.end = total - kCrc;
  ts::StreamLoop streams = StreamsOf(s, out);
  ts::StreamEntry e;
  while (streams.Next(&e))
    if (!e.infoFits || !ts::DescriptorsFit(e.info, e.infoLength)) return false;
  return !streams.Cut();
}

// Fills a length field of two bytes already reserved at `at`. Only 12 bits are kept, with the
// upper four zero: 300 becomes 01 2C.
void PutWord(std::vector<BYTE>& out, size_t at, size_t value) {
  out[at] = static_cast<BYTE>((value >> 8) & 0x0F);
  out[at + 1] = static_cast<BYTE>(value & 0xFF);
}
}  // namespace

// How CA descriptors are chosen and which ca_pmt_cmd_id goes with them; 0 = by match.
struct CaPmt::Selection {
  bool all = false;
  bool none = false;
  BYTE programCmd = CA_CMD_OK_DESCRAMBLING;
  BYTE streamCmd = CA_CMD_OK_DESCRAMBLING;
  bool onlyWithCa = false;
};

namespace {
CaPmt::Selection SelectionFor(DWORD control);
}

int CaPmt::CI_InitCaPmt() {
  for (Service& s : m_services) s = Service{};
  m_firstVersion = 0xFF;
  m_last.clear();
  return 1;
}

int CaPmt::InUse() const {
  return static_cast<int>(std::count_if(m_services.begin(), m_services.end(),
                                        [](const Service& s) { return s.state != 0; }));
}

int CaPmt::Find(WORD programNumber) const {
  for (int i = 0; i < kServices; ++i)
    if (m_services[i].state != 0 && m_services[i].programNumber == programNumber) return i;
  return -1;
}

int CaPmt::CI_SetCiService(int mode, WORD programNumber, const WORD* pids) {
  if (mode == 0) {
    int i = Find(programNumber);
    if (i < 0) {
      TraceErr("CI_SetCiService: FAILED to stop service decoding (PNR = 0x%X)", programNumber);
      return 0;
    }
    // Must come before the entry is cleared: it reads the stored section and counts this service
    // among those in use.
    CI_SendEmptyCaPmt(i);
    m_services[i] = Service{};
    // The services left are sent again as a fresh list. With A, B and C held and B stopped, A goes
    // out as CA_LIST_ONLY and C as CA_LIST_ADD; a service still waiting for its section (state 1)
    // is passed over.
    bool first = true;
    for (Service& s : m_services) {
      if (s.state != 2) continue;
      CI_GenerateCaPmt(first ? CA_LIST_ONLY : CA_LIST_ADD, s.pmt);
      first = false;
    }
    CI_TRACE("CI_SetCiService:successfully stopped service decoding");
    return 1;
  }
  if (Find(programNumber) >= 0) {
    TraceErr("CI_SetCiService: ERROR: service already set");
    return 0;
  }
  int free = -1;
  for (int i = 0; i < kServices && free < 0; ++i)
    if (m_services[i].state == 0) free = i;
  if (free < 0) {
    TraceErr("CI_SetCiService: ERROR: no more service entries");
    return 0;
  }
  std::vector<WORD> list;
  if (pids) {
    int n = 0;
    while (n < kMaxPids && pids[n] != 0xFFFF) ++n;
    // Reaching the bound means no 0xFFFF was among the first 32 words, so a list holds at most 31
    // PIDs. The check precedes the first write to the entry, which stays free on refusal.
    if (n == kMaxPids) {
      TraceErr("CI_SetCiService:ERROR: too many PIDs");
      return 0;
    }
    list.assign(pids, pids + n);
  }
  list.push_back(0xFFFF);
  Service& s = m_services[free];
  s = Service{};
  s.programNumber = programNumber;
  s.state = 1;
  s.pids = std::move(list);
  // From here on CI_DecodePMT drops sections of programs without an entry. Neither stopping the
  // last service nor CI_InitCaPmt sets it back.
  m_serviceMode = 1;
  return 1;
}

WORD CaPmt::CI_DecodePMT(const BYTE* data, WORD length) {
  if (!data) {
    // 0xFF cannot equal a five-bit version, so the next section of each program counts as new, and
    // goes out as CA_LIST_ONLY or CA_LIST_ADD instead of an update.
    for (Service& s : m_services) s.version = 0xFF;
    m_firstVersion = 0xFF;
    return 0;
  }
  if (m_processing == 0) return 0;
  if (length == 0) return 1;
  std::vector<BYTE> section(data, data + length);
  PmtLayout pmt;
  if (!ParsePmt(section, pmt)) {
    TraceErr("CI_DecodePMT: malformed PMT section of %d bytes refused", length);
    return 0;
  }
  if (!pmt.currentNext) return 0;
  section.resize(pmt.end + kCrc);
  BYTE listManagement = CA_LIST_ONLY;
  BYTE* held = &m_firstVersion;
  if (m_serviceMode) {
    int i = Find(pmt.programNumber);
    if (i < 0) return 0;
    if (section.size() > kMaxSection) {
      TraceErr("CI_DecodePMT: PMT length exceeds limit (%d)", static_cast<int>(section.size()));
      return 0;
    }
    Service& s = m_services[i];
    // Stored even when the version turns out unchanged, since stopping a service later builds its
    // APDUs from this copy.
    s.pmt = section;
    s.state = 2;
    // A version seen earlier makes this an update. Otherwise the service is either alone or joins
    // others, and InUse also counts services whose section has not arrived.
    listManagement = s.version != 0xFF ? CA_LIST_UPDATE : (InUse() == 1 ? CA_LIST_ONLY : CA_LIST_ADD);
    held = &s.version;
  }
  if (*held == pmt.version) return 0;
  *held = pmt.version;
  CI_GenerateCaPmt(listManagement, section);
  return 1;
}

bool CaPmt::Matches(const BYTE* descriptor) const {
  // Both bytes of the CA system id must be present before they are read. Unless the resource
  // manager's state is MODULE_INFO, nothing matches.
  if (descriptor[1] < 2 || m_owner.ResMng().ModuleState() != CResMng::MODULE_INFO) return false;
  WORD id = static_cast<WORD>((descriptor[2] << 8) | descriptor[3]);
  const std::vector<WORD>& ids = m_owner.ResMng().CaSystemIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Appends the selected CA descriptors of one loop behind a ca_pmt_cmd_id byte.
void CaPmt::PutDescriptors(std::vector<BYTE>& out, const BYTE* loop, size_t length,
                           const Selection& selection, bool program, bool& holdsCa) {
  if (selection.none) return;
  size_t cmdAt = out.size();
  bool matched = false;
  bool any = false;
  ts::DescriptorLoop walk(loop, length);
  ts::Descriptor descriptor;
  while (walk.Next(&descriptor)) {
    if (descriptor.tag != kCaDescriptor) continue;
    const BYTE* d = descriptor.body - 2;  // the whole descriptor, tag and length included
    bool match = Matches(d);
    if (!selection.all && !match) continue;
    // The command byte is added only once a descriptor is chosen, so a loop without any keeps
    // length 0. Its value waits until the whole loop is walked, as one match decides for all.
    if (!any) out.push_back(0);  // ca_pmt_cmd_id, written below
    any = true;
    matched = matched || match;
    out.insert(out.end(), d, d + 2 + d[1]);
  }
  if (!any) return;
  holdsCa = true;
  BYTE cmd = program ? selection.programCmd : selection.streamCmd;
  if (cmd == 0) cmd = matched ? CA_CMD_OK_DESCRAMBLING : CA_CMD_NOT_SELECTED;
  out[cmdAt] = cmd;
}

int CaPmt::Build(const std::vector<BYTE>& section, BYTE listManagement, BYTE version,
                 const Selection& selection, bool& holdsCa) {
  PmtLayout pmt;
  if (!ParsePmt(section, pmt)) return 0;
  holdsCa = false;
  std::vector<BYTE> body{listManagement,
                         static_cast<BYTE>(pmt.programNumber >> 8),
                         static_cast<BYTE>(pmt.programNumber & 0xFF),
                         static_cast<BYTE>((version << 1) | pmt.currentNext),
                         0,
                         0};
  PutDescriptors(body, section.data() + pmt.programInfo, pmt.programInfoLength, selection, true,
                 holdsCa);
  // The command byte counts in the length: one CA descriptor of six bytes gives a body of 13 and a
  // length of 7.
  PutWord(body, 4, body.size() - 6);
  ts::StreamLoop streams = StreamsOf(section, pmt);
  ts::StreamEntry e;
  while (streams.Next(&e)) {
    CI_TRACE("stream PID = 0x%X", e.pid);
    if (e.streamType == 3 || e.streamType == 4) CI_TRACE("audio ES found PID = %d", e.pid);
    size_t at = body.size();
    body.insert(body.end(), {e.entry[0], e.entry[1], e.entry[2], 0, 0});
    PutDescriptors(body, e.info, e.infoLength, selection, false, holdsCa);
    PutWord(body, at + 3, body.size() - at - 5);
  }
  // Six spare bytes cover the three-byte tag and a length field of up to three, so a body of 2042
  // bytes passes and 2043 is refused. m_last then keeps the previous APDU.
  if (body.size() + 6 > kBuildArea) {
    TraceErr("CI_GenerateCaPmt: CA PMT of %zu bytes too long", body.size());
    return 0;
  }
  m_last = CI_MakeApdu(0x9F8032, body.data(), body.size());
  return 1;
}

int CaPmt::CI_GenerateCaPmt(BYTE listManagement, const std::vector<BYTE>& section) {
  DWORD control = m_owner.ConfigWord(CI_CFG_CA_PMT_CONTROL);
  CI_TRACE("CI:new PMT version");
  CI_TRACE("PMT parsing mode: 0x%X", control);
  Selection selection = SelectionFor(control);
  bool holdsCa = false;
  BYTE version = static_cast<BYTE>((section[5] >> 1) & 0x1F);
  if (!Build(section, listManagement, version, selection, holdsCa)) return 0;
  if (!selection.onlyWithCa || holdsCa) Send();
  return 1;
}

int CaPmt::CI_SendEmptyCaPmt(int index) {
  Service& s = m_services[index];
  ts::LongSection held;
  if (s.state != 2 || !ts::ParseLongSection(s.pmt.data(), s.pmt.size(), &held)) return 0;
  bool only = InUse() == 1;
  CI_TRACE(only ? "CI_SendEmptyCaPmt: list only" : "CI_SendEmptyCaPmt: list add");
  Selection selection = SelectionFor(m_owner.ConfigWord(CI_CFG_CA_PMT_CONTROL));
  // The last service is withdrawn with no descriptors at all; with others in use, the chosen
  // descriptors are repeated under CA_CMD_NOT_SELECTED.
  selection.none = only;
  selection.programCmd = selection.streamCmd = CA_CMD_NOT_SELECTED;
  BYTE version = static_cast<BYTE>((held.version + 1) & 0x1F);
  bool holdsCa = false;
  if (!Build(s.pmt, only ? CA_LIST_ONLY : CA_LIST_ADD, version, selection, holdsCa)) return 0;
  Send();
  return 1;
}

void CaPmt::Send() { m_owner.ResMng().RM_SetCaPmt(0, m_last.data(), m_last.size()); }

void CaPmt::CI_DumpCaPmtReply(const BYTE* body, size_t length) {
  static const char* const kTexts[] = {"%sdescrambling possible",
                                       "%sdescrambling possible, purchase dlg",
                                       "%sdescrambling possible, technical dlg"};
  auto dump = [](const char* prefix, BYTE value) {
    // Bit 7 tells whether the value counts; 0xF1 leaves 0x71, traced as no entitlement.
    if (!(value & 0x80)) return;
    BYTE v = value & 0x7F;
    if (v >= 1 && v <= 3)
      CI_TRACE(kTexts[v - 1], prefix);
    else if (v == 0x71)
      CI_TRACE("%sno entitlement", prefix);
    else if (v == 0x73)
      CI_TRACE("%sdescrambling not possible, technical reason", prefix);
    else
      CI_TRACE("CI_DumpCaEnableInfo: unknown CaEnable value 0x%X", v);
  };
  if (length < 4) return;
  CI_TRACE("CA PMT reply for service 0x%02X%02X", body[0], body[1]);
  dump("", body[3]);
  // Three bytes per stream, PID and value: a body of 10 has streams at 4 and 7, and a partial
  // entry at the end is ignored.
  for (size_t p = 4; p + 3 <= length; p += 3) {
    char prefix[32];
    snprintf(prefix, sizeof prefix, "PID 0x04%X: ", ts::ReadPid(body + p));
    dump(prefix, body[p + 2]);
  }
}

namespace {
// Values not listed take the defaults: only matching descriptors, and an APDU sent even without
// one. Control 8 sets both commands to 0, so PutDescriptors picks CA_CMD_OK_DESCRAMBLING for a
// loop with a match and CA_CMD_NOT_SELECTED for one without.
CaPmt::Selection SelectionFor(DWORD control) {
  CaPmt::Selection s;
  switch (control) {
    case 1: s.all = true; break;
    case 2:
    case 0x10: s.onlyWithCa = true; break;
    case 8: s.all = true; s.programCmd = s.streamCmd = 0; break;
    case 0x20: s.all = true; s.programCmd = CA_CMD_QUERY; break;
    default: break;
  }
  return s;
}
}  // namespace
