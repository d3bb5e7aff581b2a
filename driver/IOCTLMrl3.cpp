/*
 * Identifies one PCI card through the base class: the selector fixes category and name at
 * construction, and after OpenDevice the queries go out with the PCI codes.
 */
#include "driver/IOCTLMrl3.h"

#include "platform/devices/Products.h"

using namespace platform::ctl;

// A selector other than 0 or 1 passes a null name, so the count is 0 and OpenDevice fails.
CIOCTLMrl3::CIOCTLMrl3(int32_t selector)
    : CIOCTLBase(selector == 1 ? platform::DeviceCategory::VideoInput
                               : platform::DeviceCategory::ReceiverComponent,
                 selector == 0 || selector == 1 ? platform::kDornexCaptureName : nullptr, false),
      m_nSelector(selector) {}

BOOL CIOCTLMrl3::GetHwIdx(uint32_t* out) {
  uint8_t b[4];
  if (!out || !QueryExact(kPci.getHwIdx, b, sizeof b)) return FALSE;
  *out = ReadLe32(b);
  return TRUE;
}

// Only selector 0 keeps the path; for selector 1 GetDevicePath succeeds with an empty string.
BOOL CIOCTLMrl3::OpenDevice(uint32_t n) { return OpenNth(n, m_nSelector == 0); }

BOOL CIOCTLMrl3::GetDevicePath(char* buffer, int size) { return CopyDevicePath(buffer, size); }

BOOL CIOCTLMrl3::GetMAC(uint32_t* low, uint32_t* high) {
  return GetMACWith(kPci.getMac, low, high);
}

BOOL CIOCTLMrl3::GetDrvVersion(uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4) {
  return GetDrvVersionWith(kPci.getDrvVersion, b1, b2, b3, b4);
}

BOOL CIOCTLMrl3::GetDeviceIDs(uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d) {
  return GetDeviceIDsWith(kPci.getDeviceIds, true, a, b, c, d);
}
