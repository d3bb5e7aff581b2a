/*
 * Copies each arriving sample and counts stream ends under one lock, so a test thread can read
 * them while the graph still delivers. Both deliveries set an event after changing the state. The
 * two waits look at the state first and sleep on that event second, until the condition holds or
 * ten seconds have passed.
 */
#include "tests/platform/media/TestSink.h"

#include <chrono>

namespace media_test {

using namespace platform::media;

TestSink::TestSink(MediaType accepts)
    : Component(Guid::FromText("{00000000-0000-0000-0000-00000000BEEF}"), "Test Sink") {
  m_input = AddPin(std::make_unique<Pin>(*this, "In", PinDirection::Input, std::vector{accepts}));
}

void TestSink::Receive(Pin&, const Sample& s) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_samples.push_back(
      Received{Bytes(s.data, s.data + s.size), s.pts, s.dts, s.discontinuity, s.unitStart, s.pid,
               s.clock, s.arrival});
  m_bytes += s.size;
  m_changed.Set();
}

void TestSink::EndOfStream(Pin&) {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_ends;
  m_changed.Set();
}

std::vector<Received> TestSink::Samples() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_samples;
}

Bytes TestSink::AllBytes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  Bytes all;
  for (const Received& r : m_samples) all.insert(all.end(), r.data.begin(), r.data.end());
  return all;
}

size_t TestSink::Count() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_samples.size();
}

int TestSink::EndOfStreams() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_ends;
}

bool TestSink::WaitForBytes(size_t bytes) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_bytes >= bytes) return true;
    }
    // The lock is already released here, because Receive needs it to add the bytes being waited
    // for.
    m_changed.Wait(100);
  }
  return false;
}

bool TestSink::WaitForEndOfStream() {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    // EndOfStreams takes m_lock itself, and a std::mutex must not be locked twice by one thread,
    // so no guard may be held here.
    if (EndOfStreams() > 0) return true;
    m_changed.Wait(100);
  }
  return false;
}

}  // namespace media_test
