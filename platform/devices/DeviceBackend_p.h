// What a backend of the device layer implements (private to platform/devices).
#pragma once

#include <memory>
#include <string>
#include <vector>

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

std::unique_ptr<DeviceBackend> MakeVirtualBackend();
std::unique_ptr<DeviceBackend> MakeDvbBackend();

}  // namespace platform
