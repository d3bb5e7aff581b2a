// The sound of an analog capture card whose sound is an ALSA capture device of its own
// (AnalogDevice::SoundCaptureDevice): a GStreamer pipeline "alsasrc device=<pcm>" → audioconvert →
// audioresample → 16-bit stereo at 48 kHz → appsink, run on the system's monotonic clock, so that
// every block is timed on the clock of the card's pictures.
//
// Open, Start and Stop come from the thread that drives the graph; Read from the capture's
// streaming thread, never at the same time as Start or Stop (the graph stops that thread first).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/devices/AnalogInput.h"

namespace platform::media {

class AnalogSound {
 public:
  // The GStreamer source description of a PCM. Tests put another live source here; nullptr
  // brings back "alsasrc device=<pcm>".
  using SourceMaker = std::function<std::string(const std::string& pcm)>;
  static void UseSourceMaker(SourceMaker maker);

  explicit AnalogSound(std::string pcm);
  ~AnalogSound();
  AnalogSound(const AnalogSound&) = delete;
  AnalogSound& operator=(const AnalogSound&) = delete;

  const std::string& Pcm() const { return m_pcm; }
  static AnalogSoundFormat Format() { return {}; }

  // Opens the device; false, with the reason in *why, when it cannot be opened.
  bool Open(std::string* why);
  // Starts capturing. Blocks are timed in microseconds from originUs (CLOCK_MONOTONIC).
  bool Start(int64_t originUs);
  // Stops capturing; the device stays open for the next start.
  void Stop();
  // The next block captured, without waiting; false when none is ready. *failed is set when
  // the capture broke down (the reason traced once).
  bool Read(AnalogCaptureUnit* unit, bool* failed);

 private:
  struct Impl;
  std::string m_pcm;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::media
