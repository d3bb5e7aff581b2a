/*
 * Picks the sink elements for an output, makes the deinterlacer, turns an appsink's samples into
 * QImage frames and ties a drawing sink to its window. DeliverFrames installs NewSample on the
 * appsink together with a heap-allocated FrameHandler that lives until the sink lets go of it.
 * SinkWindow remembers the window apart from the sink, so Show may come before Attach. While the
 * sink plays, Show only marks the change and BeforePicture, a probe on the sink's input, applies
 * it; otherwise Show applies it directly.
 */
#include "platform/media/VideoSink.h"

#include <gst/app/gstappsink.h>
#include <gst/video/videooverlay.h>

#include <cstdlib>
#include <utility>

#include "platform/media/GstSupport.h"
#include "platform/media/VideoFrames.h"

namespace platform::media {

namespace {

// The handler and two pictures taken in turn: while the last frame is still held (as the
// renderer's last picture), the other one is free to be written again.
struct FrameHandler {
  std::function<void(QImage&)> onFrame;
  QImage pictures[2];
  int next = 0;
};

// Runs on the streaming thread for each new sample. The slots alternate 0, 1, 0, so a picture
// handed out in one call is not the target of the next. A sample that gives a null frame is
// skipped without stopping the stream.
GstFlowReturn NewSample(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_EOS;
  gst::CallbackScope call(data);
  auto* handler = static_cast<FrameHandler*>(data);
  QImage& picture = handler->pictures[handler->next];
  handler->next ^= 1;
  QImage frame = VideoFrames::FromSample(sample, &picture);
  gst_sample_unref(sample);
  if (!frame.isNull()) handler->onFrame(frame);
  // onFrame gets a changeable reference, so the slot keeps whatever the callback left in the
  // frame.
  picture = frame;
  return GST_FLOW_OK;
}

void FreeHandler(gpointer handler) {
  gst::TakeOver(handler);
  delete static_cast<FrameHandler*>(handler);
}

}  // namespace

std::string DefaultVideoSink(VideoOutputMode mode) {
  return mode == VideoOutputMode::Software ? "appsink" : "autovideosink";
}

std::vector<std::string> VideoSinkCandidates(const VideoOutput& output) {
  std::string name = output.sinkElement.empty() ? DefaultVideoSink(output.mode)
                                                : output.sinkElement;
  // A sink named by the output is the only candidate, except autovideosink for an embedded window,
  // which is replaced by the list below just like the default.
  if (output.mode != VideoOutputMode::EmbeddedWindow || name != "autovideosink") return {name};
  if (!std::getenv("DISPLAY")) return {};
  return {"xvimagesink", "ximagesink", "glimagesink"};
}

int32_t EffectiveDeinterlaceMode(int32_t mode) {
  return mode == kDeinterlaceBob || mode == kDeinterlaceWeave ? mode : kDeinterlaceAuto;
}

const char* DeinterlaceMethod(int32_t mode) {
  switch (mode) {
    case kDeinterlaceBob: return "scalerbob";
    case kDeinterlaceWeave: return "weave";
    default: return "linear";  // the element's own choice
  }
}

GstElement* MakeDeinterlacer(int32_t mode) {
  if (!gst::HasElement("deinterlace")) return nullptr;
  GstElement* d = gst_element_factory_make("deinterlace", nullptr);
  if (d) gst_util_set_object_arg(G_OBJECT(d), "method", DeinterlaceMethod(mode));
  return d;
}

bool DeliverFrames(GstElement* sink, std::function<void(QImage& frame)> onFrame) {
  if (!GST_IS_APP_SINK(sink)) return false;
  GstCaps* caps = gst_caps_from_string("video/x-raw, format=(string)BGRx");
  g_object_set(sink, "caps", caps, "max-buffers", 2u, "drop", TRUE, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &NewSample;
  auto* handler = new FrameHandler{std::move(onFrame), {}, 0};
  gst::HandOver(handler);
  // The appsink owns the handler from here and frees it through FreeHandler when the callbacks are
  // replaced or the sink is destroyed.
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, handler, &FreeHandler);
  return true;
}

void SinkWindow::Attach(GstElement* bin) {
  // Drops the references and the probe of an earlier chain. It must run before the lock below is
  // taken, since Detach takes the same non-recursive mutex.
  Detach();
  if (!bin) return;
  GstElement* sink = gst_bin_get_by_interface(GST_BIN(bin), GST_TYPE_VIDEO_OVERLAY);
  if (!sink) return;
  gst_video_overlay_handle_events(GST_VIDEO_OVERLAY(sink), FALSE);
  std::lock_guard<std::mutex> guard(m_lock);
  m_sink = sink;
  m_pad = gst_element_get_static_pad(sink, "sink");
  if (m_pad)
    m_probe = gst_pad_add_probe(
        m_pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        &SinkWindow::BeforePicture, this, nullptr);
  // A window given to Show before there was a sink, or kept from an earlier chain, takes effect
  // here.
  if (m_window) ApplyLocked();
}

// Leaves m_window alone, so the next Attach shows in the same window. Calling it with nothing
// attached does no harm.
void SinkWindow::Detach() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_pending = false;
  if (!m_sink) return;
  if (m_pad) {
    if (m_probe) gst_pad_remove_probe(m_pad, m_probe);
    gst_object_unref(std::exchange(m_pad, nullptr));
  }
  m_probe = 0;
  gst_object_unref(std::exchange(m_sink, nullptr));
}

void SinkWindow::Show(uintptr_t window) {
  if (!window) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_window = window;
  if (!m_sink) return;
  if (Flowing())
    m_pending = true;
  else
    ApplyLocked();
}

void SinkWindow::Prepare(GstElement* sink) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_window && GST_IS_VIDEO_OVERLAY(sink))
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), m_window);
}

// Needs m_sink. The zero timeout makes the query return at once instead of waiting for a state
// change to finish. Paused does not count as flowing: no further picture might come to trigger the
// probe.
bool SinkWindow::Flowing() const {
  GstState state = GST_STATE_VOID_PENDING;
  (void)gst_element_get_state(m_sink, &state, nullptr, 0);
  return state == GST_STATE_PLAYING;
}

// The caller holds m_lock and has checked m_sink. The handle goes first, so that the final expose
// redraws the current picture in the new window.
void SinkWindow::ApplyLocked() {
  m_pending = false;
  auto* overlay = GST_VIDEO_OVERLAY(m_sink);
  gst_video_overlay_set_window_handle(overlay, m_window);
  // The scaler before the sink asks again for the window's size.
  if (m_pad) (void)gst_pad_push_event(m_pad, gst_event_new_reconfigure());
  gst_video_overlay_expose(overlay);
}

GstPadProbeReturn SinkWindow::BeforePicture(GstPad*, GstPadProbeInfo*, gpointer self) {
  auto* window = static_cast<SinkWindow*>(self);
  // Read without the lock, so a picture with nothing pending costs one atomic load. The test is
  // repeated under the lock because Detach or another apply may have come in between.
  if (window->m_pending) {
    std::lock_guard<std::mutex> guard(window->m_lock);
    if (window->m_pending && window->m_sink) window->ApplyLocked();
  }
  return GST_PAD_PROBE_OK;
}

}  // namespace platform::media
