// A record of two due times on the millisecond tick count, polled by worker loops and periodic
// handlers. Not locked: each record is used by one thread, or by threads that accept a stale read
// (the GUI thread arms a record the worker polls); its fields are atomic, so such a read is only
// stale, never torn.
#pragma once

#include <atomic>

#include "platform/core/Types.h"

class CTickTimeout {
 public:
  CTickTimeout() = default;

  void SetTimeout(DWORD ms) { m_interval1 = ms; }
  void SetTimeout2(DWORD ms) { m_interval2 = ms; }
  // Due time 1 from now; due time 2 is set only by Enable.
  void Restart();
  BOOL IsEnabled() const { return m_enabled; }
  BOOL IsElapsed() const;
  BOOL IsElapsed2() const;
  // Arms both due times only on a change from disarmed to armed, so enabling an armed record
  // does not restart it; disarming keeps the due times.
  void Enable(BOOL on);

  DWORD GetTimeout() const { return m_interval1; }
  DWORD GetTimeout2() const { return m_interval2; }

 private:
  std::atomic<DWORD> m_due1{0};
  std::atomic<DWORD> m_interval1{0};
  std::atomic<DWORD> m_interval2{0};
  std::atomic<DWORD> m_due2{0};
  std::atomic<BOOL> m_enabled{FALSE};
};
