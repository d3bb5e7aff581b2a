/*
 * Runs the body on a worker thread and keeps that thread's id for IsCurrent to compare with.
 */
#include "platform/media/StreamingThread.h"

namespace platform::media {

namespace {
constexpr int kNormalPriority = 0;  // platform/threads/Priority.h scale
}  // namespace

bool StreamingThread::Start() { return platform::WorkerThread::Start(kNormalPriority); }

void StreamingThread::Stop() {
  (void)platform::WorkerThread::Stop(kStopLimitMs);
  m_id.store(std::thread::id{});
}

void StreamingThread::StopAndWait() {
  platform::WorkerThread::StopAndWait(kStopLimitMs);
  // A finished thread's id may be reused, and a stale one would match an unrelated thread.
  m_id.store(std::thread::id{});
}

int StreamingThread::Run() {
  m_id.store(std::this_thread::get_id());
  return m_body() ? 1 : 0;
}

}  // namespace platform::media
