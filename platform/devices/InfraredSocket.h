// The infrared input of a virtual receiver as a socket, so that a test or a user presses keys on
// it (the lumivox-irsend program): a Unix datagram socket "ir-<receiver>.sock" in the runtime
// folder (platform::RuntimeDir(), mode 0700), bound while a driver listens for the receiver's
// infrared codes (an IR event is registered) and removed when it stops listening.
//
// Protocol: one command per datagram, ASCII, at most kMaxInfraredCommand bytes, one trailing
// line end allowed.
//   press CODE    a new press of an RC-5 key. CODE (at most 0x3FFF) is the frame; its toggle
//                 bit 0x800 is replaced by the receiver's toggle, which flips (Rc5Toggle.h); a
//                 CODE below 0x1000 (address << 6 | command) gets the start bits 0x3000.
//   repeat CODE   the held key sends one more frame: the toggle stays.
//   code VALUE    a key code as the driver delivers it, unchanged, toggle as given (USB boxes:
//                 the 32-bit code; PCI card: the twelve bits below the start bits travel).
// CODE and VALUE are decimal or 0x-hexadecimal. A real remote repeats a held key's frame about
// every 114 ms, and the remote-control input drops frames that come much sooner; pacing is the
// sender's business.
// A sender whose socket has an address (bound, or autobound) gets one datagram back: "ok", or
// "error: " and the reason. Datagrams of other users, without credentials, too long or not
// well-formed get an error trace (and the error reply) and change nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/Rc5Toggle.h"

namespace platform {

constexpr size_t kMaxInfraredCommand = 64;

class InfraredSocket {
 public:
  // Queues one code as the receiver's infrared input; false when the receiver cannot take it
  // (queue full, nobody listens, receiver gone). Called on the socket's thread.
  using Inject = std::function<bool(uint32_t code)>;

  // Binds the receiver's socket and starts its thread. A socket file left by a process that is
  // gone is replaced. nullptr with an error trace and *error: ENAMETOOLONG when the path does
  // not fit, EADDRINUSE when a live socket of another process has the name, else the errno.
  static std::unique_ptr<InfraredSocket> Open(const std::string& receiverName, Inject inject,
                                              int* error = nullptr);
  // Stops the thread (an Inject call in progress ends first) and removes the socket file.
  ~InfraredSocket();
  InfraredSocket(const InfraredSocket&) = delete;
  InfraredSocket& operator=(const InfraredSocket&) = delete;

  static std::string PathOf(const std::string& receiverName);
  const std::string& Path() const;

  struct State;

 private:
  explicit InfraredSocket(std::shared_ptr<State> state);
  std::shared_ptr<State> m_state;
};

// One command of the protocol, carried out on the toggle and the inject function; the reply
// text ("ok" or "error: ..."). The socket's thread uses it for every datagram.
std::string HandleInfraredCommand(std::string_view command, Rc5Toggle* toggle,
                                  const InfraredSocket::Inject& inject);

// The client side: sends one command to the receiver's socket and waits up to timeoutMs for the
// reply. True with the reply text in *reply when one came; false with the reason otherwise
// (no such socket, no reply in time).
bool SendInfraredCommand(const std::string& receiverName, std::string_view command,
                         std::string* reply, uint32_t timeoutMs = 2000);

// The receivers whose infrared socket exists in the runtime folder, sorted by name.
std::vector<std::string> ListInfraredSockets();

}  // namespace platform
