// The record behind a BDAAPI_HANDLE (private to the card driver API).
#pragma once

#include <memory>

#include "driver/BdaApi.h"
#include "driver/CardServices.h"
#include "driver/IOCTLBase.h"
#include "driver/IOCTLMrl2.h"
#include "driver/IOCTLMrl3.h"
#include "driver/IOCTLUsb2.h"

struct BDAAPI_RECORD {
  int32_t inUse = 1;
  DEVICE_FAMILY family = 0;
  std::unique_ptr<CIOCTLBase> device;
  std::unique_ptr<CIOCTLBase> tuner;     // family 1 only
  std::unique_ptr<ICardIrReceiver> ir;
  std::unique_ptr<ICIHostFront> ci;

  CIOCTLMrl2* Mrl2() const { return dynamic_cast<CIOCTLMrl2*>(device.get()); }
  CIOCTLMrl3* Mrl3() const { return dynamic_cast<CIOCTLMrl3*>(device.get()); }
  CIOCTLUsb2* Usb2() const { return dynamic_cast<CIOCTLUsb2*>(device.get()); }
};

namespace bdaapi_detail {

// The record when the handle is one bdaapiOpen gave and bdaapiClose has not closed; else
// nullptr. Stale or foreign pointers are never dereferenced.
BDAAPI_RECORD* Lookup(BDAAPI_HANDLE handle);

inline bool IsUsbFamily(DEVICE_FAMILY f) { return f >= 3 && f <= 5; }

CardIrFactory IrFactory();
CIHostFrontFactory CiFactory();

}  // namespace bdaapi_detail
