// One unit of data pushed from an output pin to the input pin it is connected to. The bytes
// belong to the sender and are valid for the call only; a receiver that keeps them copies them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::media {

// 90 kHz timestamps; kNoTime when the data carries none.
inline constexpr int64_t kNoTime = INT64_MIN;
inline constexpr uint16_t kNoPid = 0xFFFF;

struct Sample {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int64_t pts = kNoTime;       // presentation time (90 kHz, 33 bits as in the stream)
  int64_t dts = kNoTime;       // decoding time (90 kHz)
  bool discontinuity = false;  // data was lost or skipped before this sample
  bool unitStart = false;      // transport payload: a PES packet or section starts here
  uint16_t pid = kNoPid;       // the PID the data came from, where one PID is meant
  int64_t clock = kNoTime;     // the program clock (90 kHz part of a PCR) that came with the data
  // When the receiver got the data (steady clock, ns), or of an elementary-stream sample the
  // packet that brought its clock; kNoTime when unknown. Data held back on its way (a service
  // switch holds the stream) is timed by this, not by when it reaches its receiver.
  int64_t arrival = kNoTime;
};

}  // namespace platform::media
