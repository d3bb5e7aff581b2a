// Identification: driver version, ids, MAC, USB speed, hardware index, DVB-T fake mode.
#include "driver/BdaApiRecord_p.h"

using bdaapi_detail::IsUsbFamily;
using bdaapi_detail::Lookup;

namespace {

// Runs the request on the device that identifies the family (the PCI card, the hybrid card or a
// USB box); `none` when the record has no such device.
template <class Request>
int Identify(BDAAPI_HANDLE handle, int none, Request request) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  BOOL ok;
  // The request is a generic lambda compiled for all three device classes, so a method called
  // through it must exist in each of them, even if only one family needs it.
  if (r->family == 1 && r->Mrl2()) ok = request(*r->Mrl2());
  else if (r->family == 2 && r->Mrl3()) ok = request(*r->Mrl3());
  else if (IsUsbFamily(r->family) && r->Usb2()) ok = request(*r->Usb2());
  else return none;
  return ok ? BDAAPI_OK : BDAAPI_FAILED;
}

}  // namespace

int bdaapiGetDrvVersion(BDAAPI_HANDLE handle, uint8_t* b1, uint8_t* b2, uint8_t* b3,
                        uint8_t* b4) {
  return Identify(handle, BDAAPI_NOT_AVAILABLE,
                  [&](auto& device) { return device.GetDrvVersion(b1, b2, b3, b4); });
}

int bdaapiGetMAC(BDAAPI_HANDLE handle, uint32_t* low, uint32_t* high) {
  // With BDAAPI_FAILED as the code for no device, a caller cannot tell a missing device from a
  // failed request.
  return Identify(handle, BDAAPI_FAILED, [&](auto& device) { return device.GetMAC(low, high); });
}

int bdaapiGetDeviceIDs(BDAAPI_HANDLE handle, uint16_t* a, uint16_t* b, uint16_t* c,
                       uint16_t* d) {
  return Identify(handle, BDAAPI_NOT_AVAILABLE,
                  [&](auto& device) { return device.GetDeviceIDs(a, b, c, d); });
}

int bdaapiGetUSBSpeed(BDAAPI_HANDLE handle, int32_t* speed) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  if (!IsUsbFamily(r->family)) return BDAAPI_WRONG_FAMILY;
  if (!r->Usb2()) return BDAAPI_NOT_AVAILABLE;
  return r->Usb2()->GetUSBSpeed(speed) ? BDAAPI_OK : BDAAPI_FAILED;
}

int bdaapiGetHwIdx(BDAAPI_HANDLE handle, uint32_t* index) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  // Works through the base class, so family 6, which Identify has no branch for, is answered too.
  // A failed request has its own code here, BDAAPI_REQUEST_FAILED.
  if (r->family < 1 || r->family > 6 || !r->device) return BDAAPI_WRONG_FAMILY;
  return r->device->GetHwIdx(index) ? BDAAPI_OK : BDAAPI_REQUEST_FAILED;
}

int bdaapiGetDVBTFakeMode(BDAAPI_HANDLE handle, int32_t* flag) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  if (!r->device) return BDAAPI_CI_NOT_OPEN;
  // Refused before any request is sent. The output is written only on success in the branches for
  // families 1 and 6.
  if (!flag) return BDAAPI_FAILED;
  switch (r->family) {
    case 1: {
      // Capture and tuner device must agree.
      auto* tuner = r->tuner ? static_cast<CIOCTLMrl2*>(r->tuner.get()) : r->Mrl2();
      int32_t first = 0, second = 0;
      // Without a separate tuner both requests go to the same device.
      int result = r->Mrl2()->GetDVBTFakeMode(&first);
      if (result != BDAAPI_OK) return result;
      result = tuner->GetDVBTFakeMode(&second);
      if (result != BDAAPI_OK) return result;
      // If one device reports 1 and the other 0, the call fails and *flag keeps its old value.
      if (first != second) return BDAAPI_FAILED;
      *flag = first;
      return BDAAPI_OK;
    }
    case 3:
    case 4:
      // This method returns a result code, not a BOOL, so it is passed on without conversion.
      return r->Usb2()->GetDVBTFakeMode(flag);
    // Answered with a fixed 0; no request goes to the driver.
    case 6:
      *flag = 0;
      return BDAAPI_OK;
    default:
      // Families 2 and 5 end here, even with an open device.
      return BDAAPI_WRONG_FAMILY;
  }
}
