// The V4L2 analog capture cards behind the analog inputs of the "dvb" backend (AnalogInput.h),
// and the same cards as receivers of the hybrid card family, so that the card driver API and the
// receiver selection offer them (V4l2Receiver.cpp). Every call goes through V4l2System.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/AnalogInput.h"
#include "platform/devices/Devices.h"

namespace platform {

// What the backend learns of a video node that is an analog capture card.
struct V4l2CardFacts {
  std::string path;        // "/dev/videoN"
  int number = -1;         // N: the receiver's hardware index
  std::string card;        // the driver's card name
  uint32_t driverVersion = 0;  // KERNEL_VERSION form
  std::string hardwareId;  // the node's sysfs device, or the path when sysfs has none
};

// The node's facts when it is an analog capture card: a video capture device with streaming and
// at least one tuner, composite or S-Video input. False otherwise, with an errno value in
// *error: ENOENT no such node, ENODEV some other kind of video device.
bool ProbeV4l2Card(const std::string& path, V4l2CardFacts* facts, int* error);

// The analog capture cards among /dev/video0 .. /dev/video63.
std::vector<V4l2CardFacts> FindV4l2Cards();

std::vector<AnalogDeviceEntry> EnumerateV4l2Devices();
std::unique_ptr<AnalogDevice> OpenV4l2Device(const std::string& path, int* error);

// The cards as receivers of the hybrid family (category ReceiverComponent, the family's capture
// name): identification answers only; they have no digital tuner.
std::vector<DeviceEntry> EnumerateV4l2Receivers();
// nullptr with ENOENT when the path is no video node; ENODEV when it is no analog card.
std::unique_ptr<Device> OpenV4l2Receiver(const std::string& path, int* error);
bool IsV4l2Path(const std::string& path);

}  // namespace platform
