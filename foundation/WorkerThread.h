// Base class of every object that owns one background thread.
//
// The thread calls Run() again and again until it returns 0 or a stop is requested. Stop asks
// the thread to end cooperatively: it sets the state to "stop requested" and wakes every
// interruptible wait of the thread (platform::Event::Wait, platform::Sleep). A thread that has
// not ended within about four thirds of the time-out is given up: it is traced, detached and
// keeps its shared state alive until its Run returns; the object is stopped at once, but cannot
// be started again, nor destroyed, before that late thread has ended.
//
// Derived classes stop their thread in their own destructor, before their members go away.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Types.h"

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

class CWorkerThread {
 public:
  enum { STATE_STOPPED = 0, STATE_RUNNING = 1, STATE_STOP_REQUESTED = 2 };
  // Exit codes: the thread ended by itself, or was given up by Stop.
  static constexpr int EXIT_NORMAL = 42;
  static constexpr int EXIT_FORCED = -42;

  CWorkerThread();
  virtual ~CWorkerThread();
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;

  // One work step on the worker thread: non-zero to be called again, 0 to end the thread.
  virtual int Run();

  // Starts the thread at the given priority (THREAD_PRIORITY_*). FALSE when not stopped, when a
  // given-up thread of this object still runs, or when no thread can be created.
  BOOL Start(int priority = THREAD_PRIORITY_NORMAL);
  // FALSE when the state was not running (in the stop-requested state it still waits up to the
  // time-out for the end); TRUE otherwise: the thread ended, was given up, or is the caller.
  BOOL Stop(DWORD timeoutMs);
  // TRUE while the state is running; Run loops poll it. Any thread, no lock.
  BOOL IsRunning() const;

  int GetState() const;
  int64_t GetStartTime() const;  // seconds since 1970, of the last successful Start
  int GetPriority() const;       // in force, THREAD_PRIORITY_ERROR_RETURN without a thread
  DWORD GetThreadID() const;     // kernel thread id, 0 without a thread
  int GetExitCode() const;       // of the last thread that ended; 0 before any

  // The wait limit W of Stop: two thirds of the time-out, at least 100 ms.
  static DWORD StopWaitLimit(DWORD timeoutMs);

  struct Shared;
  struct ThreadRecord;

 private:
  static void ThreadProc(std::shared_ptr<Shared> shared, std::shared_ptr<ThreadRecord> record,
                         CWorkerThread* self);

  std::shared_ptr<Shared> m_shared;
};
