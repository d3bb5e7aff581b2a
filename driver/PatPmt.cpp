/*
 * Fetches one program's PMT in two filtered section reads: the PAT on PID 0 yields the PMT PID,
 * then a filter on that PID, narrowed to the program number, yields the PMT. ReadPmt picks the
 * device class, Filters hides the choice behind three callables, and ReadOne runs one open, wait
 * and close cycle per table. The PMT PID and program number stay in the object for the getters.
 */
#include "driver/PatPmt.h"

#include <algorithm>

#include "driver/BdaApiTypes.h"
#include "driver/IOCTLMrl2.h"
#include "driver/IOCTLUsb2.h"
#include "platform/devices/ControlCodes.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "platform/ts/Psi.h"
#include "platform/ts/Section.h"

namespace {
constexpr uint32_t kFilterMode = 5;
constexpr size_t kMinPatLength = 16;
}  // namespace

// The section-filter requests of the PCI card or of the USB box.
struct CPatPmt::Filters {
  std::function<int(uint16_t, const BYTE*, const BYTE*, uint8_t*)> open;
  std::function<int(uint8_t, BYTE*, uint16_t*, uint32_t)> read;
  std::function<int(uint8_t)> close;

  template <class Device>
  static Filters Of(Device* d) {
    // The callables hold the bare device pointer, so they must not outlive the device; ReadPmt
    // keeps them for one call only. The count 6 matches the filter and mask arrays passed to
    // ReadOne.
    return {[d](uint16_t pid, const BYTE* f, const BYTE* m, uint8_t* index) {
              return d->OpenSectionFilter(kFilterMode, pid, f, m, 6, index);
            },
            [d](uint8_t index, BYTE* buffer, uint16_t* length, uint32_t ms) {
              return d->ReadSection(index, buffer, length, ms);
            },
            [d](uint8_t index) { return d->CloseSectionFilter(index); }};
  }
};

uint16_t CPatPmt::FindPmtPid(const BYTE* pat, size_t length, uint16_t programNumber) {
  namespace ts = platform::ts;
  // 16 bytes is a PAT with a single program: 8 of header, 4 for the entry, 4 of CRC.
  if (!pat || length < kMinPatLength || pat[0] != 0x00 || (pat[5] & 0x01) == 0) return 0xFFFF;
  size_t end = std::min(ts::SectionTotalLength(pat, length), length);
  // The program loop: from the long header up to the CRC.
  constexpr size_t kFrame = ts::kLongHeaderSize + ts::kCrcSize;
  // The subtraction is unsigned: a section that claims less than header plus CRC would wrap to a
  // huge length, so it gets an empty loop instead.
  ts::PatLoop programs(pat + ts::kLongHeaderSize, end >= kFrame ? end - kFrame : 0);
  for (const ts::PatEntry& e : programs)
    if (e.programNumber == programNumber) return e.pid;
  return 0xFFFF;
}

int CPatPmt::ReadOne(Filters& filters, uint16_t pid, const BYTE filter[6], const BYTE mask[6],
                     BYTE* buffer, uint16_t* length, const WaitHooks& hooks) {
  uint8_t index = 0;
  if (filters.open(pid, filter, mask, &index) != BDAAPI_OK) return -1;
  const DWORD due = platform::TickCount() + kSectionWaitMs;
  int result;
  for (;;) {
    // Waiting in 10 ms slices lets a cancel or stop request be noticed between them. Any result
    // but a time-out, failures included, ends the loop at once.
    result = filters.read(index, buffer, length, kSliceMs);
    if (result != BDAAPI_TIMEOUT) break;
    if (platform::StopRequested() || (hooks.cancel && hooks.cancel->load()) ||
        platform::TickReached(platform::TickCount(), due))
      break;
    if (hooks.idle) hooks.idle();
  }
  filters.close(index);
  return result;
}

BOOL CPatPmt::ReadPmt(CIOCTLBase* device, uint16_t programNumber, BYTE* buffer,
                      uint16_t* length, BOOL usb, const WaitHooks& hooks) {
  if (!buffer || !length) return FALSE;
  *length = 0;
  // Reset before anything can fail, so GetPmtPid never shows the PID of an earlier program.
  m_wPmtPid = 0xFFFF;
  m_wProgramNumber = programNumber;
  Filters filters;
  if (usb) {
    auto* d = dynamic_cast<CIOCTLUsb2*>(device);
    if (!d) return FALSE;
    filters = Filters::Of(d);
  } else {
    auto* d = dynamic_cast<CIOCTLMrl2*>(device);
    if (!d) return FALSE;
    filters = Filters::Of(d);
  }

  // PAT: table id 0, current_next_indicator 1.
  const BYTE patFilter[6] = {0x00, 0, 0, 0, 0, 0x01}, patMask[6] = {0xFF, 0, 0, 0, 0, 0x01};
  BYTE pat[platform::ctl::kMaxSectionSize] = {};
  uint16_t patLength = 0;
  int r = ReadOne(filters, 0, patFilter, patMask, pat, &patLength, hooks);
  if (r < 0) return FALSE;
  // A PAT that timed out or failed leaves 0xFFFF in place, so the next test covers it as well as a
  // missing program.
  if (r == BDAAPI_OK) m_wPmtPid = FindPmtPid(pat, patLength, programNumber);
  if (m_wPmtPid == 0xFFFF) return FALSE;

  // PMT: table id 2 of the program, current.
  const BYTE pmtFilter[6] = {0x02, 0, 0, BYTE(programNumber >> 8), BYTE(programNumber), 0x01};
  // Bytes 3 and 4 must match the program number in full (0x1234 is filtered as 0x12, 0x34); of
  // byte 5 only bit 0 counts, so any version passes.
  const BYTE pmtMask[6] = {0xFF, 0, 0, 0xFF, 0xFF, 0x01};
  r = ReadOne(filters, m_wPmtPid, pmtFilter, pmtMask, buffer, length, hooks);
  if (r < 0) return FALSE;
  if (r != BDAAPI_OK) *length = 0;
  return TRUE;
}
