// Records the events a graph reports, and waits for what a graph does, for the media tests.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/media/Graph.h"
#include "platform/threads/Wait.h"

namespace media_test {

// Polls until the condition holds (up to 90 s), for what the pipeline reports no event for.
bool WaitUntil(const std::function<bool()>& done);

class GraphEvents {
 public:
  void Attach(platform::media::Graph& graph);
  // Waits (up to 10 s) until an event of the code has arrived.
  bool WaitFor(platform::media::GraphEventCode code);
  std::vector<platform::media::GraphEvent> List() const;

 private:
  mutable std::mutex m_lock;
  std::vector<platform::media::GraphEvent> m_list;
  platform::Event m_arrived;
};

}  // namespace media_test
