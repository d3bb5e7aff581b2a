// Queues and timers of the EN 50221 stack, and the scheduler behind CI_MainLoop.
//
// Six queues of 64 messages, one per task, and 30 periodic timers. Nothing here locks: every
// call comes from inside a stack operation, serialised by the host front's stack lock.
#pragma once

#include <array>

#include "driver/ci/CiDefs.h"

class CCIDriver;

class CItcHlp {
 public:
  static constexpr int kQueues = 6;
  static constexpr int kQueueSize = 64;
  static constexpr int kTimers = 30;

  explicit CItcHlp(CCIDriver& owner) : m_owner(owner) {}
  virtual ~CItcHlp() = default;
  CItcHlp(const CItcHlp&) = delete;
  CItcHlp& operator=(const CItcHlp&) = delete;

  // Empties every queue and frees every timer; returns 1.
  int ITC_Init();
  // Queues the message for the task in the low nibble of the route byte. Returns 1 when
  // queued; 0 when that queue is full or the route names no task: the message and its data
  // block are then dropped with an error trace.
  int ITC_MsgSend(BYTE route, ITC_Msg&& msg);
  // Takes the oldest message of the task's queue; false when it is empty.
  bool ITC_Receive(BYTE task, BYTE& route, ITC_Msg& msg);
  bool ITC_QueueEmpty(BYTE task) const;
  int ITC_QueueCount(BYTE task) const;

  // Arms the timer `id` of the owner task: an armed timer with that id is re-armed, otherwise
  // a free one is taken. Returns the id, or 0 when all timers are in use (or id is 0).
  WORD ITC_SetTimer(WORD id, BYTE owner, DWORD intervalMs);
  // Frees the timer with that id (no effect when none); returns 0.
  int ITC_KillTimer(WORD id);
  bool ITC_TimerArmed(WORD id) const;

  DWORD ITC_GetTime() const { return m_now; }
  void ITC_SetTime(DWORD now) { m_now = now; }

  // Sends a timer message for every armed timer whose due time has passed, once per
  // distinct time.
  void ITC_CheckTimers();
  // One CI_MainLoop round: timers, card manager, four task steps of the round robin.
  void ITC_Schedule();

 private:
  struct Queue {
    std::array<ITC_Msg, kQueueSize> messages;
    std::array<BYTE, kQueueSize> routes{};
    int count = 0;
    int readIndex = 0;
  };
  struct Timer {
    WORD key = 0;  // 0 = free
    BYTE owner = 0;
    DWORD interval = 0;
    DWORD due = 0xFFFFFFFF;
  };

  void RunStep(int step);
  void RunPhysicalStep();

  CCIDriver& m_owner;
  std::array<Queue, kQueues> m_queues;
  std::array<Timer, kTimers> m_timers;
  DWORD m_now = 0;
  DWORD m_lastCheck = 0;
  bool m_checked = false;
  bool m_polled = false;
  DWORD m_nextPoll = 0;
  int m_robin = 0;
};
