#include "platform/threads/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/threads/Priority.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "platform/trace/Trace.h"

namespace platform {

struct WorkerThread::ThreadRecord {
  Interrupt interrupt;
  uint32_t threadId = 0;
  bool done = false;    // the thread procedure has finished with everything but its return
  bool forced = false;  // Stop gave the thread up; it counts in Shared::lateThreads
};

// Lives as long as the object or any of its threads, whichever is longer.
struct WorkerThread::Shared {
  std::recursive_mutex lock;
  std::condition_variable_any changed;  // state back to 0, or a thread done
  std::atomic<int> state{kStopped};
  std::shared_ptr<ThreadRecord> thread;  // the registered thread; none while stopped
  int64_t startTime = 0;
  int priority = kNoPriority;
  uint32_t threadId = 0;
  int exitCode = 0;
  int lateThreads = 0;  // given-up threads whose Run has not returned yet

  void ResetLocked() {
    state = kStopped;
    thread.reset();
    priority = kNoPriority;
    threadId = 0;
  }
};

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_forgottenStops{0};

uint32_t ElapsedMs(Clock::time_point since) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

WorkerThread::WorkerThread() : m_shared(std::make_shared<Shared>()) {}

WorkerThread::~WorkerThread() {
  std::unique_lock<std::recursive_mutex> lock(m_shared->lock);
  if (m_shared->state != kStopped || m_shared->lateThreads != 0) ++g_forgottenStops;
  // The derived class should have waited in its own destructor: its members are gone already,
  // and freeing the object under a running thread would be worse still than waiting here.
  WaitForEnd(lock, "WorkerThread::~WorkerThread() thread still running, waiting for its end!");
}

void WorkerThread::WaitForEnd(std::unique_lock<std::recursive_mutex>& lock, const char* trace) {
  Shared& s = *m_shared;
  if (s.state == kStopped && s.lateThreads == 0) return;
  TraceErr("%s", trace);
  if (s.state == kRunning) s.state = kStopRequested;
  if (s.thread) s.thread->interrupt.Request();
  s.changed.wait(lock, [&] { return s.state == kStopped && s.lateThreads == 0; });
}

void WorkerThread::StopAndWait(uint32_t timeoutMs) {
  Stop(timeoutMs);
  std::unique_lock<std::recursive_mutex> lock(m_shared->lock);
  if (m_shared->thread && m_shared->thread->threadId == CurrentThreadId()) {
    TraceErr("WorkerThread::StopAndWait() from the thread itself: it cannot wait for its end!");
    return;
  }
  WaitForEnd(lock, "WorkerThread::StopAndWait() a given-up thread still runs, waiting for it!");
}

int WorkerThread::Run() { return 1; }

int WorkerThread::ForgottenStops() { return g_forgottenStops.load(); }

uint32_t WorkerThread::StopWaitLimit(uint32_t timeoutMs) {
  uint32_t w = static_cast<uint32_t>((2ull * timeoutMs) / 3);
  return w < 100 ? 100 : w;
}

bool WorkerThread::Start(int priority) {
  Shared& s = *m_shared;
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  if (s.state != kStopped) return false;
  if (s.lateThreads > 0) {
    TraceErr("WorkerThread::Start() refused: a given-up thread of this object still runs!");
    return false;
  }
  s.state = kRunning;
  auto record = std::make_shared<ThreadRecord>();
  auto started = std::make_shared<std::promise<int>>();
  std::future<int> applied = started->get_future();
  try {
    std::thread t([shared = m_shared, record, self = this, priority, started]() mutable {
      record->threadId = CurrentThreadId();
      started->set_value(ApplyThreadPriority(priority));
      started.reset();
      ThreadProc(std::move(shared), std::move(record), self);
    });
    t.detach();  // its end is signalled through the record, never joined
  } catch (const std::system_error&) {
    s.state = kStopped;
    return false;
  }
  int inForce = applied.get();
  if (inForce != priority)
    TraceWarning("WorkerThread::Start() priority %d refused, thread runs at %d", priority,
                 inForce);
  s.thread = record;
  s.startTime = static_cast<int64_t>(time(nullptr));
  s.priority = inForce;
  s.threadId = record->threadId;
  return true;
}

void WorkerThread::ThreadProc(std::shared_ptr<Shared> shared,
                               std::shared_ptr<ThreadRecord> record, WorkerThread* self) {
  Shared& s = *shared;
  {
    ScopedInterrupt scope(&record->interrupt);
    while (s.state == kRunning) {
      if (self->Run() == 0) break;
    }
  }
  {
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.thread == record) {
      s.ResetLocked();
      s.exitCode = kExitNormal;
    }
    s.changed.notify_all();
  }
  TraceMsg("Leave WorkerThread");
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  record->done = true;
  if (record->forced) --s.lateThreads;
  s.changed.notify_all();
}

bool WorkerThread::Stop(uint32_t timeoutMs) {
  Shared& s = *m_shared;
  std::shared_ptr<ThreadRecord> record;
  {
    std::unique_lock<std::recursive_mutex> lock(s.lock);
    if (s.state != kRunning) {
      // A stop is already pending (asked by the worker itself, or by another caller): keep the
      // answer, but let the caller rely on the thread having ended when it returns.
      if (s.state == kStopRequested && s.thread &&
          s.thread->threadId != CurrentThreadId()) {
        auto rec = s.thread;
        s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return rec->done; });
      }
      return false;
    }
    s.state = kStopRequested;
    record = s.thread;
    if (record) record->interrupt.Request();
  }
  auto begin = Clock::now();
  if (record && record->threadId == CurrentThreadId()) {
    TraceMsg("Thread tries to stop itself!");
    TraceMsg("ThreadEndTime = %u [%u] !", ElapsedMs(begin), timeoutMs);
    return true;
  }

  const auto limit = std::chrono::milliseconds(StopWaitLimit(timeoutMs));
  std::unique_lock<std::recursive_mutex> lock(s.lock);
  bool polled = s.changed.wait_for(lock, limit, [&] { return s.state == kStopped; });
  if (polled) TraceMsg("\n\nHurra !!!");
  // Also after a timely state change, wait for the procedure's last steps, so that nothing of
  // the thread runs once Stop has returned.
  bool ended = !record || s.changed.wait_for(lock, limit, [&] { return record->done; });
  if (polled && ended) {
    TraceMsg("ThreadEndTime = %u [%u] !", ElapsedMs(begin), timeoutMs);
    return true;
  }
  if (record && !record->done && s.thread == record) {
    TraceImportant("\n W O R K E R T H R E A D ");
    TraceImportant("Terminate WorkerThread (Timeout = %u)!!!", timeoutMs);
    s.ResetLocked();
    s.exitCode = kExitForced;
    // The late thread gives its count back when its Run finally returns.
    record->forced = true;
    ++s.lateThreads;
  }
  return true;
}

bool WorkerThread::IsRunning() const { return m_shared->state == kRunning; }

int WorkerThread::GetState() const { return m_shared->state; }

int64_t WorkerThread::GetStartTime() const {
  std::lock_guard<std::recursive_mutex> guard(m_shared->lock);
  return m_shared->startTime;
}

int WorkerThread::GetPriority() const {
  std::lock_guard<std::recursive_mutex> guard(m_shared->lock);
  return m_shared->priority;
}

uint32_t WorkerThread::GetThreadID() const {
  std::lock_guard<std::recursive_mutex> guard(m_shared->lock);
  return m_shared->threadId;
}

int WorkerThread::GetExitCode() const {
  std::lock_guard<std::recursive_mutex> guard(m_shared->lock);
  return m_shared->exitCode;
}

}  // namespace platform
