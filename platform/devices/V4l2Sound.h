// The ALSA capture device of an analog capture card, found in sysfs beside its video node.
// Private to platform/devices and its tests.
//
// A card's sound driver registers its sound card on the card's own device, or on another part of
// the same hardware: another function of the same PCI slot (an audio function beside the video
// function) or another interface of the same USB device (the audio class interface). So the sound
// card is looked for under the video node's parent device first, then under its siblings whose
// name differs only after the last '.' ("0000:05:00.0" / "0000:05:00.1", "1-2:1.0" / "1-2:1.1").
// Devices without ':' in their name (platform devices such as "vivid.0") have no such siblings:
// "vivid.1" is another card.
#pragma once

#include <string>

namespace platform {

// "hw:M,D": the first capture PCM D of the lowest-numbered sound card M beside the video node
// `videoName` ("video0"), looked up under `sysfsRoot`; empty when the card has none.
std::string FindSoundCaptureBeside(const std::string& sysfsRoot, const std::string& videoName);

}  // namespace platform
