// Descrambling of one service: its PMT read through the section filters and handed to the
// stack, and the periodic re-check that hands over a changed PMT.
#include <algorithm>
#include <cstring>

#include "driver/BdaApi.h"
#include "driver/DVBComnIF.h"
#include "driver/IOCTLMrl2.h"
#include "driver/IOCTLUsb2.h"
#include "driver/PatPmt.h"
#include "platform/ts/Section.h"

namespace {

// Joins bytes 3 and 4 high byte first, so 0x12 0x34 gives 0x1234. Anything shorter than 5 bytes
// gives 0, which both callers treat as a mismatch because they have already returned for service
// 0.
uint16_t ProgramNumberOf(const BYTE* section, uint16_t length) {
  return length >= 5 ? static_cast<uint16_t>(section[3] << 8 | section[4]) : 0;
}

// The end of the section as its length field gives it, within the bytes read.
size_t SectionEnd(const BYTE* section, uint16_t length) {
  // Without three bytes the length field itself is incomplete, so the bytes read are the only
  // bound there is.
  if (length < 3) return length;
  // The smaller value wins: a field that claims 200 bytes when 120 were read gives 120, which
  // keeps the compare in PmtChanged inside the data.
  return std::min<size_t>(platform::ts::SectionTotalLength(section, length), length);
}

}  // namespace

void CDVBComnIF::SetPmtCheckInterval(DWORD ms) {
  std::lock_guard<std::mutex> pmt(m_pmtLock);
  m_PMTTimer.SetTimeout(ms);
}

// Picks the device from m_bUsb and passes the address of m_bClosing, not its value, so the reader
// can see a close that begins during its waits. An empty idle function is what the start path
// passes.
BOOL CDVBComnIF::ReadServicePmt(uint16_t programNumber, BYTE* buffer, uint16_t* length,
                                const std::function<void()>& idle) {
  CIOCTLBase* device = m_bUsb ? static_cast<CIOCTLBase*>(m_pIOCTLUsb2)
                              : static_cast<CIOCTLBase*>(m_pIOCTLMrl2);
  CPatPmt::WaitHooks hooks;
  hooks.idle = idle;
  hooks.cancel = &m_bClosing;
  CPatPmt reader;
  return reader.ReadPmt(device, programNumber, buffer, length, m_bUsb, hooks);
}

// Returns 0 after a stop or a successful start, 5 when no PMT of the wanted service was read,
// otherwise the code from StartDecoding. Where both locks are needed, m_pmtLock is taken before
// m_stackLock; keep that order.
int CDVBComnIF::StartStopDescrambling(uint16_t programNumber, CIOCTLBase*) {
  std::lock_guard<std::mutex> pmt(m_pmtLock);
  m_PMTTimer.Enable(FALSE);
  m_wDecodedService = 0;
  m_nChangeCount = 0;
  if (programNumber == 0) {
    std::lock_guard<std::recursive_mutex> stack(m_stackLock);
    StopDecoding();
    m_pCIDriver->CI_ProcessPMTs(0);
    return 0;
  }
  // Set before the read, so that after a failed read CheckSetPMT still knows which service to look
  // for.
  m_wDecodedService = programNumber;
  m_byPMT.fill(0);
  m_wPMTLength = 0;
  // Read without the stack lock: the stack keeps running during the section waits.
  BOOL read = ReadServicePmt(programNumber, m_byPMT.data(), &m_wPMTLength, nullptr);
  uint16_t found = ProgramNumberOf(m_byPMT.data(), m_wPMTLength);
  if (read && found == programNumber) {
    DrvApiInfo("StartDecoding for PNR: %i", programNumber);
    int result;
    {
      std::lock_guard<std::recursive_mutex> stack(m_stackLock);
      result = StartDecoding(programNumber, m_byPMT.data(), m_wPMTLength);
    }
    m_PMTTimer.Enable(TRUE);
    return result;
  }
  // The periodic check keeps trying to hand the service over.
  m_PMTTimer.Enable(TRUE);
  DrvApiError("Start PMT upadte for PNR: %i (PMT-PNR: %i) %s", programNumber, found,
              read ? "bRes=OK" : "bRes=FAIL");
  return 5;
}

// Withdraws each recorded program and clears its entry, so a second call sends nothing. The
// callers hold m_stackLock.
void CDVBComnIF::StopDecoding() {
  for (WORD& entry : m_wDecodedPrograms) {
    if (!entry) continue;
    m_pCIDriver->CI_RequestServiceDecoding(0, entry, nullptr);
    entry = 0;
  }
}

// Returns 0 on success, 2 without a CI driver and 7 when one of the steps is refused. The old
// programs are withdrawn first, so a failure here does not bring the previous service back.
int CDVBComnIF::StartDecoding(uint16_t programNumber, const BYTE* section, WORD length) {
  if (!m_pCIDriver) return 2;
  StopDecoding();
  if (!m_pCIDriver->CI_RequestServiceDecoding(1, programNumber, nullptr)) return 7;
  // Recorded before the steps that can still fail, so the next StopDecoding withdraws the request
  // even after a return of 7.
  m_wDecodedPrograms[0] = programNumber;
  m_pCIDriver->CI_ProcessPMTs(1);
  if (!m_pCIDriver->CI_DecodePMT(section, length)) return 7;
  if (!SwitchVideoPort(1)) return 7;
  return 0;
}

// A new version of the same length would pass a look at the header alone: the version byte and
// the CRC tell it.
BOOL CDVBComnIF::PmtChanged(const BYTE* read, uint16_t readLength) const {
  // Byte 5 is the version byte, so six bytes are the least that can be compared. With nothing
  // usable stored, as after a failed start, every read counts as a change.
  if (m_wPMTLength < 6 || readLength < 6) return TRUE;
  if (std::memcmp(read, m_byPMT.data(), 6) != 0) return TRUE;
  size_t readEnd = SectionEnd(read, readLength);
  size_t storedEnd = SectionEnd(m_byPMT.data(), m_wPMTLength);
  if (readEnd != storedEnd) return TRUE;
  // Six header bytes and four CRC bytes make 10; below that the equal header decides, and the
  // subtraction of 4 cannot go below zero.
  if (readEnd < 10) return FALSE;
  return std::memcmp(read + readEnd - 4, m_byPMT.data() + storedEnd - 4, 4) != 0;
}

// Reads the PMT again and hands it over once the change count reaches 2. The stack lock is taken
// only for the handover; during the section waits PumpStack serves as the idle function.
void CDVBComnIF::CheckSetPMT() {
  const uint16_t service = m_wDecodedService;
  if (service == 0) {
    DrvApiError("CDVBComnIF::CheckSetPMT: Invalid SID! Do nothing.");
    return;
  }
  if (!(m_bUsb ? static_cast<void*>(m_pIOCTLUsb2) : static_cast<void*>(m_pIOCTLMrl2))) {
    DrvApiError("CDVBComnIF::CheckSetPMT: Invalid Pointer!");
    return;
  }
  m_byReadPMT.fill(0);
  uint16_t length = 0;
  // The result is not looked at: the program number and length of what arrived decide below.
  ReadServicePmt(service, m_byReadPMT.data(), &length, [this] { PumpStack(); });
  uint16_t found = ProgramNumberOf(m_byReadPMT.data(), length);
  if (found != service) {
    DrvApiError("CDVBComnIF::CheckSetPMT: Invalid SID! Set: %i, PMT: %i PLS HELP ME!", service,
                found);
    return;
  }
  // A matching nonzero number already needs 5 bytes, so this stops exactly length 5, which lacks
  // the version byte.
  if (length <= 5) {
    DrvApiError("CDVBComnIF::CheckSetPMT: Invalid PMT Buffer size.");
    return;
  }
  if (PmtChanged(m_byReadPMT.data(), length)) ++m_nChangeCount;
  // One differing read is not enough: the first raises the count to 1 and returns, the second
  // raises it to 2 and goes on. An unchanged read leaves the count as it is.
  if (m_nChangeCount < 2) return;
  DrvApiInfo("PMT was changed. SID: %i", service);
  int result;
  {
    std::lock_guard<std::recursive_mutex> stack(m_stackLock);
    result = StartDecoding(service, m_byReadPMT.data(), length);
  }
  // The count stays at 2 or more and the stored PMT stays the old one, so the next valid read
  // tries the handover again.
  if (result != 0) {
    DrvApiError("CDVBComnIF::CheckSetPMT: StartDecoding fail.");
    return;
  }
  DrvApiInfo("Setting new PMT was success.");
  m_nChangeCount = 0;
  m_byPMT = m_byReadPMT;
  m_wPMTLength = length;
}
