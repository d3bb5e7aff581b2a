// The DiSEqC 1.0 committed-switch command, shared by the LNB records that send it through the
// driver and by the tuners that make it themselves from a switch-input range.
//
// The command is four bytes: framing (0xE0 from the master, no reply wanted, first sending;
// 0xE1 for a repeat), address 0x10 (any LNB, switcher or SMATV), command 0x38 (write port group
// 0) and a data byte whose upper four bits are set and whose lower bits select the band,
// polarisation, position and option.
#pragma once

#include <array>
#include <cstdint>

namespace platform::diseqc {

inline constexpr uint8_t kFramingFirst = 0xE0;
inline constexpr uint8_t kFramingRepeat = 0xE1;
inline constexpr uint8_t kAddressAnySwitch = 0x10;
inline constexpr uint8_t kCommandWriteN0 = 0x38;
inline constexpr uint8_t kDataBase = 0xF0;
inline constexpr uint8_t kHighBand = 0x01;
inline constexpr uint8_t kHorizontal = 0x02;  // also left circular: the 18 V side
inline constexpr uint8_t kPositionB = 0x04;
inline constexpr uint8_t kOptionB = 0x08;
inline constexpr size_t kCommandSize = 4;

// Voltage/tone settling time before a command and between a command and a burst.
inline constexpr uint32_t kSettleMs = 15;

struct SwitchInput {
  bool positionB = false;
  bool optionB = false;
};

using Command = std::array<uint8_t, kCommandSize>;

constexpr Command CommittedSwitch(bool highBand, bool horizontal, SwitchInput input) {
  uint8_t data = kDataBase;
  if (highBand) data |= kHighBand;
  if (horizontal) data |= kHorizontal;
  if (input.positionB) data |= kPositionB;
  if (input.optionB) data |= kOptionB;
  return {kFramingFirst, kAddressAnySwitch, kCommandWriteN0, data};
}

// The switch input of a tuner range code: the position in the low byte, the option in the
// second (0 A/A, 1 B/A, 256 A/B, 257 B/B). False for a negative range (no switching) and for
// codes outside those four.
constexpr bool SwitchInputOfRange(int32_t range, SwitchInput* input) {
  if (range != 0 && range != 1 && range != 256 && range != 257) return false;
  input->positionB = (range & 0xFF) != 0;
  input->optionB = (range >> 8) != 0;
  return true;
}

// The port 0..3 (A..D) a committed-switch data byte selects.
constexpr int PortOfData(uint8_t data) { return (data >> 2) & 3; }

}  // namespace platform::diseqc
