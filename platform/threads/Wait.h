// Events and interruptible waits.
//
// A worker thread owns an Interrupt (installed with ScopedInterrupt). Asking the thread to stop
// requests the interrupt, which wakes every Event::Wait and Sleep of that thread at once and
// makes later ones return at once, so a cooperative stop never waits out a long sleep.
// Threads without an installed interrupt wait normally.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

enum class WaitResult { Signaled, Timeout, Interrupted };

class Interrupt {
 public:
  // Sets the flag and wakes the wait the owning thread is in, if any. Any thread may call it.
  void Request();
  bool Requested() const { return m_requested.load(std::memory_order_acquire); }

 private:
  friend class Event;
  void Attach(std::mutex* m, std::condition_variable* cv);
  void Detach();

  std::atomic<bool> m_requested{false};
  std::mutex m_lock;  // taken before a waited-on event's lock, never after
  std::mutex* m_waitMutex = nullptr;
  std::condition_variable* m_waitCv = nullptr;
};

// Makes `interrupt` the calling thread's interrupt for the scope.
class ScopedInterrupt {
 public:
  explicit ScopedInterrupt(Interrupt* interrupt);
  ~ScopedInterrupt();
  ScopedInterrupt(const ScopedInterrupt&) = delete;
  ScopedInterrupt& operator=(const ScopedInterrupt&) = delete;

 private:
  Interrupt* m_previous;
};

// The calling thread's interrupt, or nullptr.
Interrupt* CurrentInterrupt();

// True when the calling thread has been asked to stop.
bool StopRequested();

// A manual- or auto-reset event.
class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySet = false);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

  // Waits until the event is set (an auto-reset event is then reset), the time-out passes
  // (0xFFFFFFFF waits without limit), or the calling thread's interrupt is requested.
  WaitResult Wait(uint32_t timeoutMs);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_manual;
  bool m_set;
};

// Sleeps for `ms`; returns Interrupted early when the calling thread is asked to stop,
// else Timeout.
WaitResult Sleep(uint32_t ms);

}  // namespace platform
