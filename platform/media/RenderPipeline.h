// The one GStreamer pipeline of a graph, shared by the graph's decoders and renderers (which
// keep it while they are paused or running). Each member adds its own bin; the pipeline runs
// on the system clock, as a live pipeline (nothing waits for a preroll), so that pictures and
// sound are timed by one clock and a stream that carries nothing holds nobody up.
//
// Threading: Add, Remove, Play, Pause and Stop come from the graph's thread during state
// changes. RunningTimeNs and TimeBase from the streaming threads. Watch handlers run on the
// thread that posts the message and must return quickly.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/StreamTimeBase.h"

namespace platform::media {

class Graph;

class RenderPipeline {
 public:
  // The pipeline of the graph, made on first use; nullptr when GStreamer cannot start.
  static std::shared_ptr<RenderPipeline> Of(Graph& graph);

  RenderPipeline();
  ~RenderPipeline();
  RenderPipeline(const RenderPipeline&) = delete;
  RenderPipeline& operator=(const RenderPipeline&) = delete;

  // A bin joins the pipeline, which takes a reference of its own, or leaves it.
  bool Add(GstElement* bin);
  void Remove(GstElement* bin);

  // Idempotent: every member asks for every step, the first one takes it.
  void Play();
  void Pause();
  void Stop();

  int64_t RunningTimeNs() const;
  // The pipeline element, to look into (its sinks' pads); its state is the members' to change.
  GstElement* Element() const { return m_pipeline; }
  StreamTimeBase& TimeBase() { return m_timeBase; }
  // A renderer whose sink does not follow the clock (as fast as possible) turns the time
  // base's clock check off until the next stop.
  void AddUnsynchronisedSink();

  // Messages posted by elements inside `bin` reach the handler; after Unwatch returns it is
  // not called again.
  using MessageHandler = std::function<void(GstMessage*)>;
  void Watch(GstElement* bin, MessageHandler handler);
  void Unwatch(GstElement* bin);

 private:
  static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);
  void Dispatch(GstMessage* message);
  void TraceProblem(GstMessage* message);

  GstElement* m_pipeline = nullptr;
  GstClock* m_clock = nullptr;
  std::mutex m_stateLock;
  GstState m_target = GST_STATE_NULL;
  StreamTimeBase m_timeBase;
  bool m_unsynchronised = false;
  std::mutex m_watchLock;  // held while a handler runs
  std::vector<std::pair<GstElement*, MessageHandler>> m_watches;
};

// A decoder's or renderer's part of the pipeline: its bin, from the graph's step out of
// Stopped to its step back. Thread-safe.
class PipelineMember {
 public:
  // The bin (the caller's reference, floating or not, is taken over) joins the pipeline; false,
  // with the bin freed, when it cannot.
  bool Join(std::shared_ptr<RenderPipeline> pipeline, GstElement* bin);
  // A step of the graph's state: the pipeline plays or pauses; at the stop it stops, and the
  // bin leaves it and is freed.
  void Step(GraphState to);
  std::shared_ptr<RenderPipeline> Pipeline() const;

 private:
  mutable std::mutex m_lock;
  std::shared_ptr<RenderPipeline> m_pipeline;
  GstElement* m_bin = nullptr;
};

// A bin of the elements (floating or not) linked in this order, whose pad "sink" is the first
// one's; nullptr, with the elements freed, when one is missing or they do not link. The bin is
// the caller's reference and no longer floating: sinking it again would add a reference that
// nobody gives back.
GstElement* MakeChainBin(const std::vector<GstElement*>& chain);

// The first of the sinks that gets ready (it opens its device or display then), as a reference
// of the caller's; nullptr when none does.
GstElement* MakeReadySink(const std::vector<std::string>& candidates);

// Sets the sinks inside `sink` (the element itself, or the sinks of a bin such as
// autoaudiosink, which has them once it is ready) to follow the clock or not. In a live
// pipeline they never wait for a preroll; elsewhere they keep prerolling, so that a paused
// pipeline shows its picture.
void ConfigureSinks(GstElement* sink, bool synchronised, bool live = true);
// True when `sink` is, or only holds, a sink that discards everything.
bool IsNullSink(GstElement* sink);

// Watches what reaches a sink's pad: counts the buffers, and reports the stream's caps and its
// end. The callbacks run on the streaming thread.
class SinkProbe {
 public:
  std::function<void(GstCaps*)> onCaps;
  std::function<void()> onEnd;

  void Attach(GstElement* sink);
  uint64_t Buffers() const { return m_buffers.load(std::memory_order_relaxed); }

 private:
  static GstPadProbeReturn OnProbe(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  std::atomic<uint64_t> m_buffers{0};
};

}  // namespace platform::media
