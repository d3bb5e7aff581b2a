/*
 * Lists and opens analog video inputs by handing each request to the selected backend. For virtual
 * receivers the device path ties listing and opening together: the receiver's name is cut out of
 * it and looked up. V4L2 paths go on unchanged, and with no backend the list is empty and opening
 * gives ENOENT.
 */
#include "platform/devices/AnalogInput.h"

#include <cerrno>

#include "platform/devices/V4l2Analog_p.h"
#include "platform/devices/VirtualAnalogDevice.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"

namespace platform {
namespace {

constexpr std::string_view kVirtualPrefix = "virtual:";
constexpr std::string_view kAnalogSuffix = "/analog";

// The receiver name of a virtual analog path "virtual:NAME/analog"; empty for other paths.
std::string VirtualReceiverName(const std::string& path) {
  // The size test comes first so that the subtraction below cannot wrap and the name is never
  // empty: the prefix has 8 characters and the suffix 7, so a path needs at least 16.
  if (path.size() <= kVirtualPrefix.size() + kAnalogSuffix.size() ||
      path.compare(0, kVirtualPrefix.size(), kVirtualPrefix) != 0 ||
      path.compare(path.size() - kAnalogSuffix.size(), kAnalogSuffix.size(), kAnalogSuffix) != 0)
    return {};
  return path.substr(kVirtualPrefix.size(),
                     path.size() - kVirtualPrefix.size() - kAnalogSuffix.size());
}

}  // namespace

std::vector<AnalogDeviceEntry> EnumerateAnalogDevices() {
  std::vector<AnalogDeviceEntry> out;
  switch (SelectedDeviceBackend()) {
    case DeviceBackendKind::Virtual:
      for (DeviceEntry& e : EnumerateDevices(DeviceCategory::VideoInput)) {
        auto receiver = FindVirtualReceiver(VirtualReceiverName(e.devicePath));
        if (!receiver) continue;  // the digital capture of family 6 is no analog device
        out.push_back({std::move(e), receiver->Config().hwIndex});
      }
      break;
    case DeviceBackendKind::LinuxDvb: out = EnumerateV4l2Devices(); break;
    case DeviceBackendKind::None: break;
  }
  return out;
}

std::unique_ptr<AnalogDevice> OpenAnalogDevice(const std::string& path, int* error) {
  if (error) *error = 0;
  switch (SelectedDeviceBackend()) {
    case DeviceBackendKind::Virtual: {
      auto receiver = FindVirtualReceiver(VirtualReceiverName(path));
      // Leaves the switch for the shared ENOENT at the end; a receiver that is known but removed
      // gets ENODEV instead.
      if (!receiver || !receiver->Config().analog) break;
      if (receiver->IsRemoved()) {
        if (error) *error = ENODEV;
        return nullptr;
      }
      return std::make_unique<VirtualAnalogDevice>(std::move(receiver), path);
    }
    case DeviceBackendKind::LinuxDvb: return OpenV4l2Device(path, error);
    case DeviceBackendKind::None: break;
  }
  if (error) *error = ENOENT;
  return nullptr;
}

}  // namespace platform
