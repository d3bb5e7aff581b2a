// The section filters of one device object: the events the driver signals, kept under the
// filter index the driver assigns. Used by the PCI and USB classes with their own codes.
//
// Not locked: its one user, the CI host front, calls it under its own stack lock.
#pragma once

#include <array>
#include <memory>

#include "platform/core/Types.h"
#include "platform/devices/DeviceEvent.h"
#include "platform/devices/Devices.h"


class CSectionFilterSet {
 public:
  struct Codes {
    uint32_t open;
    uint32_t read;
    uint32_t close;
  };
  explicit CSectionFilterSet(Codes codes) : m_codes(codes) {}

  // `device` is the owner's open device, nullptr while closed (result 4).
  int Open(platform::Device* device, uint32_t mode, uint16_t pid, const uint8_t* filter,
           const uint8_t* mask, uint8_t count, uint8_t* index);
  int Read(platform::Device* device, uint8_t index, uint8_t* buffer, uint16_t* length,
           uint32_t timeoutMs);
  int Close(platform::Device* device, uint8_t index);

 private:
  Codes m_codes;
  std::array<std::unique_ptr<platform::DeviceEvent>, 256> m_events;
};
