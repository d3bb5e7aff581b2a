/*
 * Builds table sections byte by byte and plays the section filter, so that SI tests run without a
 * stream. Payload builders feed LongSection, which adds header and CRC; the results go into
 * FakeSectionFilter::Deliver, which checks them against the stored filters and hands them to the
 * registered callback. Filters, PMT list, callback and running count share one mutex, which is
 * free while the callback runs, so the callback may change filters. The fixture sets the global
 * controller's state before each test and shuts the library down afterwards.
 */
#include "tests/si/SiTestSupport.h"

#include <algorithm>

#include "platform/ts/Crc32.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"

namespace si_test {

void FixCrc(Bytes& section) {
  // Without this check, size() - 4 would wrap around to a huge length for a shorter section.
  if (section.size() < 4) return;
  uint32_t crc = platform::ts::Crc32Mpeg(section.data(), section.size() - 4);
  // Most significant byte first: a CRC of 0x12345678 is stored as 12 34 56 78.
  for (int i = 0; i < 4; ++i) section[section.size() - 4 + i] = BYTE(crc >> (24 - 8 * i));
}

Bytes LongSection(BYTE tableId, WORD extension, BYTE version, BYTE sectionNumber,
                  BYTE lastSectionNumber, const Bytes& payload) {
  // Counts what follows the length field: five header bytes, the payload and the CRC. One PAT
  // entry of 4 bytes gives 13, for a section of 16 bytes in all.
  size_t sectionLength = 5 + payload.size() + 4;
  // The length is split into 4 high and 8 low bits. The version sits above the current/next bit,
  // which is set here: version 3 gives 0xC7.
  Bytes s = {tableId, BYTE(0xB0 | ((sectionLength >> 8) & 0x0F)), BYTE(sectionLength & 0xFF),
             BYTE(extension >> 8), BYTE(extension & 0xFF), BYTE(0xC1 | ((version & 0x1F) << 1)),
             sectionNumber, lastSectionNumber};
  s.insert(s.end(), payload.begin(), payload.end());
  // Makes room for the CRC, as FixCrc overwrites the last four bytes and would otherwise destroy
  // payload.
  s.insert(s.end(), 4, 0);
  FixCrc(s);
  return s;
}

Bytes ShortSection(BYTE tableId, const Bytes& body) {
  // 0x70 leaves the syntax indicator clear, and the length is that of the body alone.
  Bytes s = {tableId, BYTE(0x70 | ((body.size() >> 8) & 0x0F)), BYTE(body.size() & 0xFF)};
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

Bytes PatPayload(const std::vector<PatEntry>& entries) {
  Bytes p;
  for (const PatEntry& e : entries) {
    p.push_back(BYTE(e.m_wProgramNumber >> 8));
    p.push_back(BYTE(e.m_wProgramNumber & 0xFF));
    // The PID's upper five bits share a byte with three reserved bits set to 1: PID 0x101 becomes
    // E1 01.
    p.push_back(BYTE(0xE0 | (e.m_wPid >> 8)));
    p.push_back(BYTE(e.m_wPid & 0xFF));
  }
  return p;
}

Bytes Pat(WORD tsid, BYTE version, const std::vector<PatEntry>& entries) {
  return LongSection(0x00, tsid, version, 0, 0, PatPayload(entries));
}

Bytes PmtPayload(WORD pcrPid, const Bytes& programInfo, const std::vector<PmtStream>& streams) {
  Bytes p = {BYTE(0xE0 | (pcrPid >> 8)), BYTE(pcrPid & 0xFF),
             BYTE(0xF0 | (programInfo.size() >> 8)), BYTE(programInfo.size() & 0xFF)};
  p.insert(p.end(), programInfo.begin(), programInfo.end());
  for (const PmtStream& s : streams) {
    p.push_back(s.m_cType);
    p.push_back(BYTE(0xE0 | (s.m_wPid >> 8)));
    p.push_back(BYTE(s.m_wPid & 0xFF));
    p.push_back(BYTE(0xF0 | (s.m_Descriptors.size() >> 8)));
    p.push_back(BYTE(s.m_Descriptors.size() & 0xFF));
    p.insert(p.end(), s.m_Descriptors.begin(), s.m_Descriptors.end());
  }
  return p;
}

Bytes Pmt(WORD programNumber, BYTE version, const std::vector<PmtStream>& streams) {
  // The first stream carries the PCR; 0x1FFF says that the program has none.
  WORD pcr = streams.empty() ? 0x1FFF : streams.front().m_wPid;
  return LongSection(0x02, programNumber, version, 0, 0, PmtPayload(pcr, {}, streams));
}

Bytes Descriptor(BYTE tag, const Bytes& body) {
  // The length field is one byte, so the body must not exceed 255 bytes.
  Bytes d = {tag, BYTE(body.size())};
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

LONG FakeSectionFilter::SetSectionCallback(SectionCallback callback, uintptr_t context) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  m_pfnCallback = callback;
  m_Context = context;
  // Only a null callback waits. Deliver reads the pointer under the same mutex, so once it is null
  // no new call can begin and the count can only fall.
  if (!callback && m_iRunning > 0) {
    if (auto hook = m_pfnWaitingHook) {
      // The hook runs unlocked because it may let the running callback go on, and that callback
      // may need this mutex for its own filter calls.
      lock.unlock();
      hook();
      lock.lock();
    }
    m_Idle.wait(lock, [this] { return m_iRunning == 0; });
  }
  return SIFI_OK;
}

LONG FakeSectionFilter::SetPMTPIDList(const DWORD* pids, DWORD count) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_PmtList.assign(pids, pids + count);
  return SIFI_OK;
}

LONG FakeSectionFilter::AddFilter(WORD pid, const BYTE* tableId, const BYTE* mask, DWORD count) {
  if (pid > 8191 || !tableId || !mask) return SIFI_E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_Mutex);
  for (DWORD i = 0; i < count; ++i) {
    Filter f{pid, tableId[i], mask[i]};
    // Adding the same PID, table id and mask again has no effect, so Filters() lists each
    // combination once.
    if (std::find(m_Filters.begin(), m_Filters.end(), f) == m_Filters.end()) m_Filters.push_back(f);
  }
  return SIFI_OK;
}

LONG FakeSectionFilter::RemoveFilter(WORD pid) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  std::erase_if(m_Filters, [pid](const Filter& f) { return f.m_wPid == pid; });
  return SIFI_OK;
}

LONG FakeSectionFilter::ResetFilters() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Filters.clear();
  ++m_iResets;
  return SIFI_OK;
}

// The caller must hold m_Mutex. Mask bits that are 0 are ignored, so id 0x42 with mask 0xFB also
// admits 0x46; PIDs on the PMT list pass table id 0x02 without a filter.
bool FakeSectionFilter::admits(WORD pid, BYTE tableId) const {
  for (const Filter& f : m_Filters)
    if (f.m_wPid == pid && (tableId & f.m_cMask) == (f.m_cTableID & f.m_cMask)) return true;
  return tableId == 0x02 && std::find(m_PmtList.begin(), m_PmtList.end(), pid) != m_PmtList.end();
}

bool FakeSectionFilter::Deliver(WORD pid, const Bytes& section) {
  SectionCallback callback;
  uintptr_t context;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_pfnCallback || section.empty() || !admits(pid, section[0])) return false;
    // Callback and context are copied and the call is counted in one locked step, so a null
    // callback set from now on waits for this call to end.
    callback = m_pfnCallback;
    context = m_Context;
    ++m_iRunning;
  }
  callback(section.data(), static_cast<DWORD>(section.size()), context);
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (--m_iRunning == 0) m_Idle.notify_all();
  return true;
}

std::vector<FakeSectionFilter::Filter> FakeSectionFilter::Filters() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Filters;
}

std::vector<DWORD> FakeSectionFilter::PmtList() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_PmtList;
}

bool FakeSectionFilter::HasCallback() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_pfnCallback != nullptr;
}

int FakeSectionFilter::ResetCount() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_iResets;
}

void RecordingClient::onNewTable(BYTE tableId, WORD extension, BYTE version, CTableBase*) {
  m_Seen.push_back({tableId, extension, version});
}

int RecordingClient::Count(BYTE tableId) const {
  return static_cast<int>(std::count_if(m_Seen.begin(), m_Seen.end(),
                                        [tableId](const Seen& s) { return s.m_cTableID == tableId; }));
}

namespace {
void NoPause(DWORD) {}
}  // namespace

void SiFixture::SetUp() {
  CSILibController& c = glbSILibController;
  c.SetPauseFunction(&NoPause);
  // The controller is global, so settings changed by one test would otherwise carry over into the
  // next.
  c.stopScan();
  c.LoopThrough = TRUE;
  c.m_bSortServices = TRUE;
  c.m_iDumpLevel = 3;
  c.m_iPMTAtOnce = 3;
}

void SiFixture::TearDown() {
  ShutdownSILib();
  glbSILibController.stopScan();
  // Comes last, so that the shutdown above still runs with the test's pause function.
  glbSILibController.SetPauseFunction(nullptr);
}

}  // namespace si_test
