#include "foundation/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "foundation/Trace.h"
#include "platform/threads/Priority.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"

struct CWorkerThread::ThreadRecord {
  platform::Interrupt interrupt;
  DWORD threadId = 0;
  bool done = false;    // the thread procedure has finished with everything but its return
  bool forced = false;  // Stop gave the thread up; it counts in Shared::lateThreads
};

// Lives as long as the object or any of its threads, whichever is longer.
struct CWorkerThread::Shared {
  std::recursive_mutex lock;
  std::condition_variable_any changed;  // state back to 0, or a thread done
  std::atomic<int> state{STATE_STOPPED};
  std::shared_ptr<ThreadRecord> thread;  // the registered thread; none while stopped
  int64_t startTime = 0;
  int priority = THREAD_PRIORITY_ERROR_RETURN;
  DWORD threadId = 0;
  int exitCode = 0;
  int lateThreads = 0;  // given-up threads whose Run has not returned yet

  void ResetLocked() {
    state = STATE_STOPPED;
    thread.reset();
    priority = THREAD_PRIORITY_ERROR_RETURN;
    threadId = 0;
  }
};

namespace {

using Clock = std::chrono::steady_clock;

DWORD ElapsedMs(Clock::time_point since) {
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

CWorkerThread::CWorkerThread() : m_shared(std::make_shared<Shared>()) {}

CWorkerThread::~CWorkerThread() {
  Shared& s = *m_shared;
  std::unique_lock<std::recursive_mutex> lock(s.lock);
  if (s.state != STATE_STOPPED || s.lateThreads > 0) {
    // The derived part is gone already; freeing the object under a running thread would be
    // worse than waiting for it.
    TraceErr("CWorkerThread::~CWorkerThread() thread still running, waiting for its end!");
    if (s.state == STATE_RUNNING) s.state = STATE_STOP_REQUESTED;
    if (s.thread) s.thread->interrupt.Request();
    s.changed.wait(lock, [&] { return s.state == STATE_STOPPED && s.lateThreads == 0; });
  }
}

int CWorkerThread::Run() { return 1; }

DWORD CWorkerThread::StopWaitLimit(DWORD timeoutMs) {
  DWORD w = static_cast<DWORD>((2ull * timeoutMs) / 3);
  return w < 100 ? 100 : w;
}

BOOL CWorkerThread::Start(int priority) {
  Shared& s = *m_shared;
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (s.state != STATE_STOPPED) return FALSE;
  if (s.lateThreads > 0) {
    TraceErr("CWorkerThread::Start() refused: a given-up thread of this object still runs!");
    return FALSE;
  }
  s.state = STATE_RUNNING;
  auto record = std::make_shared<ThreadRecord>();
  auto started = std::make_shared<std::promise<int>>();
  std::future<int> applied = started->get_future();
  try {
    std::thread t([shared = m_shared, record, self = this, priority, started]() mutable {
      record->threadId = platform::CurrentThreadId();
      started->set_value(platform::ApplyThreadPriority(priority));
      started.reset();
      ThreadProc(std::move(shared), std::move(record), self);
    });
    t.detach();  // its end is signalled through the record, never joined
  } catch (const std::system_error&) {
    s.state = STATE_STOPPED;
    return FALSE;
  }
  int inForce = applied.get();
  if (inForce != priority)
    TraceWarning("CWorkerThread::Start() priority %d refused, thread runs at %d", priority,
                 inForce);
  s.thread = record;
  s.startTime = static_cast<int64_t>(time(nullptr));
  s.priority = inForce;
  s.threadId = record->threadId;
  return TRUE;
}

void CWorkerThread::ThreadProc(std::shared_ptr<Shared> shared,
                               std::shared_ptr<ThreadRecord> record, CWorkerThread* self) {
  Shared& s = *shared;
  {
    platform::ScopedInterrupt scope(&record->interrupt);
    while (s.state == STATE_RUNNING) {
      if (self->Run() == 0) break;
    }
  }
  {
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.thread == record) {
      s.ResetLocked();
      s.exitCode = EXIT_NORMAL;
    }
    s.changed.notify_all();
  }
  TraceMsg("Leave WorkerThread");
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  record->done = true;
  if (record->forced) --s.lateThreads;
  s.changed.notify_all();
}

BOOL CWorkerThread::Stop(DWORD timeoutMs) {
  Shared& s = *m_shared;
  std::shared_ptr<ThreadRecord> record;
  {
    std::unique_lock<std::recursive_mutex> lock(s.lock);
    if (s.state != STATE_RUNNING) {
      // A stop is already pending (asked by the worker itself, or by another caller): keep the
      // answer, but let the caller rely on the thread having ended when it returns.
      if (s.state == STATE_STOP_REQUESTED && s.thread &&
          s.thread->threadId != platform::CurrentThreadId()) {
        auto rec = s.thread;
        s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return rec->done; });
      }
      return FALSE;
    }
    s.state = STATE_STOP_REQUESTED;
    record = s.thread;
    if (record) record->interrupt.Request();
  }
  auto begin = Clock::now();
  if (record && record->threadId == platform::CurrentThreadId()) {
    TraceMsg("Thread tries to stop itself!");
    TraceMsg("ThreadEndTime = %u [%u] !", ElapsedMs(begin), timeoutMs);
    return TRUE;
  }

  const auto limit = std::chrono::milliseconds(StopWaitLimit(timeoutMs));
  std::unique_lock<std::recursive_mutex> lock(s.lock);
  bool polled = s.changed.wait_for(lock, limit, [&] { return s.state == STATE_STOPPED; });
  if (polled) TraceMsg("\n\nHurra !!!");
  // Also after a timely state change, wait for the procedure's last steps, so that nothing of
  // the thread runs once Stop has returned.
  bool ended = !record || s.changed.wait_for(lock, limit, [&] { return record->done; });
  if (polled && ended) {
    TraceMsg("ThreadEndTime = %u [%u] !", ElapsedMs(begin), timeoutMs);
    return TRUE;
  }
  if (record && !record->done && s.thread == record) {
    TraceImportant("\n W O R K E R T H R E A D ");
    TraceImportant("Terminate WorkerThread (Timeout = %u)!!!", timeoutMs);
    s.ResetLocked();
    s.exitCode = EXIT_FORCED;
    // The late thread gives its count back when its Run finally returns.
    record->forced = true;
    ++s.lateThreads;
  }
  return TRUE;
}

BOOL CWorkerThread::IsRunning() const { return m_shared->state == STATE_RUNNING; }

int CWorkerThread::GetState() const { return m_shared->state; }

int64_t CWorkerThread::GetStartTime() const {
  std::lock_guard<std::recursive_mutex> guard(m_shared->lock);
  return m_shared->startTime;
}

int CWorkerThread::GetPriority() const {
  std::lock_guard<std::recursive_mutex> guard(m_shared->lock);
  return m_shared->priority;
}

DWORD CWorkerThread::GetThreadID() const {
  std::lock_guard<std::recursive_mutex> guard(m_shared->lock);
  return m_shared->threadId;
}

int CWorkerThread::GetExitCode() const {
  std::lock_guard<std::recursive_mutex> guard(m_shared->lock);
  return m_shared->exitCode;
}
