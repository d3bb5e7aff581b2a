// Base class of every object that owns one background thread.
//
// The thread calls Run() again and again until it returns 0 or a stop is requested. Stop asks
// the thread to end cooperatively: it sets the state to "stop requested" and wakes every
// interruptible wait of the thread (platform::Event::Wait, platform::Sleep). A thread that has
// not ended within about four thirds of the time-out is given up: it is traced, detached and
// keeps its shared state alive until its Run returns; the object is stopped at once, but cannot
// be started again before that late thread has ended.
//
// A given-up thread may still be inside Run and use the members of the derived class. So the
// destructor of every derived class stops its thread with StopAndWait, before its members go:
// Stop with the class's own time-out, then a wait, traced, until a given-up Run has returned.
// An object is therefore never destroyed under its thread.
//
// The thread machinery is the platform layer's (platform/threads/WorkerThread.h); this class
// gives it the names and the value types the subsystems use.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"
#include "platform/threads/WorkerThread.h"

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = platform::WorkerThread::kNoPriority;

class CWorkerThread : public platform::WorkerThread {
 public:
  enum {
    STATE_STOPPED = kStopped,
    STATE_RUNNING = kRunning,
    STATE_STOP_REQUESTED = kStopRequested,
  };
  // Exit codes: the thread ended by itself, or was given up by Stop.
  static constexpr int EXIT_NORMAL = kExitNormal;
  static constexpr int EXIT_FORCED = kExitForced;

  // Run (the work step) is platform::WorkerThread::Run: non-zero to be called again, 0 to end.

  // Starts the thread at the given priority (THREAD_PRIORITY_*). FALSE when not stopped, when a
  // given-up thread of this object still runs, or when no thread can be created.
  BOOL Start(int priority = THREAD_PRIORITY_NORMAL) {
    return platform::WorkerThread::Start(priority) ? TRUE : FALSE;
  }
  // FALSE when the state was not running (in the stop-requested state it still waits up to the
  // time-out for the end); TRUE otherwise: the thread ended, was given up, or is the caller.
  BOOL Stop(DWORD timeoutMs) { return platform::WorkerThread::Stop(timeoutMs) ? TRUE : FALSE; }
  // TRUE while the state is running; Run loops poll it. Any thread, no lock.
  BOOL IsRunning() const { return platform::WorkerThread::IsRunning() ? TRUE : FALSE; }

  DWORD GetThreadID() const { return platform::WorkerThread::GetThreadID(); }
  // The wait limit W of Stop: two thirds of the time-out, at least 100 ms.
  static DWORD StopWaitLimit(DWORD timeoutMs) {
    return platform::WorkerThread::StopWaitLimit(timeoutMs);
  }
};
