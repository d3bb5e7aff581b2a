/*
 * Waits by handling events between short sleeps on the thread that installed the hook, and by one
 * plain sleep elsewhere. A mutex keeps the hook and its thread id consistent as a pair.
 */
#include "foundation/MessageWait.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"

namespace {

constexpr DWORD kPumpSleepMs = 10;

std::mutex g_mutex;
MessagePumpHook g_hook = nullptr;
std::thread::id g_guiThread;

MessagePumpHook HookForThisThread() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_guiThread == std::this_thread::get_id() ? g_hook : nullptr;
}

}  // namespace

void SetMessagePumpHook(MessagePumpHook hook) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_hook = hook;
  g_guiThread = hook ? std::this_thread::get_id() : std::thread::id();
}

void WaitWithMessages(DWORD ms) {
  // The hook is copied under the lock and called after its release, so a pump that waits or
  // changes the hook itself does not deadlock.
  MessagePumpHook pump = HookForThisThread();
  if (!pump) {
    if (ms) platform::Sleep(ms);
    return;
  }
  uint32_t start = platform::TickCount();
  // The unsigned difference survives a counter wrap: from 0xFFFFFFFB to 5 it is 10.
  do {
    if (ms > kPumpSleepMs && platform::Sleep(kPumpSleepMs) == platform::WaitResult::Interrupted)
      return;
    pump();
  } while (platform::TickCount() - start < ms);
}
