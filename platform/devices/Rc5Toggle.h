// RC-5 key frames as the cards deliver them: 14 bits, bit 13 the start bit, bit 12 the field
// bit (set for commands 0..63; clear marks the upper command half of extended RC-5), bit 11
// the toggle, bits 6-10 the address, bits 0-5 the command. The toggle flips with every new
// press and stays while a key is held, which is how a consumer tells a held key from a new press
// of the same key. Every infrared source of the device layer delivers frames this way.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t kRc5FrameMask = 0x3FFF;
constexpr uint32_t kRc5StartBits = 0x3000;
constexpr uint32_t kRc5StartBit = 0x2000;
constexpr uint32_t kRc5FieldBit = 0x1000;
constexpr uint32_t kRc5ToggleBit = 0x0800;

// The frame of the kernel's RC-5 scancode: address << 8 | command, where the command carries
// 0x40 when the field bit is clear.
uint32_t Rc5FrameFromScancode(uint32_t scancode, bool toggle);

// The toggle for a source that reports presses and held keys but no toggle of its own (a key
// pressed by hand on a virtual receiver, an input device's autorepeat).
class Rc5Toggle {
 public:
  // The frame of a new press: the toggle flips and replaces the code's toggle bit. A code
  // without start bits (below 0x1000: address and command only) gets the standard ones.
  uint32_t Press(uint32_t code);
  // The next frame of the held key: the toggle of the last press.
  uint32_t Repeat(uint32_t code) const;

 private:
  bool m_toggle = false;
};

}  // namespace platform
