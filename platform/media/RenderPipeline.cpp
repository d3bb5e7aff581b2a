/*
 * Runs one GStreamer pipeline per graph, to which the graph's members add their bins. A member
 * joins with a bin and passes on the graph's state steps; the first member to ask for a state
 * changes the whole pipeline, and the others find it already set. Bus messages are handled on the
 * thread that posts them and go to the handlers watching the bin they came from. Helpers build the
 * bins, choose and configure sinks, and count what reaches a sink.
 */
#include "platform/media/RenderPipeline.h"

#include <map>
#include <utility>

#include "platform/media/Graph.h"
#include "platform/media/GstSupport.h"
#include "platform/media/MediaTrace.h"

namespace platform::media {

// The map holds weak references, so the members keep the pipeline alive and it goes with the last
// of them. The lock covers both lookup and creation, so that simultaneous callers for one graph
// get the same pipeline. Null means that GStreamer could not be initialised.
std::shared_ptr<RenderPipeline> RenderPipeline::Of(Graph& graph) {
  static std::mutex lock;
  static std::map<Graph*, std::weak_ptr<RenderPipeline>> pipelines;
  if (!gst::Initialise()) return nullptr;
  std::lock_guard<std::mutex> guard(lock);
  std::erase_if(pipelines, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<RenderPipeline>& slot = pipelines[&graph];
  std::shared_ptr<RenderPipeline> pipeline = slot.lock();
  if (!pipeline) {
    pipeline = std::make_shared<RenderPipeline>();
    slot = pipeline;
  }
  return pipeline;
}

namespace {

// The render pipelines that exist, counted from their making to GStreamer's freeing of them
// (not to our release), so a pipeline someone else still holds stays counted.
std::atomic<int> g_livePipelines{0};

void OnPipelineFreed(gpointer, GObject*) {
  trace::Info("Media: render pipeline freed, %d live", g_livePipelines.fetch_sub(1) - 1);
}

}  // namespace

RenderPipeline::RenderPipeline() {
  m_pipeline = gst_pipeline_new(nullptr);
  // Turns the floating reference into one this object owns, which the destructor gives back.
  gst_object_ref_sink(m_pipeline);
  g_object_weak_ref(G_OBJECT(m_pipeline), &OnPipelineFreed, nullptr);
  trace::Info("Media: render pipeline made, %d live", g_livePipelines.fetch_add(1) + 1);
  m_clock = gst_system_clock_obtain();
  gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), m_clock);
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
  gst::HandOver(this);
  gst_bus_set_sync_handler(bus, &RenderPipeline::OnBusMessage, this, nullptr);
  gst_object_unref(bus);
}

RenderPipeline::~RenderPipeline() {
  // Comes first: going to NULL ends the streaming threads, which until then may still post
  // messages to the handler that uses this object.
  gst_element_set_state(m_pipeline, GST_STATE_NULL);
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_pipeline));
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  // What the elements post while they go would wait on the bus for good, holding them.
  gst_bus_set_flushing(bus, TRUE);
  gst_object_unref(bus);
  gst_object_unref(m_pipeline);
  gst_object_unref(m_clock);
  gst::TakeOver(this);  // the streaming threads' last messages are behind us
}

bool RenderPipeline::Add(GstElement* bin) {
  if (!gst_bin_add(GST_BIN(m_pipeline), bin)) {
    trace::Error("Media: cannot add %s to the pipeline", GST_ELEMENT_NAME(bin));
    return false;
  }
  return true;
}

void RenderPipeline::Remove(GstElement* bin) {
  // GStreamer requires an element to be in NULL before it is freed, and the removal below may drop
  // the last reference to the bin.
  gst_element_set_state(bin, GST_STATE_NULL);
  gst_bin_remove(GST_BIN(m_pipeline), bin);
}

void RenderPipeline::Play() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  if (m_target == GST_STATE_PLAYING) return;
  // Settled before the state change, so sinks must have called AddUnsynchronisedSink by the time
  // the first member asks to play.
  m_timeBase.SetClockCheck(!m_unsynchronised);
  m_target = GST_STATE_PLAYING;
  if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    trace::Error("Media: the render pipeline cannot run");
}

void RenderPipeline::Pause() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  if (m_target == GST_STATE_PAUSED) return;
  m_target = GST_STATE_PAUSED;
  gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
}

void RenderPipeline::Stop() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  if (m_target == GST_STATE_NULL) return;
  m_target = GST_STATE_NULL;
  gst_element_set_state(m_pipeline, GST_STATE_NULL);
  // Reset only once the pipeline is in NULL, when its streaming threads no longer run. The
  // unsynchronised mark goes too, so sinks have to announce themselves again for the next run.
  m_timeBase.Reset();
  m_unsynchronised = false;
}

void RenderPipeline::AddUnsynchronisedSink() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_unsynchronised = true;
}

// With a base time of 5 s and the clock at 7.5 s this gives 2,500,000,000. A clock at or before
// the base gives 0, where the unsigned subtraction would wrap.
int64_t RenderPipeline::RunningTimeNs() const {
  GstClockTime base = gst_element_get_base_time(m_pipeline);
  GstClockTime now = gst_clock_get_time(m_clock);
  return now > base ? static_cast<int64_t>(now - base) : 0;
}

void RenderPipeline::Watch(GstElement* bin, MessageHandler handler) {
  std::lock_guard<std::mutex> guard(m_watchLock);
  m_watches.emplace_back(bin, std::move(handler));
}

// Dispatch holds the same lock while handlers run, so once this returns the bin's handler is
// neither running nor called again. For that reason a handler must not call Watch or Unwatch
// itself.
void RenderPipeline::Unwatch(GstElement* bin) {
  std::lock_guard<std::mutex> guard(m_watchLock);
  std::erase_if(m_watches, [bin](const auto& w) { return w.first == bin; });
}

GstBusSyncReply RenderPipeline::OnBusMessage(GstBus*, GstMessage* message, gpointer self) {
  gst::CallbackScope call(self);
  static_cast<RenderPipeline*>(self)->Dispatch(message);
  // Nobody pops the bus: everything is handled here, and a message dropped by a sync handler is
  // the handler's to free. Each message holds its source, so a kept one keeps the pipeline and
  // its elements (with their buses' descriptors) alive.
  gst_message_unref(message);
  return GST_BUS_DROP;
}

// A message from an element nested anywhere inside a watched bin reaches that bin's handler. One
// without a source is at most traced.
void RenderPipeline::Dispatch(GstMessage* message) {
  if (GST_MESSAGE_TYPE(message) & (GST_MESSAGE_ERROR | GST_MESSAGE_WARNING))
    TraceProblem(message);
  GstObject* source = GST_MESSAGE_SRC(message);
  if (!source) return;
  std::lock_guard<std::mutex> guard(m_watchLock);
  for (auto& [bin, handler] : m_watches)
    if (source == GST_OBJECT(bin) || gst_object_has_as_ancestor(source, GST_OBJECT(bin)))
      handler(message);
}

void RenderPipeline::TraceProblem(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  bool isError = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
  if (isError)
    gst_message_parse_error(message, &error, &debug);
  else
    gst_message_parse_warning(message, &error, &debug);
  const char* from = GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "?";
  if (isError)
    trace::Error("Media: %s: %s", from, error ? error->message : "error");
  else
    trace::Warning("Media: %s: %s", from, error ? error->message : "warning");
  // Parsing hands over both the error and the debug text, so both are freed here; g_free accepts
  // null.
  if (error) g_error_free(error);
  g_free(debug);
}

// Consumes the caller's reference to the bin, floating or not, also when adding fails. Afterwards
// m_bin is a plain pointer, kept valid by the pipeline's own reference until Step removes the bin.
bool PipelineMember::Join(std::shared_ptr<RenderPipeline> pipeline, GstElement* bin) {
  if (g_object_is_floating(bin)) gst_object_ref_sink(bin);
  bool added = pipeline->Add(bin);  // the pipeline holds the bin from here on
  gst_object_unref(bin);
  if (!added) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  m_pipeline = std::move(pipeline);
  m_bin = bin;
  return true;
}

void PipelineMember::Step(GraphState to) {
  std::shared_ptr<RenderPipeline> pipeline;
  GstElement* bin = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    pipeline = m_pipeline;
    // Stopping takes the pipeline and the bin out of the member, so a second stop finds nothing to
    // do.
    if (to == GraphState::Stopped) {
      m_pipeline.reset();
      bin = std::exchange(m_bin, nullptr);
    }
  }
  // From here on the lock is released: a state change can wait for streaming threads, and one of
  // those may be asking for Pipeline().
  if (!pipeline) return;
  if (to == GraphState::Running) {
    pipeline->Play();
  } else if (to == GraphState::Paused) {
    pipeline->Pause();
  } else {
    // Stops the pipeline for its other members as well; their own stop then only unwatches and
    // removes their bins.
    pipeline->Stop();
    pipeline->Unwatch(bin);
    pipeline->Remove(bin);
  }
}

std::shared_ptr<RenderPipeline> PipelineMember::Pipeline() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pipeline;
}

// Floating elements pass to the new bin even on failure, and a null entry makes the chain
// incomplete without leaking the rest. The returned bin is not floating: its one reference belongs
// to the caller and can be handed to Join.
GstElement* MakeChainBin(const std::vector<GstElement*>& chain) {
  GstElement* bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
  bool complete = !chain.empty();
  for (GstElement* e : chain) {
    if (!e) {
      complete = false;
      continue;
    }
    gst_object_ref_sink(e);
    gst_bin_add(GST_BIN(bin), e);
    gst_object_unref(e);
  }
  for (size_t i = 1; complete && i < chain.size(); ++i)
    complete = gst_element_link(chain[i - 1], chain[i]);
  if (!complete) {
    // Frees the bin together with the elements already added to it.
    gst_object_unref(bin);
    return nullptr;
  }
  GstPad* first = gst_element_get_static_pad(chain.front(), "sink");
  // The ghost pad exposes the first element's input under the name "sink", so the whole chain can
  // be linked like a single element.
  gst_element_add_pad(bin, gst_ghost_pad_new("sink", first));
  gst_object_unref(first);
  return bin;
}

// Candidates are tried in order, and the first to reach READY, where a sink normally opens its
// device, is returned in that state with a reference the caller owns. One that fails goes back to
// NULL before it is released.
GstElement* MakeReadySink(const std::vector<std::string>& candidates) {
  for (const std::string& name : candidates) {
    GstElement* sink = gst_element_factory_make(name.c_str(), nullptr);
    if (!sink) continue;
    gst_object_ref_sink(sink);
    if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) return sink;
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
  }
  return nullptr;
}

void ConfigureSinks(GstElement* sink, bool synchronised, bool live) {
  if (!GST_IS_BIN(sink)) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
      g_object_set(sink, "sync", synchronised ? TRUE : FALSE, nullptr);
    // With async off the sink does not make the pipeline's state change wait for a first buffer,
    // which a live source may not deliver while paused.
    if (live) g_object_set(sink, "async", FALSE, nullptr);
    return;
  }
  GstIterator* it = gst_bin_iterate_sinks(GST_BIN(sink));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    // A sink inside a bin can be a bin itself, hence the recursion.
    ConfigureSinks(GST_ELEMENT(g_value_get_object(&item)), synchronised, live);
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
}

// A bin counts as a null sink only if it holds at least one fake sink and no other: a fakesink
// beside a real sink gives false, and so does an empty bin.
bool IsNullSink(GstElement* sink) {
  auto isFake = [](GstElement* e) {
    GstElementFactory* f = gst_element_get_factory(e);
    const char* name = f ? GST_OBJECT_NAME(f) : "";
    return g_str_equal(name, "fakesink") || g_str_equal(name, "fakeaudiosink") ||
           g_str_equal(name, "fakevideosink");
  };
  if (!GST_IS_BIN(sink)) return isFake(sink);
  bool anyReal = false, anyFake = false;
  GstIterator* it = gst_bin_iterate_sinks(GST_BIN(sink));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    (isFake(GST_ELEMENT(g_value_get_object(&item))) ? anyFake : anyReal) = true;
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return anyFake && !anyReal;
}

// The probe keeps a plain pointer to this object, which must therefore outlive the data flow
// through the pad. A sink without a pad named "sink" is left uncounted.
void SinkProbe::Attach(GstElement* sink) {
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  if (!pad) return;
  gst_pad_add_probe(pad,
                    GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                    GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                    &SinkProbe::OnProbe, this, nullptr);
  gst_object_unref(pad);
}

// Runs on the streaming thread, as do onCaps and onEnd. A list adds its length, so one list of 7
// buffers counts 7. The caps given to onCaps belong to the event, so a callback that keeps them
// needs its own reference.
GstPadProbeReturn SinkProbe::OnProbe(GstPad*, GstPadProbeInfo* info, gpointer self) {
  auto* probe = static_cast<SinkProbe*>(self);
  if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
    probe->m_buffers.fetch_add(1, std::memory_order_relaxed);
  } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
    probe->m_buffers.fetch_add(gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info)),
                               std::memory_order_relaxed);
  } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info)) {
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS && probe->onCaps) {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      probe->onCaps(caps);
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_EOS && probe->onEnd) {
      probe->onEnd();
    }
  }
  return GST_PAD_PROBE_OK;
}

}  // namespace platform::media
