/*
 * Encodes raw pictures or sound by feeding them to a GStreamer pipeline, which Build makes when
 * the graph leaves Stopped, and passes the encoded units to the output pin. Receive pushes on the
 * input's thread and Deliver runs on GStreamer's; both convert times around the same base, the
 * timestamp of the first sample taken in. Settings and pipeline pointers are shared under one
 * lock, while the flow flag, the base and the counters are atomics, so the callbacks take no lock.
 * On the way back to Stopped, Drain must run before TearDown, which discards whatever is still
 * queued.
 */
#include "platform/media/MediaEncoder.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "platform/media/GstSupport.h"
#include "platform/media/MediaTrace.h"
#include "platform/media/RawCaps.h"

namespace platform::media {

namespace {

// Room in front of the encoder: about a second of pictures at the capture's sizes.
constexpr guint64 kMaxQueueBytes = 32 * 1024 * 1024;
// At a stop the encoder finishes what it took in, however long a busy machine needs; only an
// encoder that hands out nothing for this long is given up.
constexpr auto kDrainStall = std::chrono::seconds(3);

bool HasProperty(GstElement* element, const char* name) {
  // Encoders differ in the properties they offer, and GObject complains about setting one that
  // does not exist, so callers ask here first.
  return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

// libav's encoders count bits per second, the others kbit/s.
void SetRate(GstElement* encoder, const std::string& name, const char* property, int32_t kbps) {
  // Zero means the owner set no rate: the encoder keeps its own default.
  if (kbps <= 0 || !HasProperty(encoder, property)) return;
  // 6000 kbit/s goes to an avenc_ element as 6000000 and to any other as 6000.
  const bool bits = name.rfind("avenc_", 0) == 0;
  g_object_set(encoder, property, gint(bits ? kbps * 1000 : kbps), nullptr);
}

// Some installed encoders cannot encode (a libav build whose MPEG-2 encoder refuses every frame
// rate): each candidate is tried once per process on a few test frames.
bool Encodes(const std::string& name, EncoderRole role) {
  static std::mutex lock;
  static std::map<std::string, bool> known;
  // Held during the probe too, so a second caller waits for the verdict instead of probing the
  // same element again.
  std::lock_guard<std::mutex> guard(lock);
  if (auto it = known.find(name); it != known.end()) return it->second;
  const std::string description =
      role == EncoderRole::Video
          ? "videotestsrc num-buffers=3 ! video/x-raw, format=I420, width=64, height=48, "
            "framerate=25/1 ! " + name + " ! fakesink"
          : "audiotestsrc num-buffers=3 ! audio/x-raw, rate=48000, channels=2 ! audioconvert ! " +
                name + " ! fakesink";
  // Stays false on each path that does not reach the end of the stream: a description that does
  // not parse, a refused start, an error message or a timeout.
  bool works = false;
  GError* error = nullptr;
  if (GstElement* probe = gst_parse_launch(description.c_str(), &error)) {
    if (gst_element_set_state(probe, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
      GstBus* bus = gst_element_get_bus(probe);
      // A null message means that neither the end nor an error came within 10 seconds, which
      // counts as not encoding.
      GstMessage* m = gst_bus_timed_pop_filtered(
          bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
      works = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
      if (m) gst_message_unref(m);
      gst_object_unref(bus);
    }
    // GStreamer wants an element in the NULL state before its last reference goes.
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
  }
  // The parser can return a pipeline and still set an error, so the error is freed apart from the
  // probe.
  if (error) g_error_free(error);
  if (!works) trace::Warning("Encoder \"%s\" is installed but does not encode", name.c_str());
  known[name] = works;
  return works;
}

// The first candidate that is installed and encodes; empty when none does.
std::string ChooseEncoder(const std::vector<std::string>& candidates, EncoderRole role) {
  // The order is the preference: probing stops at the first name that works, and later ones are
  // not tried.
  for (const std::string& name : candidates)
    if (gst::HasElement(name) && Encodes(name, role)) return name;
  return {};
}

// One tick is 100000/9 ns. At 25 pictures a second a picture lasts 3600 ticks, which gives
// 40000000 ns, and NsTo90kHz turns that back into 3600. Multiplying before dividing keeps the
// precision.
int64_t NsFrom90kHz(int64_t ticks) { return ticks * 100000 / 9; }
int64_t NsTo90kHz(int64_t ns) { return ns * 9 / 100000; }

}  // namespace

std::vector<std::string> DefaultEncoderElements(EncoderRole role) {
  if (role == EncoderRole::Video) return {"avenc_mpeg2video", "mpeg2enc"};
  return {"twolamemp2enc", "avenc_mp2"};
}

// State shared by the graph's calls, the input's thread and GStreamer's callbacks, which get this
// object's address as their user data. It must therefore outlive the pipeline.
struct MediaEncoder::Impl {
  // The callbacks' hand-over is marked at this object's address: no lock or atomic may come
  // first (see gst::HandOver).
  std::vector<std::string> candidates;
  mutable std::mutex lock;  // settings and the built pipeline
  // The encoder of the pipeline now built; empty while there is none.
  std::string element;
  // Zero means not set: the encoder's own rate, or the input's picture size.
  int32_t averageKbps = 0, maximumKbps = 0, width = 0, height = 0;
  GstElement* pipeline = nullptr;
  // Receive takes a further reference under the lock, so that a TearDown during a push cannot free
  // the element.
  GstElement* appsrc = nullptr;  // a reference of our own
  Pin* output = nullptr;
  // Set and cleared by appsrc's callbacks and read by Receive. appsrc does not block by default
  // and would go on queueing beyond max-bytes, so this flag is what bounds the queue.
  std::atomic<bool> full{false};
  // The input time, in 90 kHz ticks, that is time zero in the pipeline; kNoTime until Receive
  // takes the first sample of a run.
  std::atomic<int64_t> firstPts{kNoTime};
  bool warned = false;  // the input's streaming thread only
  std::atomic<uint64_t> received{0}, encoded{0}, dropped{0};

  static void OnNeedData(GstAppSrc*, guint, gpointer self) {
    gst::CallbackScope call(self);
    static_cast<Impl*>(self)->full = false;
  }
  static void OnEnoughData(GstAppSrc*, gpointer self) {
    gst::CallbackScope call(self);
    static_cast<Impl*>(self)->full = true;
  }
  static GstFlowReturn OnSample(GstAppSink* sink, gpointer self) {
    gst::CallbackScope call(self);
    return static_cast<Impl*>(self)->Deliver(sink);
  }

  GstFlowReturn Deliver(GstAppSink* sink);
  void Drain();
  void TearDown();
};

// Pulls one encoded unit, puts its times back on the input's 90 kHz scale and sends it downstream
// before returning, so a slow receiver holds up this streaming thread.
GstFlowReturn MediaEncoder::Impl::Deliver(GstAppSink* sink) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  // There is no sample once the stream has ended or the sink is stopping.
  if (!sample) return GST_FLOW_EOS;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    const int64_t base = firstPts.load();
    Sample s;
    // Points into the mapped buffer without a copy, so it is valid only until the unmap below; a
    // receiver that keeps the data must copy it.
    s.data = map.data;
    s.size = map.size;
    // With a first input time of 900000, a unit at 40000000 ns gets 900000 + 3600 = 903600. A unit
    // without a valid time keeps the default of Sample.
    if (base != kNoTime && GST_BUFFER_PTS_IS_VALID(buffer))
      s.pts = base + NsTo90kHz(int64_t(GST_BUFFER_PTS(buffer)));
    if (base != kNoTime && GST_BUFFER_DTS_IS_VALID(buffer))
      s.dts = base + NsTo90kHz(int64_t(GST_BUFFER_DTS(buffer)));
    output->Deliver(s);
    // Drain watches this counter to tell a slow encoder from a stalled one.
    encoded.fetch_add(1, std::memory_order_relaxed);
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// The input ends: the pictures (or sound) queued in front of the encoder and inside it are
// encoded and go downstream before the pipeline goes, or a recording would lose its last
// seconds whenever the encoder lags behind.
void MediaEncoder::Impl::Drain() {
  GstElement* p = nullptr;
  {
    // Held only to take a reference and signal the end. The wait below runs without the lock, so
    // Receive and the getters are not blocked meanwhile.
    std::lock_guard<std::mutex> guard(lock);
    if (!pipeline || !appsrc) return;
    p = GST_ELEMENT(gst_object_ref(pipeline));
    (void)gst_app_src_end_of_stream(GST_APP_SRC(appsrc));
  }
  GstBus* bus = gst_element_get_bus(p);
  (void)gst::WaitWhileProgressing(
      [bus](GstClockTime look) {
        // Either message ends the wait: after an error nothing more will come, just as after the
        // end of the stream.
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, look, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (m) gst_message_unref(m);
        return m != nullptr;
      },
      [this] { return encoded.load(); }, kDrainStall);
  gst_object_unref(bus);
  gst_object_unref(p);
}

// Takes the pointers out under the lock, so Receive finds no appsrc from then on, and shuts down
// outside it, because going to NULL waits for the streaming threads. A second call finds nulls and
// does nothing.
void MediaEncoder::Impl::TearDown() {
  GstElement* p = nullptr;
  GstElement* src = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock);
    p = std::exchange(pipeline, nullptr);
    src = std::exchange(appsrc, nullptr);
    element.clear();
  }
  if (src) gst_object_unref(src);
  if (!p) return;
  gst_element_set_state(p, GST_STATE_NULL);
  gst_object_unref(p);
}

MediaEncoder::MediaEncoder(const Guid& classId, const char* name, EncoderRole role)
    : Component(classId, name), m_role(role), m_impl(std::make_unique<Impl>()) {
  const bool video = role == EncoderRole::Video;
  m_input = AddPin(std::make_unique<Pin>(
      *this, video ? "Video In" : "Audio In", PinDirection::Input,
      std::vector{MediaType::Of(video ? MediaKind::RawVideo : MediaKind::RawAudio)}));
  m_output = AddPin(std::make_unique<Pin>(
      *this, video ? "Video Out" : "Audio Out", PinDirection::Output,
      std::vector{MediaType::Of(video ? MediaKind::Mpeg2Video : MediaKind::MpegAudio)}));
  m_impl->output = m_output;
}

// Also covers destruction without a step to Stopped; nothing is drained then, and queued input is
// lost.
MediaEncoder::~MediaEncoder() {
  m_impl->TearDown();
  gst::TakeOver(m_impl.get());  // its pipeline is gone, and its callbacks with it
}

// Read by the next Build, so a running encoder is not exchanged. An empty list brings back the
// defaults of the role.
void MediaEncoder::SetEncoderElements(std::vector<std::string> candidates) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->candidates = std::move(candidates);
}

std::string MediaEncoder::GetEncoderElement() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->element;
}

// Zero leaves a value unset, so 6000 with maximum 0 is accepted, while 6000 with maximum 4000 is
// refused. Applies from the next Build.
Result MediaEncoder::SetBitRate(int32_t averageKbps, int32_t maximumKbps) {
  if (averageKbps < 0 || maximumKbps < 0 || (maximumKbps && maximumKbps < averageKbps))
    return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->averageKbps = averageKbps;
  m_impl->maximumKbps = maximumKbps;
  return Result::Ok;
}

// Both zero keeps the input's size; otherwise both must be positive and even, since I420 halves
// the colour planes in each direction. 720 by 0 and 721 by 576 are refused.
Result MediaEncoder::SetOutputSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0 || (width & 1) || (height & 1) || ((width == 0) != (height == 0)))
    return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->width = width;
  m_impl->height = height;
  return Result::Ok;
}

// The counters are read one after the other, not as one snapshot, and they run on across restarts,
// as Build does not reset them.
EncoderStatistics MediaEncoder::GetStatistics() const {
  return {m_impl->received.load(), m_impl->encoded.load(), m_impl->dropped.load()};
}

// Succeeds even when Build could not make a pipeline: the graph still runs, and Receive ignores
// its samples because there is no appsrc.
Result MediaEncoder::ChangeState(GraphState from, GraphState to) {
  if (from == GraphState::Stopped) Build();
  if (to == GraphState::Stopped) {
    m_impl->Drain();
    m_impl->TearDown();
  }
  return Result::Ok;
}

// Makes, configures and starts the pipeline, and publishes it to Receive only once it has started.
// Each failure frees what was made and leaves the pointers null.
void MediaEncoder::Build() {
  Impl& d = *m_impl;
  // Reset before the new appsrc is published, so Receive cannot use the time base of the previous
  // run.
  d.firstPts = kNoTime;
  d.full = false;
  d.warned = false;
  if (!m_input->IsConnected() || !m_output->IsConnected() || !gst::Initialise()) return;
  const std::string caps = RawCapsOf(m_input->ConnectionType());
  std::vector<std::string> candidates;
  int32_t average, maximum, width, height;
  {
    // The settings are copied so that the lock is free during ChooseEncoder, whose probes can take
    // seconds.
    std::lock_guard<std::mutex> guard(d.lock);
    candidates = d.candidates.empty() ? DefaultEncoderElements(m_role) : d.candidates;
    average = d.averageKbps;
    maximum = d.maximumKbps;
    width = d.width;
    height = d.height;
  }
  const std::string name = ChooseEncoder(candidates, m_role);
  const bool video = m_role == EncoderRole::Video;
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  GstElement* convert = gst_element_factory_make(video ? "videoconvert" : "audioconvert", nullptr);
  GstElement* scale = gst_element_factory_make(video ? "videoscale" : "audioresample", nullptr);
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  GstElement* encoder = name.empty() ? nullptr : gst_element_factory_make(name.c_str(), nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GstElement* pipeline = gst_pipeline_new(nullptr);
  // Checked in one go, since elements that are missing show up only as null pointers.
  if (caps.empty() || !src || !convert || !scale || !filter || !encoder || !sink || !pipeline) {
    trace::Error("%s: cannot make the encoding elements (encoder \"%s\")", Name().c_str(),
                 name.c_str());
    // The new elements are still floating and belong to no bin; sinking the reference first makes
    // the unref a proper release.
    for (GstElement* e : {src, convert, scale, filter, encoder, sink, pipeline})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    return;
  }
  GstCaps* in = gst_caps_from_string(caps.c_str());
  // Time format is needed because Receive stamps its buffers in nanoseconds. A 720 by 576 YUY2
  // picture takes 829440 bytes, so the queue holds about 40 of them.
  g_object_set(src, "caps", in, "format", GST_FORMAT_TIME, "max-bytes", kMaxQueueBytes, nullptr);
  gst_caps_unref(in);
  GstAppSrcCallbacks srcCallbacks{};
  srcCallbacks.need_data = &Impl::OnNeedData;
  srcCallbacks.enough_data = &Impl::OnEnoughData;
  // Must come before the callbacks are set, as they can run on other threads as soon as the
  // pipeline starts.
  gst::HandOver(&d);
  gst_app_src_set_callbacks(GST_APP_SRC(src), &srcCallbacks, &d, nullptr);
  std::string target = video ? "video/x-raw, format=(string)I420" : "audio/x-raw, rate=(int)48000";
  // SetOutputSize lets the sizes be set only together, so testing the width is enough.
  if (video && width > 0)
    target += ", width=(int)" + std::to_string(width) + ", height=(int)" + std::to_string(height);
  GstCaps* out = gst_caps_from_string(target.c_str());
  g_object_set(filter, "caps", out, nullptr);
  gst_caps_unref(out);
  if (name == "mpeg2enc") gst_util_set_object_arg(G_OBJECT(encoder), "format", "3");  // MPEG-2
  // An intra picture at least every 12 pictures, about half a second at 25 a second.
  if (video && HasProperty(encoder, "gop-size")) g_object_set(encoder, "gop-size", 12, nullptr);
  SetRate(encoder, name, "bitrate", average);
  if (name.rfind("avenc_", 0) == 0) SetRate(encoder, name, "maxrate", maximum);
  // Without sync the units leave as soon as they are encoded instead of waiting for the pipeline
  // clock.
  g_object_set(sink, "sync", FALSE, "emit-signals", FALSE, nullptr);
  GstAppSinkCallbacks sinkCallbacks{};
  sinkCallbacks.new_sample = &Impl::OnSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &sinkCallbacks, &d, nullptr);
  // The bin takes over the floating references, so from here releasing the pipeline releases the
  // elements too.
  gst_bin_add_many(GST_BIN(pipeline), src, convert, scale, filter, encoder, sink, nullptr);
  if (!gst_element_link_many(src, convert, scale, filter, encoder, sink, nullptr) ||
      gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    trace::Error("%s: cannot start the encoder \"%s\"", Name().c_str(), name.c_str());
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return;
  }
  std::lock_guard<std::mutex> guard(d.lock);
  d.pipeline = pipeline;
  d.appsrc = GST_ELEMENT(gst_object_ref(src));
  d.element = name;
}

void MediaEncoder::Receive(Pin&, const Sample& sample) {
  Impl& d = *m_impl;
  // A sample without a time cannot be placed on the encoder's time line, so it is ignored and not
  // counted.
  if (!sample.data || !sample.size || sample.pts == kNoTime) return;
  GstElement* src = nullptr;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.appsrc) src = GST_ELEMENT(gst_object_ref(d.appsrc));
  }
  if (!src) return;
  d.received.fetch_add(1, std::memory_order_relaxed);
  // Tested before the time base is set and the data copied, so a dropped sample costs little. It
  // counts as both received and dropped.
  if (d.full) {
    d.dropped.fetch_add(1, std::memory_order_relaxed);
    if (!d.warned) trace::Warning("%s: the encoder falls behind, input is dropped", Name().c_str());
    // One warning per run; Build clears the flag.
    d.warned = true;
    gst_object_unref(src);
    return;
  }
  int64_t first = d.firstPts.load();
  if (first == kNoTime) {
    first = sample.pts;
    d.firstPts = first;
  }
  const int64_t ns = NsFrom90kHz(sample.pts - first);
  if (ns < 0) {  // before the first: a restarted capture; the encoder's time only goes forward
    gst_object_unref(src);
    return;
  }
  // Copied because appsrc keeps the buffer after this call returns, and the push takes over the
  // buffer's reference, so it is not released here.
  GstBuffer* buffer = gst_buffer_new_memdup(sample.data, sample.size);
  GST_BUFFER_PTS(buffer) = GstClockTime(ns);
  (void)gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
  gst_object_unref(src);
}

}  // namespace platform::media
