// The module side of a virtual receiver's Common Interface slot: what a virtual CAM implements.
// The receiver maps the PCI card's DEBI accesses and the USB box's vendor requests onto it.
//
// Every member is called with the receiver's lock held, from whichever thread sends the
// request (the CI host front's worker, the GUI thread): return quickly and never call back into
// the receiver.
#pragma once

#include <cstdint>

namespace platform {

class CiSlot {
 public:
  virtual ~CiSlot() = default;
  virtual bool ModulePresent() = 0;
  // Attribute memory (the CIS and the configuration register), 12-bit offsets. -1 on failure.
  virtual int ReadAttribute(uint16_t offset) = 0;
  virtual bool WriteAttribute(uint16_t offset, uint8_t value) = 0;
  // The four I/O registers: 0 data, 1 command/status, 2 size LS, 3 size MS. -1 on failure.
  virtual int ReadIo(uint8_t reg) = 0;
  virtual bool WriteIo(uint8_t reg, uint8_t value) = 0;
  virtual void SetReset(bool on) = 0;
};

}  // namespace platform
