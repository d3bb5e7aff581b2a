/*
 * Sends the requests of one PCI card device, all with the codes of the PCI set. Operations shared
 * with other cards go to the base helpers, and section filter calls go to m_sectionFilters along
 * with the currently open handle. The DEBI accesses build their own small requests and leave their
 * outcome in m_nDebiError, which TakeDebiError reads and clears. OpenDevice has to succeed before
 * requests can reach the driver.
 */
#include "driver/IOCTLMrl2.h"

using namespace platform::ctl;

namespace {
constexpr const CodeSet& kCodes = kPci;
}

// Only the value 1 selects the tuner; any other value gives the capture device. The name is
// stored, so one too long for the name buffer finds no device.
CIOCTLMrl2::CIOCTLMrl2(const char* name, int32_t tunerFlag)
    : CIOCTLBase(tunerFlag == 1 ? platform::DeviceCategory::NetworkTuner
                                : platform::DeviceCategory::ReceiverComponent,
                 name, true),
      m_sectionFilters({kCodes.openSectionFilter, kCodes.readSection, kCodes.closeSectionFilter}),
      m_bTuner(tunerFlag == 1 ? 1 : 0) {}

BOOL CIOCTLMrl2::GetHwIdx(uint32_t* out) {
  uint8_t b[4];
  if (!out || !QueryExact(kCodes.getHwIdx, b, sizeof b)) return FALSE;
  *out = ReadLe32(b);
  return TRUE;
}

// A tuner object does not keep its path, so GetDevicePath succeeds for it with an empty string.
BOOL CIOCTLMrl2::OpenDevice(uint32_t n) { return OpenNth(n, !m_bTuner); }

BOOL CIOCTLMrl2::GetDevicePath(char* buffer, int size) { return CopyDevicePath(buffer, size); }

int CIOCTLMrl2::SetRecordState(int32_t state) {
  return SetRecordStateWith(kCodes.setRecordState, state);
}

int CIOCTLMrl2::GetDriverStatus(int32_t* c1, int32_t* c2, int32_t* c3, int32_t* c4, int32_t* c5,
                                int32_t* c6, int32_t* c7) {
  // The order matters: c1 receives the first word of the answer and c7 the seventh. Null entries
  // are skipped.
  int32_t* counters[7] = {c1, c2, c3, c4, c5, c6, c7};
  return GetDriverStatusWith(kCodes.getDriverStatus, counters);
}

BOOL CIOCTLMrl2::SetIrEvent(uint32_t event) {
  uint8_t in[4];
  WriteLe32(in, event);
  return Request(kCodes.setIrEvent, in, sizeof in, nullptr, 0, nullptr);
}

BOOL CIOCTLMrl2::GetMAC(uint32_t* low, uint32_t* high) {
  return GetMACWith(kCodes.getMac, low, high);
}

int CIOCTLMrl2::SendDiSEqCMsg(const uint8_t* message, uint8_t length, uint8_t repeat,
                              uint8_t burst, uint8_t polarisation) {
  return SendDiSEqCMsgWith(kCodes.sendDiseqc, message, length, repeat, burst, polarisation);
}

BOOL CIOCTLMrl2::GetDrvVersion(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4) {
  return GetDrvVersionWith(kCodes.getDrvVersion, b1, b2, b3, b4);
}

BOOL CIOCTLMrl2::GetDeviceIDs(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d) {
  // true selects the PCI word order, which swaps the two middle words.
  return GetDeviceIDsWith(kCodes.getDeviceIds, true, a, b, c, d);
}

int CIOCTLMrl2::GetDVBTFakeMode(int32_t* flag) {
  return GetDVBTFakeModeWith(kCodes.getDvbtFakeMode, flag);
}

int CIOCTLMrl2::OpenSectionFilter(uint32_t mode, uint16_t pid, const uint8_t* filter,
                                  const uint8_t* mask, uint8_t count, uint8_t* index) {
  // The set borrows the raw handle for this call; m_hDevice keeps ownership, and the pointer is
  // null while the device is closed.
  return m_sectionFilters.Open(m_hDevice.get(), mode, pid, filter, mask, count, index);
}

int CIOCTLMrl2::ReadSection(uint8_t index, uint8_t* buffer, uint16_t* length,
                            uint32_t timeoutMs) {
  return m_sectionFilters.Read(m_hDevice.get(), index, buffer, length, timeoutMs);
}

int CIOCTLMrl2::CloseSectionFilter(uint8_t index) {
  return m_sectionFilters.Close(m_hDevice.get(), index);
}

// A failure shows nowhere: nothing is returned, and m_nDebiError is left as it was.
void CIOCTLMrl2::DebiSetTimeout(int32_t timeout) {
  uint8_t in[4];
  WriteLe32(in, static_cast<uint32_t>(timeout));
  Request(kCodes.debiTimeout, in, sizeof in, nullptr, 0, nullptr);
}

// Returns 0 on failure, which is also a possible register value, so a caller that must tell them
// apart needs `failed`.
uint8_t CIOCTLMrl2::DebiReadByte(uint16_t address, BOOL* failed) {
  uint8_t in[2], out = 0;
  WriteLe16(in, address);
  uint32_t returned = 0;
  bool ok = Request(kCodes.debiReadByte, in, sizeof in, &out, 1, &returned) && returned == 1;
  // Each read or write overwrites the flag, so a success hides an earlier failure that was not yet
  // taken.
  m_nDebiError = ok ? 0 : 1;
  if (failed) *failed = ok ? FALSE : TRUE;
  return ok ? out : 0;
}

uint16_t CIOCTLMrl2::DebiReadWord(uint16_t address, BOOL* failed) {
  uint8_t in[2], out[2] = {};
  WriteLe16(in, address);
  uint32_t returned = 0;
  // Both bytes must arrive; a single byte counts as a failed access. The low byte comes first:
  // 0x34 0x12 reads as 0x1234.
  bool ok = Request(kCodes.debiReadWord, in, sizeof in, out, sizeof out, &returned) &&
            returned == 2;
  m_nDebiError = ok ? 0 : 1;
  if (failed) *failed = ok ? FALSE : TRUE;
  return ok ? ReadLe16(out) : 0;
}

BOOL CIOCTLMrl2::DebiWriteByte(uint16_t address, uint8_t value) {
  // Address low byte, address high byte, value: writing 0x7F to 0x0102 sends 02 01 7F.
  uint8_t in[3];
  WriteLe16(in, address);
  in[2] = value;
  bool ok = Request(kCodes.debiWriteByte, in, sizeof in, nullptr, 0, nullptr);
  m_nDebiError = ok ? 0 : 1;
  return ok ? TRUE : FALSE;
}

int CIOCTLMrl2::SetVideoPort(int32_t mode, int32_t* result) {
  if (!IsOpen()) return BDAAPI_NOT_OPEN;
  uint8_t in[4], out[4];
  WriteLe32(in, static_cast<uint32_t>(mode));
  // Preset to 1 and the returned size is not checked, so if the driver succeeds without filling
  // the buffer, the caller gets 1.
  WriteLe32(out, 1);
  uint32_t returned = 0;
  if (!Request(kCodes.setVideoPort, in, sizeof in, out, sizeof out, &returned))
    return BDAAPI_REQUEST_FAILED;
  // Written only on success; on both error returns the caller's value stays as it was.
  if (result) *result = static_cast<int32_t>(ReadLe32(out));
  return BDAAPI_OK;
}
