// What a backend of the device layer implements (private to platform/devices).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/ControlCodes.h"
#include "platform/devices/Devices.h"

namespace platform {

class VirtualReceiver;

class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;
  virtual std::vector<DeviceEntry> Enumerate(DeviceCategory category) = 0;
  virtual std::unique_ptr<Device> Open(const std::string& path, int* error) = 0;
  virtual std::shared_ptr<VirtualReceiver> FindVirtual(const std::string&) { return nullptr; }
};

// Little-endian answer words of the control requests.
inline void AppendLe32(std::vector<uint8_t>* reply, uint32_t v) {
  uint8_t b[4];
  ctl::WriteLe32(b, v);
  reply->insert(reply->end(), b, b + 4);
}
inline void AppendLe16(std::vector<uint8_t>* reply, uint16_t v) {
  uint8_t b[2];
  ctl::WriteLe16(b, v);
  reply->insert(reply->end(), b, b + 2);
}

// Hands a control request's answer to the caller's buffer. A driver never writes past it: a
// longer answer fails the request (*returned stays as it is, 0).
inline bool CopyReply(const std::vector<uint8_t>& reply, void* out, uint32_t outSize,
                      uint32_t* returned) {
  if (reply.size() > outSize || (!reply.empty() && !out)) return false;
  if (!reply.empty()) std::memcpy(out, reply.data(), reply.size());
  *returned = static_cast<uint32_t>(reply.size());
  return true;
}

std::unique_ptr<DeviceBackend> MakeVirtualBackend();
std::unique_ptr<DeviceBackend> MakeDvbBackend();

}  // namespace platform
