#include "platform/media/StreamDecoder.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/media/ClassIds.h"
#include "platform/media/ConsumerPacing.h"
#include "platform/media/Graph.h"
#include "platform/media/GstSupport.h"
#include "platform/media/IRenderInput.h"
#include "platform/media/MediaTrace.h"
#include "platform/media/RawCaps.h"
#include "platform/media/RenderPipeline.h"
#include "platform/threads/Wait.h"
#include "platform/ts/Pes.h"

namespace platform::media {

namespace {

// Room in front of the decoder: about a second of any stream, and the same cap in bytes for
// streams whose buffers carry no time.
constexpr guint64 kMaxQueueNs = 1'000'000'000;
constexpr guint64 kMaxQueueBytes = 8 * 1024 * 1024;
// Raw pictures: two seconds of 768 x 576 at four bytes a pixel.
constexpr guint64 kMaxRawQueueNs = 2'000'000'000;
constexpr guint64 kMaxRawQueueBytes = 96 * 1024 * 1024;
// How long Receive waits for room on a live stream before it drops data and says so.
constexpr auto kStallLimit = std::chrono::seconds(3);

MediaKind OwnKind(DecoderRole role) {
  switch (role) {
    case DecoderRole::Video: return MediaKind::Mpeg2Video;
    case DecoderRole::H264: return MediaKind::H264Video;
    case DecoderRole::Audio: return MediaKind::MpegAudio;
    case DecoderRole::RawVideo: return MediaKind::RawVideo;
    case DecoderRole::RawAudio: return MediaKind::RawAudio;
  }
  return MediaKind::Any;
}

std::vector<MediaType> Accepted(DecoderRole role) {
  switch (role) {
    case DecoderRole::Video:
      return {MediaType::Of(MediaKind::Mpeg2Video), MediaType::Of(MediaKind::H264Video)};
    case DecoderRole::H264: return {MediaType::Of(MediaKind::H264Video)};
    case DecoderRole::Audio:
      return {MediaType::Of(MediaKind::MpegAudio), MediaType::Of(MediaKind::Ac3Audio)};
    case DecoderRole::RawVideo: return {MediaType::Of(MediaKind::RawVideo)};
    case DecoderRole::RawAudio: return {MediaType::Of(MediaKind::RawAudio)};
  }
  return {};
}

const char* NameOf(DecoderRole role) {
  switch (role) {
    case DecoderRole::Video: return names::VideoDecoder;
    case DecoderRole::H264: return names::H264Decoder;
    case DecoderRole::Audio: return names::AudioDecoder;
    case DecoderRole::RawVideo: return names::RawVideoFeed;
    case DecoderRole::RawAudio: return names::RawAudioFeed;
  }
  return "";
}

// The CyberLink decoders name their picture output "Video Out", the others "Video Output".
std::string OutputName(const Guid& classId, DecoderRole role) {
  if (role == DecoderRole::Audio || role == DecoderRole::RawAudio) return "Audio Out";
  return classId == clsid::VideoDecoderOther ? "Video Output" : "Video Out";
}

const char* CapsOf(MediaKind kind) {
  switch (kind) {
    case MediaKind::Mpeg2Video:
      return "video/mpeg, mpegversion=(int)2, systemstream=(boolean)false";
    case MediaKind::H264Video: return "video/x-h264, stream-format=(string)byte-stream";
    case MediaKind::MpegAudio: return "audio/mpeg, mpegversion=(int)1";
    case MediaKind::Ac3Audio: return "audio/x-ac3";
    default: return nullptr;
  }
}

// Whether the sample holds a picture that decodes on its own; only for the per-sample trace,
// which shows where a viewer's first picture can come from.
bool HoldsKeyPicture(MediaKind kind, const uint8_t* p, size_t size) {
  const bool h264 = kind == MediaKind::H264Video;
  return (h264 || kind == MediaKind::Mpeg2Video) && ts::HoldsKeyPicture(h264, p, size);
}

bool HasProperty(GstElement* element, const char* name) {
  return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

// The running time at which the sample's program clock came: its arrival is on the steady
// clock, which the pipeline's system clock is too. Never before the pipeline started; now when
// the arrival is not known (a file, no clock).
int64_t ClockArrivalNs(const Sample& sample, int64_t nowNs) {
  if (sample.clock == kNoTime || sample.arrival == kNoTime) return nowNs;
  const int64_t ago = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count() -
                      sample.arrival;
  return ago > 0 ? std::max<int64_t>(0, nowNs - ago) : nowNs;
}

}  // namespace

struct StreamDecoder::Impl {
  mutable std::mutex lock;  // guards everything up to the streaming-thread part
  std::vector<std::string> candidates;
  std::string element;
  PipelineMember member;
  GstElement* appsrc = nullptr;  // a reference of our own
  // Streaming thread only:
  StreamTimeBase::Track track;
  uint64_t generation = 0;
  bool stalled = false;
  // Data that waits for the program clock, in order (buffers of our own).
  struct Held {
    GstBuffer* buffer;
    int64_t pts, dts;
    bool key;  // a key picture, for the per-sample trace
  };
  std::vector<Held> held;
  // Set by the appsrc's callbacks:
  std::atomic<bool> full{false};
  platform::Event room{false, false};
  std::atomic<uint64_t> samples{0}, bytes{0}, dropped{0}, rebases{0}, skipped{0};
  // Set by DiscardStream: what waits for the clock belongs to the stream left.
  std::atomic<bool> discardHeld{false};
  // Whether a discard is pending, once: read first, so that the streaming thread's every sample
  // costs a plain load, not a locked exchange.
  bool TakeDiscard() {
    return discardHeld.load(std::memory_order_relaxed) && discardHeld.exchange(false);
  }
  std::atomic<int64_t> offsetNs{0};
  std::atomic<int64_t> firstPts{kNoTime};
  MediaKind kind = MediaKind::Any;  // what the stream is, from the build on

  static void OnNeedData(GstAppSrc*, guint, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    impl->full = false;
    impl->room.Set();
  }
  static void OnEnoughData(GstAppSrc*, gpointer self) { static_cast<Impl*>(self)->full = true; }
  static void OnPadAdded(GstElement*, GstPad* pad, gpointer ghost) {
    if (!gst_ghost_pad_get_target(GST_GHOST_PAD(ghost)))
      gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), pad);
  }

  GstElement* MakeAppSrc(const char* capsText);
  bool WaitForRoom(const Component& owner);
  void TearDown();
  // Stamps the buffer with its running times; false (the buffer is kept in `held`) while it
  // waits for the program clock.
  bool Stamp(RenderPipeline& pipeline, GstBuffer* buffer, const Sample& sample, int64_t nowNs,
             bool keyPicture);
  void SetTimes(RenderPipeline& pipeline, GstBuffer* buffer, int64_t pts, int64_t dts,
                int64_t clock, int64_t nowNs, int64_t clockNs = kNoTime);
  // Pushes what waited for the clock (stamped by Stamp) ahead of the newer data.
  void ReleaseHeld(GstElement* src);
  // The per-sample trace of data handed to GStreamer: its stream time and the running time at
  // which the sink will show or play it (in GStreamer's own notation, as its sinks log it).
  void TracePushed(GstBuffer* buffer, int64_t pts, bool key) const;
  std::string name;  // the component's, for the trace
  void DropHeld();
  bool mayWait = true;  // false for the raw feeds, which never carry a clock
};

GstElement* StreamDecoder::Impl::MakeAppSrc(const char* capsText) {
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  if (!src) return nullptr;
  GstCaps* caps = gst_caps_from_string(capsText);
  g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "max-bytes",
               kMaxQueueBytes, "min-percent", 50u, nullptr);
  gst_caps_unref(caps);
  if (HasProperty(src, "max-time")) g_object_set(src, "max-time", kMaxQueueNs, nullptr);
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = &Impl::OnNeedData;
  callbacks.enough_data = &Impl::OnEnoughData;
  gst_app_src_set_callbacks(GST_APP_SRC(src), &callbacks, this, nullptr);
  return src;
}

StreamDecoder::StreamDecoder(const Guid& classId, DecoderRole role)
    : Component(classId, NameOf(role)), m_role(role), m_impl(std::make_unique<Impl>()) {
  m_impl->name = Name();
  const bool video = role != DecoderRole::Audio && role != DecoderRole::RawAudio;
  m_input = AddPin(std::make_unique<Pin>(*this, video ? "Video In" : "Audio In",
                                         PinDirection::Input, Accepted(role)));
  m_output = AddPin(std::make_unique<Pin>(
      *this, OutputName(classId, role), PinDirection::Output,
      std::vector{MediaType::Of(video ? MediaKind::RawVideo : MediaKind::RawAudio)}));
}

StreamDecoder::~StreamDecoder() {
  m_impl->TearDown();
  m_impl->DropHeld();
}

void StreamDecoder::SetDecoderElements(std::vector<std::string> candidates) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->candidates = std::move(candidates);
}

std::string StreamDecoder::GetDecoderElement() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->element;
}

DecoderStatistics StreamDecoder::GetStatistics() const {
  DecoderStatistics s;
  s.samples = m_impl->samples.load();
  s.bytes = m_impl->bytes.load();
  s.dropped = m_impl->dropped.load();
  s.rebases = m_impl->rebases.load();
  s.offsetNs = m_impl->offsetNs.load();
  s.firstPts = m_impl->firstPts.load();
  s.skipped = m_impl->skipped.load();
  return s;
}

Result StreamDecoder::ChangeState(GraphState from, GraphState to) {
  if (from == GraphState::Stopped) {
    Build();
    return Result::Ok;
  }
  if (to == GraphState::Stopped) {
    m_impl->TearDown();
  } else {
    m_impl->member.Step(to);
    if (to == GraphState::Paused) m_impl->room.Set();  // a Receive waiting for room gives up
  }
  return Result::Ok;
}

void StreamDecoder::Build() {
  Impl& d = *m_impl;
  d.track = StreamTimeBase::Track{};
  d.generation = 0;
  d.stalled = false;
  d.DropHeld();
  d.discardHeld = false;
  d.firstPts = kNoTime;
  d.mayWait = m_role != DecoderRole::RawVideo && m_role != DecoderRole::RawAudio;
  d.full = false;
  Graph* graph = OwnerGraph();
  if (!graph) return;
  MediaKind kind = OwnKind(m_role);
  if (m_input->IsConnected() && CapsOf(m_input->ConnectionType().kind))
    kind = m_input->ConnectionType().kind;
  if (m_role == DecoderRole::Audio && kind != MediaKind::Ac3Audio) kind = MediaKind::MpegAudio;
  d.kind = kind;
  GstPad* target = FindRenderPad(*m_output);
  if (!target) {
    trace::Info("%s: not connected to a renderer, nothing is decoded", Name().c_str());
    return;
  }
  std::shared_ptr<RenderPipeline> pipeline = RenderPipeline::Of(*graph);
  if (!pipeline) return;
  if (m_role == DecoderRole::RawVideo || m_role == DecoderRole::RawAudio)
    return BuildFeed(pipeline, target);
  std::vector<std::string> candidates;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    candidates = kind == OwnKind(m_role) && !d.candidates.empty() ? d.candidates
                                                                  : gst::DefaultDecoders(kind);
  }
  std::string name = gst::FirstInstalled(candidates);
  GstElement* src = d.MakeAppSrc(CapsOf(kind));
  GstElement* parser = gst_element_factory_make(gst::ParserFor(kind), nullptr);
  GstElement* decoder = name.empty() ? nullptr : gst_element_factory_make(name.c_str(), nullptr);
  if (!src || !parser || !decoder) {
    trace::Error("%s: cannot make the decoding elements (decoder \"%s\")", Name().c_str(),
                 name.c_str());
    for (GstElement* e : {src, parser, decoder})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    return;
  }
  GstElement* bin = gst_bin_new(nullptr);
  gst_bin_add_many(GST_BIN(bin), src, parser, decoder, nullptr);
  GstPad* ghost = gst_ghost_pad_new_no_target("src", GST_PAD_SRC);
  gst_element_add_pad(bin, ghost);
  if (GstPad* out = gst_element_get_static_pad(decoder, "src")) {
    gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), out);
    gst_object_unref(out);
  } else {
    g_signal_connect(decoder, "pad-added", G_CALLBACK(&Impl::OnPadAdded), ghost);
  }
  if (!gst_element_link_many(src, parser, decoder, nullptr)) {
    trace::Error("%s: cannot link the decoding elements", Name().c_str());
    gst_object_unref(gst_object_ref_sink(bin));
    return;
  }
  if (!d.member.Join(pipeline, bin)) return;
  // The decoder tells each picture or sound it skips on the sink's quality of service.
  pipeline->Watch(bin, [&d](GstMessage* message) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_QOS)
      d.skipped.fetch_add(1, std::memory_order_relaxed);
  });
  if (gst_pad_link(ghost, target) != GST_PAD_LINK_OK)
    trace::Error("%s: cannot link the decoder to the renderer", Name().c_str());
  std::lock_guard<std::mutex> guard(d.lock);
  d.appsrc = GST_ELEMENT(gst_object_ref(src));
  d.element = name;
}

// A feed: the appsrc alone, with the raw format its input was connected with.
void StreamDecoder::BuildFeed(const std::shared_ptr<RenderPipeline>& pipeline, GstPad* target) {
  Impl& d = *m_impl;
  const std::string caps = m_input->IsConnected() ? RawCapsOf(m_input->ConnectionType()) : "";
  if (caps.empty()) {
    trace::Error("%s: no raw format on the input, nothing is shown", Name().c_str());
    return;
  }
  GstElement* src = d.MakeAppSrc(caps.c_str());
  if (!src) return;
  // Room for the pictures of the render latency and more at the largest capture size.
  g_object_set(src, "max-bytes", kMaxRawQueueBytes, nullptr);
  if (HasProperty(src, "max-time")) g_object_set(src, "max-time", kMaxRawQueueNs, nullptr);
  GstElement* bin = gst_bin_new(nullptr);
  gst_bin_add(GST_BIN(bin), src);
  GstPad* out = gst_element_get_static_pad(src, "src");
  gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
  gst_object_unref(out);
  GstPad* ghost = gst_element_get_static_pad(bin, "src");
  gst_object_unref(ghost);  // the bin keeps it
  if (!d.member.Join(pipeline, bin)) return;
  if (gst_pad_link(ghost, target) != GST_PAD_LINK_OK)
    trace::Error("%s: cannot link the feed to the renderer", Name().c_str());
  std::lock_guard<std::mutex> guard(d.lock);
  d.appsrc = GST_ELEMENT(gst_object_ref(src));
}

void StreamDecoder::Impl::DropHeld() {
  for (Held& h : held) gst_buffer_unref(h.buffer);
  held.clear();
}

void StreamDecoder::Impl::TearDown() {
  member.Step(GraphState::Stopped);
  GstElement* src = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock);
    src = std::exchange(appsrc, nullptr);
    element.clear();
  }
  if (src) gst_object_unref(src);
}

bool StreamDecoder::Impl::WaitForRoom(const Component& owner) {
  if (!full) {
    stalled = false;
    return true;
  }
  // A file waits for its decoder however long that takes: dropped, it would be read on
  // unchecked and the rest of it lost. Only a live stream gives up and drops.
  const bool live = !IsConsumerPaced();
  if (stalled && live) return false;  // already waited out once: drop until it takes data
  auto start = std::chrono::steady_clock::now();
  while (full) {
    if (owner.State() != GraphState::Running) return false;
    if (live && std::chrono::steady_clock::now() - start > kStallLimit) {
      trace::Warning("%s: the decoder takes no data, samples are dropped", owner.Name().c_str());
      stalled = true;
      return false;
    }
    if (room.Wait(50) == platform::WaitResult::Interrupted) return false;
  }
  return true;
}

void StreamDecoder::DiscardStream() {
  Impl& d = *m_impl;
  d.discardHeld = true;
  GstElement* src = nullptr;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.appsrc) src = GST_ELEMENT(gst_object_ref(d.appsrc));
  }
  if (!src) return;
  // A flush from the source down: the appsrc's queue, the parser, the decoder (its reference
  // pictures and its quality-of-service state) and the sink forget the stream left. The running
  // time goes on, so the new stream keeps the time line the other decoders and sinks are on.
  gst_element_send_event(src, gst_event_new_flush_start());
  gst_element_send_event(src, gst_event_new_flush_stop(FALSE));
  gst_object_unref(src);
  trace::Info("%s: the stream left is discarded", Name().c_str());
}

void StreamDecoder::Receive(Pin&, const Sample& sample) {
  Impl& d = *m_impl;
  if (!sample.data || !sample.size) return;
  if (d.TakeDiscard()) d.DropHeld();
  GstElement* src = nullptr;
  if (State() == GraphState::Running) {
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.appsrc) src = GST_ELEMENT(gst_object_ref(d.appsrc));
  }
  std::shared_ptr<RenderPipeline> pipeline = src ? d.member.Pipeline() : nullptr;
  if (!pipeline || !d.WaitForRoom(*this)) {
    d.dropped.fetch_add(1, std::memory_order_relaxed);
    if (trace::Detailed())
      trace::Status("%s: sample dropped, pts %lld, %zu bytes", Name().c_str(),
                    static_cast<long long>(sample.pts), sample.size);
    if (src) gst_object_unref(src);
    return;
  }
  const bool key = trace::Detailed() && HoldsKeyPicture(d.kind, sample.data, sample.size);
  GstBuffer* buffer = gst_buffer_new_memdup(sample.data, sample.size);
  if (sample.discontinuity) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  d.samples.fetch_add(1, std::memory_order_relaxed);
  d.bytes.fetch_add(sample.size, std::memory_order_relaxed);
  int64_t none = kNoTime;
  if (sample.pts != kNoTime) d.firstPts.compare_exchange_strong(none, sample.pts);
  const int64_t nowNs = pipeline->RunningTimeNs();
  if (d.Stamp(*pipeline, buffer, sample, nowNs, key)) {
    d.ReleaseHeld(src);
    if (trace::Detailed()) d.TracePushed(buffer, sample.pts, key);
    if (gst_app_src_push_buffer(GST_APP_SRC(src), buffer) != GST_FLOW_OK)
      d.dropped.fetch_add(1, std::memory_order_relaxed);
  } else if (trace::Detailed()) {
    trace::Status("%s: sample, pts %lld, %zu bytes%s, waits for the program clock",
                  Name().c_str(), static_cast<long long>(sample.pts), sample.size,
                  key ? ", key picture" : "");
  }
  gst_object_unref(src);
}

bool StreamDecoder::Impl::Stamp(RenderPipeline& pipeline, GstBuffer* buffer, const Sample& sample,
                                int64_t nowNs, bool keyPicture) {
  StreamTimeBase& timeBase = pipeline.TimeBase();
  const int64_t key = sample.dts != kNoTime ? sample.dts : sample.pts;
  if (key != kNoTime && sample.clock == kNoTime && mayWait &&
      timeBase.ShouldWait(track, key, nowNs)) {
    // More than a second of any stream: the clock comes within a tenth of that.
    constexpr size_t kMaxHeld = 64;
    if (held.size() >= kMaxHeld) {
      gst_buffer_unref(held.front().buffer);
      held.erase(held.begin());
      dropped.fetch_add(1, std::memory_order_relaxed);
    }
    held.push_back(Held{buffer, sample.pts, sample.dts, keyPicture});
    return false;
  }
  // The clock this data brings times what waited for it too, from the moment it came: held
  // back on its way (a service switch), the picture is not shown later for it.
  const int64_t clockNs = ClockArrivalNs(sample, nowNs);
  if (sample.clock != kNoTime) timeBase.ObserveClock(sample.clock, clockNs);
  for (Held& h : held) SetTimes(pipeline, h.buffer, h.pts, h.dts, kNoTime, nowNs);
  if (key != kNoTime)
    SetTimes(pipeline, buffer, sample.pts, sample.dts, sample.clock, nowNs, clockNs);
  return true;
}

void StreamDecoder::Impl::TracePushed(GstBuffer* buffer, int64_t pts, bool key) const {
  const GstClockTime at = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer)
                                                          : GST_BUFFER_DTS(buffer);
  trace::Status("%s: sample, pts %lld, %zu bytes%s, running %" GST_TIME_FORMAT, name.c_str(),
                static_cast<long long>(pts), gst_buffer_get_size(buffer),
                key ? ", key picture" : "", GST_TIME_ARGS(at));
}

void StreamDecoder::Impl::ReleaseHeld(GstElement* src) {
  for (Held& h : held) {
    if (trace::Detailed()) TracePushed(h.buffer, h.pts, h.key);
    if (gst_app_src_push_buffer(GST_APP_SRC(src), h.buffer) != GST_FLOW_OK)
      dropped.fetch_add(1, std::memory_order_relaxed);
  }
  held.clear();
}

void StreamDecoder::Impl::SetTimes(RenderPipeline& pipeline, GstBuffer* buffer, int64_t pts,
                                   int64_t dts, int64_t clock, int64_t nowNs, int64_t clockNs) {
  const int64_t key = dts != kNoTime ? dts : pts;
  int64_t ns = pipeline.TimeBase().Map(track, key, nowNs, clock, clockNs);
  offsetNs.store(track.mapping.baseNs - track.mapping.baseTicks * 100'000 / 9,
                 std::memory_order_relaxed);
  if (track.mapping.generation != generation) {
    if (generation) {
      rebases.fetch_add(1, std::memory_order_relaxed);
      GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    }
    generation = track.mapping.generation;
  }
  if (dts != kNoTime) {
    GST_BUFFER_DTS(buffer) = GstClockTime(ns);
    if (pts != kNoTime) {
      int64_t p = StreamTimeBase::Apply(track.mapping, pts);
      GST_BUFFER_PTS(buffer) = GstClockTime(p < 0 ? 0 : p);
    }
  } else {
    GST_BUFFER_PTS(buffer) = GstClockTime(ns);
  }
}

void StreamDecoder::EndOfStream(Pin&) {
  GstElement* src = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    if (m_impl->appsrc) src = GST_ELEMENT(gst_object_ref(m_impl->appsrc));
  }
  if (!src) return;
  if (m_impl->TakeDiscard()) m_impl->DropHeld();
  // A stream that ends brings no clock: what waited for one goes out by the latency.
  if (std::shared_ptr<RenderPipeline> pipeline = m_impl->member.Pipeline()) {
    const int64_t nowNs = pipeline->RunningTimeNs();
    for (Impl::Held& h : m_impl->held)
      m_impl->SetTimes(*pipeline, h.buffer, h.pts, h.dts, kNoTime, nowNs);
    m_impl->ReleaseHeld(src);
  }
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  gst_object_unref(src);
}

}  // namespace platform::media
