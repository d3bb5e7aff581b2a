// What the remote-control input hands on from the infrared receivers: one remote message per
// accepted key, to the main frame, through the registered message "BDA_REMOTE_MSG_%s" (the
// receiver's registry key name in place of %s) with wParam = repeat count 0..255 and
// lParam = key code. The application implements the target over its message posting; the
// receivers only post.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "BDA_REMOTE_MSG_" followed by the receiver's registry key name.
std::string RemoteMessageName(std::string_view receiverKeyName);

// The target window of the remote-control input.
//
// Called on the infrared receivers' threads (the card infrared thread, the USB read thread),
// never on the GUI thread; each call copies what it needs, posts and returns at once, touches no
// widget and takes no lock that the GUI thread holds while it stops a receiver. The target must
// outlive the receivers that post to it: close them first.
class IRemoteMessageTarget {
 public:
  virtual ~IRemoteMessageTarget() = default;
  // Posts the remote message. False when the window is gone: the key is then only counted.
  virtual bool PostRemoteMessage(uint8_t repeatCount, uint32_t keyCode) = 0;
  // An infrared key arrived, posted or not: the "HasRemoteControl" setting becomes 1.
  virtual void SetHasRemoteControl() = 0;
};
