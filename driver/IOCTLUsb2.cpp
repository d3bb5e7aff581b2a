/*
 * Sends the requests of a USB box, which may use one of two code sets. The constructor makes the
 * choice once, and Codes() hands the set to the base helpers and to the requests built here.
 * Section filters, antenna power and vendor requests stay with the maker's set on both boxes, and
 * the CA link requests use codes of their own. Calls that return data check the answer before
 * decoding it, by exact size in most queries.
 */
#include "driver/IOCTLUsb2.h"

#include <cstring>
#include <vector>

#include "platform/devices/Products.h"

using namespace platform::ctl;

// The default box: the known capture name with the maker's codes.
CIOCTLUsb2::CIOCTLUsb2() : CIOCTLUsb2(platform::kUsbCaptureName, 1) {}

// Only makerCodes 1 selects the maker's set; every other value selects kUsbOther. The choice is
// fixed for the life of the object.
CIOCTLUsb2::CIOCTLUsb2(const char* name, int32_t makerCodes)
    : CIOCTLBase(platform::DeviceCategory::ReceiverComponent, name, true),
      // Section filters use the maker's codes on both boxes.
      m_sectionFilters({kUsbMaker.openSectionFilter, kUsbMaker.readSection,
                        kUsbMaker.closeSectionFilter}),
      m_bOtherVendor(makerCodes == 1 ? 0 : 1) {}

// Requests that differ between the boxes must take their code from here; naming a set directly
// ties a request to one of them.
const CodeSet& CIOCTLUsb2::Codes() const { return m_bOtherVendor ? kUsbOther : kUsbMaker; }

BOOL CIOCTLUsb2::GetHwIdx(uint32_t* out) {
  uint8_t b[4];
  if (!out || !QueryExact(Codes().getHwIdx, b, sizeof b)) return FALSE;
  *out = ReadLe32(b);
  return TRUE;
}

BOOL CIOCTLUsb2::OpenDevice(uint32_t n) { return OpenNth(n, true); }

BOOL CIOCTLUsb2::GetDevicePath(char* buffer, int size) { return CopyDevicePath(buffer, size); }

int CIOCTLUsb2::SetRecordState(int32_t state) {
  return SetRecordStateWith(Codes().setRecordState, state);
}

int CIOCTLUsb2::GetDriverStatus(int32_t* c1, int32_t* c2, int32_t* c3, int32_t* c4, int32_t* c5,
                                int32_t* c6, int32_t* c7) {
  int32_t* counters[7] = {c1, c2, c3, c4, c5, c6, c7};
  return GetDriverStatusWith(Codes().getDriverStatus, counters);
}

// Sends two words, the enable flag and the event id. When disabling, the id goes out as 0 whatever
// the caller passed, so no old id reaches the driver.
BOOL CIOCTLUsb2::SetIrEvent(BOOL enable, uint32_t event) {
  uint8_t in[8];
  WriteLe32(in, enable ? 1 : 0);
  WriteLe32(in + 4, enable ? event : 0);
  return Request(Codes().setIrEvent, in, sizeof in, nullptr, 0, nullptr);
}

BOOL CIOCTLUsb2::ReadIrCode(uint32_t* code) {
  uint8_t b[4];
  // The caller's value is written only after a full four-byte answer.
  if (!code || !QueryExact(Codes().readIrCode, b, sizeof b)) return FALSE;
  *code = ReadLe32(b);
  return TRUE;
}

BOOL CIOCTLUsb2::GetMAC(uint32_t* low, uint32_t* high) {
  return GetMACWith(Codes().getMac, low, high);
}

BOOL CIOCTLUsb2::GetUSBSpeed(int32_t* speed) {
  uint8_t b[4];
  if (!speed || !QueryExact(Codes().getUsbSpeed, b, sizeof b)) return FALSE;
  *speed = static_cast<int32_t>(ReadLe32(b));
  return TRUE;
}

int CIOCTLUsb2::SendDiSEqCMsg(const uint8_t* message, uint8_t length, uint8_t repeat,
                              uint8_t burst, uint8_t polarisation) {
  return SendDiSEqCMsgWith(Codes().sendDiseqc, message, length, repeat, burst, polarisation);
}

int CIOCTLUsb2::SetDVBTAntPwr(int32_t on) {
  // The answer starts as 0, so a request that succeeds without returning data ends as
  // BDAAPI_WRONG_FAMILY, not as OK.
  uint8_t in[4], out[4] = {};
  WriteLe32(in, static_cast<uint32_t>(on));
  uint32_t returned = 0;
  // The maker's code on both boxes.
  if (!Request(kUsbMaker.setAntennaPower, in, sizeof in, out, sizeof out, &returned))
    return BDAAPI_FAILED;
  // Three outcomes: a failed request has already returned BDAAPI_FAILED, a zero word means
  // BDAAPI_WRONG_FAMILY and any other word means OK.
  return ReadLe32(out) ? BDAAPI_OK : BDAAPI_WRONG_FAMILY;
}

BOOL CIOCTLUsb2::GetDrvVersion(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4) {
  return GetDrvVersionWith(Codes().getDrvVersion, b1, b2, b3, b4);
}

BOOL CIOCTLUsb2::GetDeviceIDs(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d) {
  // false keeps the words in the order the driver sends them.
  return GetDeviceIDsWith(Codes().getDeviceIds, false, a, b, c, d);
}

int CIOCTLUsb2::GetDVBTFakeMode(int32_t* flag) {
  return GetDVBTFakeModeWith(Codes().getDvbtFakeMode, flag);
}

int CIOCTLUsb2::OpenSectionFilter(uint32_t mode, uint16_t pid, const uint8_t* filter,
                                  const uint8_t* mask, uint8_t count, uint8_t* index) {
  return m_sectionFilters.Open(m_hDevice.get(), mode, pid, filter, mask, count, index);
}

int CIOCTLUsb2::ReadSection(uint8_t index, uint8_t* buffer, uint16_t* length,
                            uint32_t timeoutMs) {
  return m_sectionFilters.Read(m_hDevice.get(), index, buffer, length, timeoutMs);
}

int CIOCTLUsb2::CloseSectionFilter(uint8_t index) {
  return m_sectionFilters.Close(m_hDevice.get(), index);
}

// Sends the request byte followed by n data bytes and expects exactly m bytes back; with m = 0 the
// answer has to be empty. Data and answer may be null only when their counts are 0.
int CIOCTLUsb2::VendorRequest(uint8_t request, const uint8_t* data, uint8_t n, uint8_t* answer,
                              uint8_t m) {
  if ((n && !data) || (m && !answer)) return BDAAPI_REQUEST_FAILED;
  // One request byte plus at most 255 data bytes, the limit of n, fill 256 exactly, so the copy
  // needs no further check.
  uint8_t in[256];
  in[0] = request;
  if (n) std::memcpy(in + 1, data, n);
  uint32_t returned = 0;
  // With n = 3, four bytes are sent. An answer of another size is a failure, and the buffer must
  // then not be used.
  if (!Request(kUsbMaker.vendorRequest, in, n + 1u, answer, m, &returned) || returned != m)
    return BDAAPI_REQUEST_FAILED;
  return BDAAPI_OK;
}

BOOL CIOCTLUsb2::CaLinkInfo(uint32_t* flags) {
  uint8_t b[4];
  if (!flags || !QueryExact(kCaLinkInfo, b, sizeof b)) return FALSE;
  *flags = ReadLe32(b);
  return TRUE;
}

BOOL CIOCTLUsb2::CaLinkReset() { return Request(kCaLinkReset, nullptr, 0, nullptr, 0, nullptr); }

BOOL CIOCTLUsb2::CaLinkWrite(uint8_t slot, uint8_t tcid, const uint8_t* tpdu, size_t length) {
  // Empty and oversized TPDUs are refused here, before memory is allocated; the upper bound also
  // keeps the later cast to 32 bits exact.
  if (!tpdu || !length || length > kCaLinkMaxTpdu) return FALSE;
  // Slot and connection id go in front of the TPDU in one buffer, because Request takes a single
  // input block.
  std::vector<uint8_t> in(kCaLinkHeader + length);
  in[0] = slot;
  in[1] = tcid;
  std::memcpy(in.data() + kCaLinkHeader, tpdu, length);
  return Request(kCaLinkWrite, in.data(), static_cast<uint32_t>(in.size()), nullptr, 0, nullptr);
}

// TRUE with a length of 0 means the request worked but brought no data; FALSE means bad pointers
// or a failed request. Callers have to look at both.
BOOL CIOCTLUsb2::CaLinkRead(uint8_t* buffer, size_t size, size_t* length) {
  if (!buffer || !length) return FALSE;
  *length = 0;
  uint32_t returned = 0;
  if (!Request(kCaLinkRead, nullptr, 0, buffer, static_cast<uint32_t>(size), &returned))
    return FALSE;
  *length = returned;
  return TRUE;
}
