/*
 * Finds and opens a video-input device by a fixed name and sends it a single kind of request, the
 * one for the infrared event.
 */
#include "driver/IOCTLOrn.h"

#include "platform/devices/Products.h"

using namespace platform::ctl;

CIOCTLOrn::CIOCTLOrn()
    : CIOCTLBase(platform::DeviceCategory::VideoInput, platform::kOrnithCaptureName, false) {}

// Must run here, while the handle is still open: the base destructor closes it afterwards. On a
// closed device the request simply returns FALSE.
CIOCTLOrn::~CIOCTLOrn() { SetIrEvent(0); }

BOOL CIOCTLOrn::GetHwIdx(uint32_t* out) {
  if (!out) return FALSE;
  *out = 0;
  return TRUE;
}

BOOL CIOCTLOrn::OpenDevice(uint32_t n) { return OpenNth(n, true); }

BOOL CIOCTLOrn::GetDevicePath(char* buffer, int size) { return CopyDevicePath(buffer, size); }

BOOL CIOCTLOrn::SetIrEvent(uint32_t event) {
  m_irEvent = event;
  uint8_t in[4];
  WriteLe32(in, event);
  return Request(kUsbMaker.withdrawIrEvent, in, sizeof in, nullptr, 0, nullptr);
}
