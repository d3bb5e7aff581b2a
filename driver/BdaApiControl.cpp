// DiSEqC, antenna power, recording state and driver counters.
#include "driver/BdaApiRecord_p.h"

using bdaapi_detail::IsUsbFamily;
using bdaapi_detail::Lookup;

// The device's own result is handed back unchanged. A record without the needed device gives
// BDAAPI_BAD_HANDLE here, where the other functions below give BDAAPI_NOT_AVAILABLE.
int bdaapiSetDiSEqCMsg(BDAAPI_HANDLE handle, const uint8_t* message, uint8_t length,
                       uint8_t repeat, uint8_t burst, uint8_t polarisation) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  if (r->family == 1) {
    // The tuner device of an older card carries the DiSEqC request, else the capture device.
    auto* target = r->tuner ? static_cast<CIOCTLMrl2*>(r->tuner.get()) : r->Mrl2();
    if (!target) return BDAAPI_BAD_HANDLE;
    return target->SendDiSEqCMsg(message, length, repeat, burst, polarisation);
  }
  if (r->family == 2) return BDAAPI_NOT_AVAILABLE;
  if (IsUsbFamily(r->family)) {
    if (!r->Usb2()) return BDAAPI_BAD_HANDLE;
    return r->Usb2()->SendDiSEqCMsg(message, length, repeat, burst, polarisation);
  }
  return BDAAPI_WRONG_FAMILY;
}

int bdaapiSetDVBTAntPwr(BDAAPI_HANDLE handle, int32_t on) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  // The family is tested before the device, so families 4 and 5 are refused although MakeDevice
  // builds them from the same class as family 3.
  if (r->family != 3) return BDAAPI_WRONG_FAMILY;
  if (!r->Usb2()) return BDAAPI_NOT_AVAILABLE;
  return r->Usb2()->SetDVBTAntPwr(on);
}

int bdaapiSetRecordState(BDAAPI_HANDLE handle, int32_t recording) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  // Goes to the Mrl2() device even when the record holds a separate tuner, unlike the DiSEqC
  // request.
  if (r->family == 1 && r->Mrl2()) return r->Mrl2()->SetRecordState(recording);
  if (IsUsbFamily(r->family) && r->Usb2()) return r->Usb2()->SetRecordState(recording);
  // Reached for a missing device as well as for an unsupported family; testing the family again
  // tells the two apart.
  return r->family == 1 || IsUsbFamily(r->family) ? BDAAPI_NOT_AVAILABLE : BDAAPI_WRONG_FAMILY;
}

int bdaapiGetDriverStatus(BDAAPI_HANDLE handle, int32_t* c1, int32_t* c2, int32_t* c3,
                          int32_t* c4, int32_t* c5, int32_t* c6, int32_t* c7) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  if (r->family == 1 && r->Mrl2()) return r->Mrl2()->GetDriverStatus(c1, c2, c3, c4, c5, c6, c7);
  // Families 3 and 4 are named one by one: family 5 gets BDAAPI_WRONG_FAMILY.
  if ((r->family == 3 || r->family == 4) && r->Usb2())
    return r->Usb2()->GetDriverStatus(c1, c2, c3, c4, c5, c6, c7);
  return r->family == 1 || r->family == 3 || r->family == 4 ? BDAAPI_NOT_AVAILABLE
                                                            : BDAAPI_WRONG_FAMILY;
}
