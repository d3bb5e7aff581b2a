// A component's own thread: calls the body again and again until it returns false or the thread
// is stopped. Stop wakes the body's interruptible waits (platform::Event::Wait, Sleep) and
// returns when the body has returned, so nothing of the body runs after Stop; a body that does
// not return within the stop limit is given up (traced) and the thread cannot start again until
// it has returned.
//
// Destruction: a given-up body may still use its component. So a component's destructor stops
// its thread with StopAndWait, before its members go: Stop, then a wait, traced, until a
// given-up body has returned. This object's own destructor does the same, as a last guard.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/threads/WorkerThread.h"

namespace platform::media {

class StreamingThread : private platform::WorkerThread {
 public:
  explicit StreamingThread(std::function<bool()> body) : m_body(std::move(body)) {}
  ~StreamingThread() override { StopAndWait(); }

  bool Start();
  void Stop();
  void StopAndWait();
  bool IsCurrent() const { return m_id.load() == std::this_thread::get_id(); }
  using platform::WorkerThread::IsRunning;

 private:
  int Run() override;

  static constexpr uint32_t kStopLimitMs = 3000;
  std::function<bool()> m_body;
  std::atomic<std::thread::id> m_id{};
};

}  // namespace platform::media
