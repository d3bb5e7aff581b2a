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
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, handler, &FreeHandler);
  return true;
}

void ShowInWindow(GstElement* bin, uintptr_t window) {
  if (!bin || !window) return;
  GstElement* sink = gst_bin_get_by_interface(GST_BIN(bin), GST_TYPE_VIDEO_OVERLAY);
  if (!sink) return;
  gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), window);
  // The scaler before the sink asks again for the window's size.
  if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
    (void)gst_pad_push_event(pad, gst_event_new_reconfigure());
    gst_object_unref(pad);
  }
  gst_video_overlay_expose(GST_VIDEO_OVERLAY(sink));
  gst_object_unref(sink);
}

}  // namespace platform::media
