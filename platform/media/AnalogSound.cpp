/*
 * Captures sound through a GStreamer pipeline and hands it out block by block, timed from an
 * origin the caller gives. Open builds the pipeline and brings it to READY, Start sets it to
 * PLAYING, and Stop returns it to READY for another start. Read pulls from the appsink without
 * waiting and looks for an error on the bus only when no block is ready. The source maker is
 * shared by all objects under its own lock.
 */
#include "platform/media/AnalogSound.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <mutex>

#include "platform/media/GstSupport.h"
#include "platform/media/MediaTrace.h"

namespace platform::media {
namespace {

std::mutex g_makerLock;
AnalogSound::SourceMaker g_maker;

// The maker runs with g_makerLock held, so it must not call UseSourceMaker, which would deadlock.
// A changed maker affects later Open calls only, as the description is built there.
std::string SourceOf(const std::string& pcm) {
  std::lock_guard<std::mutex> guard(g_makerLock);
  return g_maker ? g_maker(pcm) : "alsasrc device=" + pcm;
}

// Room for a second of blocks while nobody reads (the graph paused): older ones are dropped,
// as a card's own buffer overruns.
constexpr const char* kSink =
    " ! audioconvert ! audioresample"
    " ! audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved"
    " ! appsink name=sink sync=false max-buffers=100 drop=true";

// The text of the first error on the bus, or empty.
std::string PopError(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  // Does not wait. Messages of other types queued ahead of the error are discarded by the filtered
  // pop.
  GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  if (!m) return {};
  GError* error = nullptr;
  gst_message_parse_error(m, &error, nullptr);
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  gst_message_unref(m);
  return text;
}

}  // namespace

// Owns one reference to the pipeline and one to the sink. A failed Open can leave both set with
// open still false; the destructor then releases them. Once set, failed stays so until the next
// Start.
struct AnalogSound::Impl {
  GstElement* pipeline = nullptr;
  GstElement* sink = nullptr;
  int64_t originUs = 0;
  bool open = false;
  bool failed = false;
};

void AnalogSound::UseSourceMaker(SourceMaker maker) {
  std::lock_guard<std::mutex> guard(g_makerLock);
  g_maker = std::move(maker);
}

AnalogSound::AnalogSound(std::string pcm) : m_pcm(std::move(pcm)), m_impl(std::make_unique<Impl>()) {}

AnalogSound::~AnalogSound() {
  if (m_impl->pipeline) {
    // GStreamer requires an element to be in the NULL state before its last reference goes.
    gst_element_set_state(m_impl->pipeline, GST_STATE_NULL);
    gst_object_unref(m_impl->sink);
    gst_object_unref(m_impl->pipeline);
  }
}

bool AnalogSound::Open(std::string* why) {
  if (!gst::Initialise()) {
    *why = "GStreamer cannot be initialised";
    return false;
  }
  GError* error = nullptr;
  const std::string description = SourceOf(m_pcm) + kSink;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error) {
    *why = error->message;
    g_error_free(error);
    // The parser can report an error and still return a partly built pipeline, which has to be
    // released too.
    if (pipeline) gst_object_unref(pipeline);
    return false;
  }
  // The monotonic system clock, not the sound card's own: the pictures are timed on it.
  GstClock* clock = gst_system_clock_obtain();
  gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
  gst_object_unref(clock);
  m_impl->pipeline = pipeline;
  m_impl->sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  // Going to READY makes the source open its device without capturing yet, so a missing or busy
  // device shows up here and not at Start.
  if (gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
    *why = PopError(pipeline);
    if (why->empty()) *why = "the device does not open";
    return false;
  }
  m_impl->open = true;
  return true;
}

bool AnalogSound::Start(int64_t originUs) {
  if (!m_impl->open) return false;
  m_impl->originUs = originUs;
  m_impl->failed = false;
  if (gst_element_set_state(m_impl->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    std::string why = PopError(m_impl->pipeline);
    trace::Error("Sound %s: the capture does not start: %s", m_pcm.c_str(), why.c_str());
    // Back to READY, so the device stays open and Start can be tried again.
    gst_element_set_state(m_impl->pipeline, GST_STATE_READY);
    return false;
  }
  return true;
}

void AnalogSound::Stop() {
  if (!m_impl->open) return;
  gst_element_set_state(m_impl->pipeline, GST_STATE_READY);
  // What an earlier run left on the bus belongs to it.
  GstBus* bus = gst_element_get_bus(m_impl->pipeline);
  // Flushing on drops the queued messages, and flushing off lets the bus accept new ones. Without
  // this, the first empty Read of the next run could find an old error and declare that run
  // broken.
  gst_bus_set_flushing(bus, TRUE);
  gst_bus_set_flushing(bus, FALSE);
  gst_object_unref(bus);
}

bool AnalogSound::Read(AnalogCaptureUnit* unit, bool* failed) {
  *failed = m_impl->failed;
  if (m_impl->failed || !m_impl->open) return false;
  // Blocks queued before a breakdown are still delivered, because the bus is checked only once the
  // sink has nothing left.
  GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_impl->sink), 0);
  if (!sample) {
    std::string why = PopError(m_impl->pipeline);
    if (!why.empty()) {
      trace::Error("Sound %s: the capture broke down: %s", m_pcm.c_str(), why.c_str());
      m_impl->failed = *failed = true;
    }
    return false;
  }
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  // A block without a timestamp cannot be placed on the pictures' clock. It is consumed and false
  // is returned with *failed unset, so the caller can read on later.
  const bool read = buffer && GST_BUFFER_PTS_IS_VALID(buffer) &&
                    gst_buffer_map(buffer, &map, GST_MAP_READ);
  if (read) {
    unit->kind = AnalogCaptureUnit::Kind::Sound;
    unit->data.assign(map.data, map.data + map.size);
    const GstClockTime base = gst_element_get_base_time(m_impl->pipeline);
    // The buffer time counts from the pipeline's base time, so their sum is clock time in
    // nanoseconds. With base 5000000000, time 20000000 and origin 5010000 us, the result is
    // 5020000 - 5010000 = 10000 us. A block from before the origin comes out negative.
    unit->timeUs = int64_t((GST_BUFFER_PTS(buffer) + base) / 1000) - m_impl->originUs;
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return read;
}

}  // namespace platform::media
