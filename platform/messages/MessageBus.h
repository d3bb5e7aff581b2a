// Named messages between the processes under the same platform root (mute all, close an
// instance, ...), the cross-process half of the registered messages.
//
// Each process opens at most one bus: a Unix datagram socket "<pid>.sock" in the "bus" folder
// of the runtime folder (platform::RuntimeDir(), mode 0700). A message is a registered name,
// two integer parameters and an optional small payload. Broadcast sends it to every socket of
// the folder; sockets that refuse it belong to processes that are gone and are removed.
// Datagrams are checked field by field; those from other users or that are not well-formed are
// dropped and reported to the rejection callback, nothing else happens.
//
// Threads: Open starts one receiving thread. The receiver and the rejection callback run on
// that thread, one datagram at a time in arrival order. They must return quickly (post the
// message on, e.g. to the GUI thread; never touch widgets), must not let an exception escape
// and must not destroy the bus. Broadcast and SendTo may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messages/MessageNames.h"

namespace platform {

constexpr size_t kMaxBusPayload = 4096;

struct BusMessage {
  std::string name;
  uint32_t id = 0;  // this process's registered id of the name; 0 when never registered here
  uint64_t wParam = 0;
  int64_t lParam = 0;
  std::vector<uint8_t> payload;
  int senderPid = 0;  // as the kernel reports it, not as the sender claims
};

class MessageBus {
 public:
  using Receiver = std::function<void(const BusMessage&)>;
  // A clear one-line reason for a dropped datagram.
  using Rejection = std::function<void(const std::string&)>;

  // Binds this process's socket and starts the receiving thread. nullptr on failure, with the
  // reason in *error: EBUSY when this process already has a bus, ENAMETOOLONG when the socket
  // path does not fit, else the errno of the failed call.
  static std::unique_ptr<MessageBus> Open(Receiver receiver, Rejection rejection = {},
                                          int* error = nullptr);

  // Stops the receiving thread and removes the socket.
  ~MessageBus();
  MessageBus(const MessageBus&) = delete;
  MessageBus& operator=(const MessageBus&) = delete;

  // Sends to every process with an open bus under the root, to this one too when includeSelf.
  // Returns how many accepted it, -1 when the name or payload cannot be sent. A receiver whose
  // queue is full does not get it (no waiting).
  int Broadcast(std::string_view name, uint64_t wParam, int64_t lParam,
                std::span<const uint8_t> payload = {}, bool includeSelf = false);
  // The same by registered id; -1 for an id not registered in this process.
  int Broadcast(uint32_t id, uint64_t wParam, int64_t lParam,
                std::span<const uint8_t> payload = {}, bool includeSelf = false);

  // Sends to the bus of one process. False when it has none or did not accept it.
  bool SendTo(int pid, std::string_view name, uint64_t wParam, int64_t lParam,
              std::span<const uint8_t> payload = {});

  // The folder of the sockets and the socket path of a process's bus.
  static std::string Folder();
  static std::string AddressOf(int pid);

  struct State;

 private:
  explicit MessageBus(std::shared_ptr<State> state);
  bool Deliver(int pid, const std::vector<uint8_t>& datagram);

  std::shared_ptr<State> m_state;
};

}  // namespace platform
