// A component that records what reaches its input, for the media tests.
#pragma once

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/media/Component.h"
#include "platform/media/Graph.h"
#include "platform/threads/Wait.h"
#include "tests/platform/media/TsBuilder.h"

namespace media_test {

struct Received {
  Bytes data;
  int64_t pts, dts;
  bool discontinuity, unitStart;
  uint16_t pid;
  int64_t clock;
  int64_t arrival;
};

class TestSink : public platform::media::Component {
 public:
  explicit TestSink(platform::media::MediaType accepts = platform::media::MediaType::Anything());

  platform::media::Pin* Input() const { return m_input; }
  std::vector<Received> Samples() const;
  Bytes AllBytes() const;  // every sample's bytes, in order
  size_t Count() const;
  int EndOfStreams() const;
  // Waits (up to 10 s) until at least `bytes` bytes have arrived.
  bool WaitForBytes(size_t bytes);
  bool WaitForEndOfStream();

  void Receive(platform::media::Pin& input, const platform::media::Sample& sample) override;
  void EndOfStream(platform::media::Pin& input) override;

 private:
  platform::media::Pin* m_input;
  mutable std::mutex m_lock;
  std::vector<Received> m_samples;
  size_t m_bytes = 0;
  int m_ends = 0;
  platform::Event m_changed;
};

// Adds a component to the graph and hands back its pointer.
template <class T>
T* AddTo(platform::media::Graph& g, std::unique_ptr<T> c, const char* name = "") {
  T* raw = c.get();
  EXPECT_EQ(g.Add(std::move(c), name), platform::media::Result::Ok);
  return raw;
}

// A graph of one source component and a test sink on its output.
template <class Source>
struct SourceGraph {
  platform::media::Graph graph;
  Source* source = AddTo(graph, std::make_unique<Source>());
  TestSink* sink = AddTo(graph, std::make_unique<TestSink>());
  SourceGraph() {
    EXPECT_EQ(graph.ConnectDirect(*source->Output(), *sink->Input()), platform::media::Result::Ok);
  }
};

}  // namespace media_test
