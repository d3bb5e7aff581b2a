// The core of every object that owns one background thread (the subsystems' CWorkerThread is
// this under its own names, foundation/WorkerThread.h; the media layer's streaming threads use
// it too).
//
// The thread calls Run() again and again until it returns 0 or a stop is requested. Stop asks
// the thread to end cooperatively: it sets the state to "stop requested" and wakes every
// interruptible wait of the thread (platform::Event::Wait, platform::Sleep). A thread that has
// not ended within about four thirds of the time-out is given up: it is traced, detached and
// keeps the thread's shared state alive until its Run returns; the object is stopped at once,
// but cannot be started again before that late thread has ended.
//
// Destruction: a given-up thread may still be inside Run, using the members of the derived
// class. So the destructor of every derived class calls StopAndWait first, before its members
// go: it stops the thread like Stop and then waits, traced, until a given-up Run has returned.
// (The base destructor waits as well, but by then the derived members are gone already; it
// traces that as an error and counts it, ForgottenStops.) A class that merely needs a thread
// is better off owning the thread object as its last-declared member, so that it is stopped
// before any member its Run uses goes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

class WorkerThread {
 public:
  enum { kStopped = 0, kRunning = 1, kStopRequested = 2 };
  // Exit codes: the thread ended by itself, or was given up by Stop.
  static constexpr int kExitNormal = 42;
  static constexpr int kExitForced = -42;
  // The priority of an object without a thread.
  static constexpr int kNoPriority = 0x7FFFFFFF;

  WorkerThread();
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // One work step on the worker thread: non-zero to be called again, 0 to end the thread.
  virtual int Run();

  // Starts the thread at the given priority (platform/threads/Priority.h scale). False when not
  // stopped, when a given-up thread of this object still runs, or when no thread can be created.
  bool Start(int priority);
  // False when the state was not running (in the stop-requested state it still waits up to the
  // time-out for the end); true otherwise: the thread ended, was given up, or is the caller.
  bool Stop(uint32_t timeoutMs);
  // Stop, then without limit until no thread of this object runs any more, given-up ones
  // included (traced while it waits). For destructors; not from the worker thread itself.
  void StopAndWait(uint32_t timeoutMs);
  // True while the state is running; Run loops poll it. Any thread, no lock.
  bool IsRunning() const;

  int GetState() const;
  int64_t GetStartTime() const;  // seconds since 1970, of the last successful Start
  int GetPriority() const;       // in force, kNoPriority without a thread
  uint32_t GetThreadID() const;  // kernel thread id, 0 without a thread
  int GetExitCode() const;       // of the last thread that ended; 0 before any

  // The wait limit W of Stop: two thirds of the time-out, at least 100 ms.
  static uint32_t StopWaitLimit(uint32_t timeoutMs);
  // How many objects of this process reached this base's destructor with their thread still
  // running: a derived destructor without StopAndWait. The tests fail the test that did it.
  static int ForgottenStops();

  struct Shared;
  struct ThreadRecord;

 private:
  static void ThreadProc(std::shared_ptr<Shared> shared, std::shared_ptr<ThreadRecord> record,
                         WorkerThread* self);
  // Waits, traced, until the state is stopped and no given-up thread runs; `lock` holds the
  // shared lock.
  void WaitForEnd(std::unique_lock<std::recursive_mutex>& lock, const char* trace);

  std::shared_ptr<Shared> m_shared;
};

}  // namespace platform
