#include "tests/platform/media/support/GraphEvents.h"

#include <chrono>

namespace media_test {

// The limit is only where a test gives up on an event that never comes: a sanitizer build on a
// busy machine runs the graphs many times slower, and a change that takes seconds there must
// not fail for it.
bool WaitUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    (void)platform::Sleep(10);
  }
  return true;
}

using platform::media::GraphEvent;

void GraphEvents::Attach(platform::media::Graph& graph) {
  graph.SetEventHandler([this](const GraphEvent& e) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_list.push_back(e);
    m_arrived.Set();
  });
}

bool GraphEvents::WaitFor(platform::media::GraphEventCode code) {
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (const GraphEvent& e : m_list)
        if (e.code == code) return true;
    }
    m_arrived.Wait(50);
  }
  return false;
}

std::vector<GraphEvent> GraphEvents::List() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_list;
}

}  // namespace media_test
