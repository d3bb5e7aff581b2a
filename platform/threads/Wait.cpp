/*
 * Lets a blocked wait end through its event, its time-out or a stop request to its thread. Wait
 * lends the event's mutex and condition variable to the thread's interrupt while it blocks, so
 * Request can notify through them. Both sides take the interrupt's lock before the event's.
 */
#include "platform/threads/Wait.h"

#include <chrono>

namespace platform {
namespace {
thread_local Interrupt* t_interrupt = nullptr;
}

void Interrupt::Request() {
  // Set before looking for an attached wait: a wait that attaches later finds the flag in its
  // predicate and does not block.
  m_requested.store(true, std::memory_order_release);
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_waitMutex) {
    // Taking the event's lock orders this wake-up after the waiter's predicate test.
    std::lock_guard<std::mutex> eventGuard(*m_waitMutex);
    m_waitCv->notify_all();
  }
}

void Interrupt::Attach(std::mutex* m, std::condition_variable* cv) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_waitMutex = m;
  m_waitCv = cv;
}

void Interrupt::Detach() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_waitMutex = nullptr;
  m_waitCv = nullptr;
}

ScopedInterrupt::ScopedInterrupt(Interrupt* interrupt) : m_previous(t_interrupt) {
  t_interrupt = interrupt;
}

ScopedInterrupt::~ScopedInterrupt() { t_interrupt = m_previous; }

Interrupt* CurrentInterrupt() { return t_interrupt; }

bool StopRequested() { return t_interrupt && t_interrupt->Requested(); }

Event::Event(bool manualReset, bool initiallySet) : m_manual(manualReset), m_set(initiallySet) {}

void Event::Set() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_set = true;
  if (m_manual)
    m_cv.notify_all();
  else
    m_cv.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_set = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_set;
}

WaitResult Event::Wait(uint32_t timeoutMs) {
  Interrupt* interrupt = t_interrupt;
  // Attach before taking our own lock: the interrupt's lock always comes first.
  if (interrupt) interrupt->Attach(&m_mutex, &m_cv);
  WaitResult result;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [&] { return m_set || (interrupt && interrupt->Requested()); };
    bool woke;
    if (timeoutMs == 0xFFFFFFFFu) {
      m_cv.wait(lock, ready);
      woke = true;
    } else {
      woke = m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    // A set event wins over a stop request that is also pending; the request stays set and ends
    // the next wait.
    if (woke && m_set) {
      if (!m_manual) m_set = false;
      result = WaitResult::Signaled;
    } else if (woke) {
      result = WaitResult::Interrupted;
    } else {
      result = WaitResult::Timeout;
    }
  }
  // Runs after the event's lock is released, since Detach takes the interrupt's lock; once it
  // returns, Request no longer reaches this event.
  if (interrupt) interrupt->Detach();
  return result;
}

WaitResult Sleep(uint32_t ms) {
  if (ms == 0) return StopRequested() ? WaitResult::Interrupted : WaitResult::Timeout;
  // Nothing sets this event, so only the time-out or an interrupt ends the wait.
  Event never;
  WaitResult r = never.Wait(ms);
  return r == WaitResult::Interrupted ? r : WaitResult::Timeout;
}

}  // namespace platform
