// The V4L2 capture devices behind the analog inputs of the "dvb" backend (AnalogInput.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/devices/AnalogInput.h"

namespace platform {

// The capture devices among /dev/video0 .. /dev/video63, named by their card name.
std::vector<AnalogDeviceEntry> EnumerateV4l2Devices();
std::unique_ptr<AnalogDevice> OpenV4l2Device(const std::string& path, int* error);

}  // namespace platform
