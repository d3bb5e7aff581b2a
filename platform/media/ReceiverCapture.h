// A receiver's capture component: the transport stream of the receiver on its output
// ("Output", transport packets), pushed on its own streaming thread. Its input takes the link
// from the tuner of the same receiver (the mediums match only there); it needs none to stream.
//
// The device's stream listener queues the packets (bounded: when the graph falls behind, new
// packets are dropped, counted, and the next sample carries the discontinuity flag). While the
// tuner retunes the device, what arrives is dropped; the first sample of the new multiplex
// carries the discontinuity flag, as does the first after the device's own discontinuities.
// The removal of the receiver while the graph runs ends the stream with a source error event
// (detail DeviceRemoved); starting on a removed receiver fails with DeviceRemoved.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/Devices.h"
#include "platform/media/PushSource.h"
#include "platform/media/ReceiverFacts.h"
#include "platform/media/RemovalWatch.h"
#include "platform/threads/Wait.h"

namespace platform::media {

struct CaptureStatistics {
  uint64_t packets = 0;         // packets received from the device
  uint64_t droppedPackets = 0;  // dropped: the queue was full
  uint64_t retuneDrops = 0;     // dropped while the tuner retuned
};

class ReceiverCapture : public PushSource {
 public:
  // What the queue holds by default (about two seconds of a busy multiplex).
  static constexpr size_t kQueueLimitBytes = 8 * 1024 * 1024;

  ReceiverCapture(ReceiverFacts facts, std::shared_ptr<platform::Device> device, std::string name);
  ~ReceiverCapture() override;

  Pin* Input() const { return m_input; }
  const ReceiverFacts& Facts() const { return m_facts; }
  CaptureStatistics GetStatistics() const;
  // How much the queue holds at most (at least one packet); any thread.
  void SetQueueLimit(size_t bytes);

  // The tuner of the receiver around a tuning (any thread but the device's stream thread).
  void BeginRetune();
  void EndRetune();

  // While held, what arrives stays queued (up to the queue's limit) instead of going out, also
  // across a stop and a new start of the graph: a graph that stops to change its decoders loses
  // nothing of the stream, and what came meanwhile follows in order once it is released. The
  // graph's thread only; a release while the graph is stopped closes the stream the stop left
  // open.
  void HoldStream();
  void ReleaseStream();

 protected:
  Result OpenStream() override;
  void CloseStream() override;
  ReadStatus ReadSome(uint8_t* buffer, size_t capacity, size_t* got) override;

 private:
  struct Chunk {
    std::vector<uint8_t> bytes;
    size_t taken = 0;
    bool discontinuity = false;
    int64_t arrival = 0;  // steady clock, ns
  };

  void OnPackets(const uint8_t* packets, size_t count, bool discontinuity);
  size_t TakeQueued(uint8_t* buffer, size_t capacity);
  void ClearQueue();

  const ReceiverFacts m_facts;
  std::shared_ptr<platform::Device> m_device;
  Pin* m_input;
  platform::Event m_ready;  // auto-reset: data queued, or the receiver went away
  RemovalWatch m_removal;
  uint64_t m_listener = 0;  // graph thread only

  mutable std::mutex m_queueLock;
  std::deque<Chunk> m_queue;
  // Buffers of chunks already read, reused for the next ones so that a running stream queues
  // without allocating.
  std::vector<std::vector<uint8_t>> m_spare;
  size_t m_queuedBytes = 0;
  size_t m_queueLimit = kQueueLimitBytes;
  bool m_retuning = false;
  bool m_nextDiscontinuity = false;  // the next chunk queued starts after a gap
  bool m_overflowing = false;
  bool m_held = false;
  bool m_streamOpen = false;  // between OpenStream and CloseStream (graph thread only)
  CaptureStatistics m_statistics;
};

}  // namespace platform::media
