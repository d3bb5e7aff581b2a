// A receiver of the device layer as the graph's device components see it: the names its driver
// shows for its tuner and its capture, its hardware index, and the one device object the two
// components share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/Devices.h"
#include "platform/media/Pin.h"

namespace platform::media {

struct ReceiverFacts {
  std::string devicePath;               // the capture device's path, which both components open
  std::string hardwareId;               // what the device layer's removal notices carry
  std::string captureName;              // FriendlyName of the capture component
  std::vector<std::string> tunerNames;  // FriendlyNames of its tuner (two on a C/T box)
  int family = 0;  // device family, 0 when the capture name is not one of the families'
  uint32_t hardwareIndex = 0;
  bool satellite = false;  // satellite front end: the switch input and the LNB apply
  PinMedium medium;        // what its tuner's output and its capture's input carry
};

// Every receiver whose capture device the device layer offers, in its order. Each device is
// opened briefly to read its hardware index and DVB-T fake mode.
std::vector<ReceiverFacts> EnumerateReceivers();

// Opens the receiver's device, or shares the one already open for it, so that the tuner and
// the capture component of a receiver drive one device object. nullptr (traced) on failure,
// with the device layer's errno value in *error when given.
std::shared_ptr<platform::Device> OpenReceiverDevice(const std::string& path, int* error = nullptr);

}  // namespace platform::media
