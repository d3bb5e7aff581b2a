/*
 * Builds 14-bit RC-5 frames, either from a kernel scancode or by putting the stored toggle into a
 * given code.
 */
#include "platform/devices/Rc5Toggle.h"

namespace platform {
namespace {

uint32_t WithToggle(uint32_t code, bool toggle) {
  // One start bit is enough to leave a code alone, so 0x2041 keeps its clear field bit.
  if ((code & kRc5StartBits) == 0) code |= kRc5StartBits;
  return (code & kRc5FrameMask & ~kRc5ToggleBit) | (toggle ? kRc5ToggleBit : 0);
}

}  // namespace

uint32_t Rc5FrameFromScancode(uint32_t scancode, bool toggle) {
  uint32_t address = (scancode >> 8) & 0x1F;
  uint32_t command = scancode & 0x7F;
  // The field bit is command bit 0x40 inverted: scancode 0x0141 without toggle gives 0x2041.
  return kRc5StartBit | ((command & 0x40) ? 0 : kRc5FieldBit) | (toggle ? kRc5ToggleBit : 0) |
         address << 6 | (command & 0x3F);
}

uint32_t Rc5Toggle::Press(uint32_t code) {
  m_toggle = !m_toggle;
  return WithToggle(code, m_toggle);
}

uint32_t Rc5Toggle::Repeat(uint32_t code) const { return WithToggle(code, m_toggle); }

}  // namespace platform
