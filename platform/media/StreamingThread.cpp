#include "platform/media/StreamingThread.h"

namespace platform::media {

bool StreamingThread::Start() { return CWorkerThread::Start() != FALSE; }

void StreamingThread::Stop() {
  (void)CWorkerThread::Stop(kStopLimitMs);
  m_id.store(std::thread::id{});
}

int StreamingThread::Run() {
  m_id.store(std::this_thread::get_id());
  return m_body() ? 1 : 0;
}

}  // namespace platform::media
