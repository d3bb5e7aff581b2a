// The virtual mixer's device: one sound card in this process's memory that every mixer opened
// with the "virtual" backend shares, as programs share a real card. A change through one mixer
// (or through SetVirtualMixerLine) is reported to every open virtual mixer, as a real card
// reports it to every program.
//
// At start, and after ResetVirtualMixer, both lines have a volume control of range 0 to 65535 at
// 49151 and an unmuted mute control. Any thread.
#pragma once

#include "platform/audio/Mixer.h"

namespace platform {

struct VirtualMixerLine {
  bool hasVolume = true;
  long minimum = 0;
  long maximum = 65535;
  long volume = 49151;
  bool hasMute = true;
  bool muted = false;
};

// Replaces one line of the card, as a driver would; open mixers see the new controls.
void SetVirtualMixerLine(MixerLine line, const VirtualMixerLine& setup);
VirtualMixerLine GetVirtualMixerLine(MixerLine line);
// Takes the card away, as when a USB sound device is pulled: its controls vanish, opening
// fails, and every open mixer's events report the device failed (its descriptor stays readable,
// as a dead device's does).
void UnplugVirtualMixer();
// The card plugged in with both lines at their start values.
void ResetVirtualMixer();

}  // namespace platform
