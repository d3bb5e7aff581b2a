// The two registered messages that cross between TV program instances: "BDA_ALLAPP_MUTEON_MSG"
// (an instance whose sound goes on asks every other instance to mute) and the device-instance
// table's "MSG_Zorb-BDA" (another program asks this instance to close). Registered message ids
// are valid in one process only, so both travel by name over the process's message bus
// (platform::MessageBus) and are handed to the GUI thread here.
//
// The mute message carries its sender id in wParam: the sender's process id in the upper 32
// bits and its thread id in the lower 32 bits (MakeSenderId). A mute message whose process id
// is not the one the kernel reports for the datagram is dropped, as is one from this
// instance's own GUI thread.
//
// Threads: create and destroy the object on the GUI thread, which must run a Qt event loop for
// deliveries. Receive runs on the bus's thread; the delivery function runs on the GUI thread.
// BroadcastMuteOn may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/Types.h"

class QObject;

namespace platform {
class MessageBus;
struct BusMessage;
}  // namespace platform

class CInstanceMessages {
 public:
  // Called on the GUI thread with this process's id of the message and its wParam (the
  // sender id for the mute message, 0 for the close request).
  using Delivery = std::function<void(UINT message, uint64_t wParam)>;

  // Opens the process's message bus. The ids are this process's ids of the two names; an id of
  // 0 is never delivered. Without a bus (traced) nothing is sent or received.
  CInstanceMessages(UINT muteOnId, UINT closeId, Delivery deliver);
  ~CInstanceMessages();
  CInstanceMessages(const CInstanceMessages&) = delete;
  CInstanceMessages& operator=(const CInstanceMessages&) = delete;

  BOOL IsOpen() const { return m_pBus != nullptr; }

  // Sends the mute message to every other instance under the platform root, with the calling
  // thread's sender id. Returns how many instances took it, -1 without a bus.
  int BroadcastMuteOn();

  static uint64_t MakeSenderId(int processId, uint32_t threadId);
  // The sender id of the thread that created the object.
  uint64_t GetOwnSenderId() const { return m_uOwnSenderId; }

  // Checks one message the bus received and queues the accepted ones to the GUI thread.
  void Receive(const platform::BusMessage& message);

 private:
  void Queue(UINT message, uint64_t wParam);

  UINT m_uMuteOnId;
  UINT m_uCloseId;
  uint64_t m_uOwnSenderId;
  Delivery m_deliver;
  // Deliveries are queued to this object, so those still pending when it goes are dropped.
  std::unique_ptr<QObject> m_pContext;
  std::unique_ptr<platform::MessageBus> m_pBus;
};
