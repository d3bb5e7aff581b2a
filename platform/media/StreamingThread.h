// A component's own thread: calls the body again and again until it returns false or the thread
// is stopped. Stop wakes the body's interruptible waits (platform::Event::Wait, Sleep) and
// returns when the body has returned, so nothing of the body runs after Stop.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "foundation/WorkerThread.h"

namespace platform::media {

class StreamingThread : private CWorkerThread {
 public:
  explicit StreamingThread(std::function<bool()> body) : m_body(std::move(body)) {}
  ~StreamingThread() override { Stop(); }

  bool Start();
  void Stop();
  bool IsCurrent() const { return m_id.load() == std::this_thread::get_id(); }
  using CWorkerThread::IsRunning;

 private:
  int Run() override;

  static constexpr DWORD kStopLimitMs = 3000;
  std::function<bool()> m_body;
  std::atomic<std::thread::id> m_id{};
};

}  // namespace platform::media
