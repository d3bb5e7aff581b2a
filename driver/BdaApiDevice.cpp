// Counting, opening and closing the devices of a family.
#include <memory>
#include <mutex>
#include <set>

#include "driver/BdaApiRecord_p.h"
#include "driver/IOCTLOrn.h"
#include "platform/devices/Products.h"

const BDAAPI_HANDLE BDAAPI_INVALID_HANDLE = reinterpret_cast<BDAAPI_HANDLE>(intptr_t(-1));

namespace {

std::mutex g_lock;
std::set<BDAAPI_RECORD*> g_open;

std::unique_ptr<CIOCTLBase> MakeDevice(DEVICE_FAMILY family) {
  switch (family) {
    case 1: return std::make_unique<CIOCTLMrl2>(platform::kMirelCaptureName, 0);
    case 2: return std::make_unique<CIOCTLMrl3>(0);
    case 3: return std::make_unique<CIOCTLUsb2>();
    case 4: return std::make_unique<CIOCTLUsb2>(platform::kOtherUsbCaptureName, 0);
    case 5: return std::make_unique<CIOCTLUsb2>(platform::kDssCaptureName, 1);
    case 6: return std::make_unique<CIOCTLOrn>();
    default: return nullptr;
  }
}

// Older family-1 drivers (first version byte below 5) show the tuner as a device of its own,
// found by the capture device's hardware index. The DVB-C tuner is preferred, then DVB-S, then
// DVB-T; the others are closed again.
std::unique_ptr<CIOCTLBase> OpenMirelTuner(CIOCTLMrl2* capture) {
  uint8_t v1 = 0, v2 = 0, v3 = 0, v4 = 0;
  capture->GetDrvVersion(&v1, &v2, &v3, &v4);
  if (v1 >= 5) return nullptr;
  uint32_t hwIndex = 0xFFFFFFFFu;
  capture->GetHwIdx(&hwIndex);
  for (const char* name :
       {platform::kMirelTunerC, platform::kMirelTunerS, platform::kMirelTunerT}) {
    auto tuner = std::make_unique<CIOCTLMrl2>(name, 1);
    if (tuner->OpenDevice(hwIndex)) return tuner;
  }
  return nullptr;
}

}  // namespace

BDAAPI_RECORD* bdaapi_detail::Lookup(BDAAPI_HANDLE handle) {
  if (!handle || handle == BDAAPI_INVALID_HANDLE) return nullptr;
  std::lock_guard<std::mutex> guard(g_lock);
  return g_open.count(handle) ? handle : nullptr;
}

uint32_t bdaapiGetDeviceCount(DEVICE_FAMILY family) {
  if (family == 1)
    return static_cast<uint32_t>(
        CIOCTLMrl2(platform::kMirelCaptureName, 0).GetCount() +
        CIOCTLMrl2(platform::kMirel2CaptureName, 0).GetCount());
  auto device = MakeDevice(family);
  return device ? static_cast<uint32_t>(device->GetCount()) : 0;
}

BDAAPI_HANDLE bdaapiOpen(DEVICE_FAMILY family, uint32_t index) {
  auto device = MakeDevice(family);
  if (!device) return BDAAPI_INVALID_HANDLE;
  // Unsigned on purpose: with no device every index passes and the open itself fails.
  if (index > static_cast<uint32_t>(device->GetCount()) - 1u) return BDAAPI_INVALID_HANDLE;
  if (!device->OpenDevice(index)) return BDAAPI_INVALID_HANDLE;
  auto record = std::make_unique<BDAAPI_RECORD>();
  record->family = family;
  if (family == 1) record->tuner = OpenMirelTuner(static_cast<CIOCTLMrl2*>(device.get()));
  record->device = std::move(device);
  std::lock_guard<std::mutex> guard(g_lock);
  BDAAPI_RECORD* handle = record.release();
  g_open.insert(handle);
  return handle;
}

void bdaapiClose(BDAAPI_HANDLE handle) {
  BDAAPI_RECORD* r = bdaapi_detail::Lookup(handle);
  if (!r) return;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_open.erase(r);
  }
  std::unique_ptr<BDAAPI_RECORD> owned(r);
  // The services' threads use the device objects: stop them first.
  if (owned->ci) owned->ci->Close();
  owned->ci.reset();
  owned->ir.reset();
  if (owned->tuner) owned->tuner->CloseDevice();
  owned->tuner.reset();
  if (owned->device) owned->device->CloseDevice();
  owned->device.reset();
}

std::string bdaapiGetDeviceHandle(BDAAPI_HANDLE handle) {
  BDAAPI_RECORD* r = bdaapi_detail::Lookup(handle);
  if (!r || (r->family != 1 && r->family != 3) || !r->device) return std::string();
  return r->device->GetHardwareId();
}
