/*
 * Carries the mute and close messages from the bus's thread to the GUI thread. Receive checks each
 * incoming message and turns the accepted ones into Queue calls, which post them to the context
 * object's event loop, where the delivery function runs. BroadcastMuteOn is the sending side and
 * builds the sender id that Receive tests in other instances.
 */
#include "settings/InstanceMessages.h"

#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <cstring>
#include <string>

#include "foundation/Trace.h"
#include "platform/messages/MessageBus.h"
#include "platform/threads/HandOver.h"

namespace {

uint32_t CallingThreadId() { return static_cast<uint32_t>(gettid()); }

// Names come from other processes: trace at most 64 printable characters of them.
std::string PrintableName(const std::string& name) {
  std::string text = name.substr(0, 64);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return text;
}

}  // namespace

CInstanceMessages::CInstanceMessages(UINT muteOnId, UINT closeId, Delivery deliver)
    : m_uMuteOnId(muteOnId),
      m_uCloseId(closeId),
      m_uOwnSenderId(MakeSenderId(getpid(), CallingThreadId())),
      m_deliver(std::move(deliver)),
      m_pContext(std::make_unique<QObject>()) {
  int error = 0;
  // The ids, the delivery function and the context are set in the initialiser list, so they are
  // ready if a message comes in before Open returns.
  m_pBus = platform::MessageBus::Open(
      [this](const platform::BusMessage& message) { Receive(message); },
      [](const std::string& reason) { TraceWarning("%s", reason.c_str()); }, &error);
  if (!m_pBus)
    TraceErr("CInstanceMessages: no message bus (%s), instances will not reach each other",
             std::strerror(error));
}

CInstanceMessages::~CInstanceMessages() {
  // The bus's thread ends here, before the context that it queues to goes.
  m_pBus.reset();
  m_pContext.reset();
}

uint64_t CInstanceMessages::MakeSenderId(int processId, uint32_t threadId) {
  // The process id is widened before the shift, since a 32-bit value cannot be shifted by 32.
  // Process 5 with thread 7 gives 0x0000000500000007.
  return (static_cast<uint64_t>(static_cast<uint32_t>(processId)) << 32) | threadId;
}

int CInstanceMessages::BroadcastMuteOn() {
  // An unset mute id also gives -1.
  if (!m_pBus || m_uMuteOnId == 0) return -1;
  return m_pBus->Broadcast(m_uMuteOnId, MakeSenderId(getpid(), CallingThreadId()), 0);
}

void CInstanceMessages::Receive(const platform::BusMessage& message) {
  // The test for 0 keeps an unset id from matching a message whose own id is 0.
  if (message.id != 0 && message.id == m_uMuteOnId) {
    const int claimedPid = static_cast<int>(message.wParam >> 32);
    if (claimedPid != message.senderPid) {
      TraceWarning("CInstanceMessages: mute request of process %d claims process %d, dropped",
                   message.senderPid, claimedPid);
      return;
    }
    // The whole id is compared, so a request from another thread of this process is not dropped
    // here.
    if (message.wParam == m_uOwnSenderId) return;
    Queue(m_uMuteOnId, message.wParam);
  } else if (message.id != 0 && message.id == m_uCloseId) {
    Queue(m_uCloseId, 0);
  } else {
    TraceWarning("CInstanceMessages: message \"%s\" of process %d is not for instances, dropped",
                 PrintableName(message.name).c_str(), message.senderPid);
  }
}

void CInstanceMessages::Queue(UINT message, uint64_t wParam) {
  if (!m_deliver) return;
  QMetaObject::invokeMethod(
      m_pContext.get(),
      platform::HandedOver([this, message, wParam] { m_deliver(message, wParam); }),
      Qt::QueuedConnection);
}
