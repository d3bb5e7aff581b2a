// The parts of a video sink that the video renderers build alike: the sinks to try for an
// output, the deinterlacer, the software sink that hands out frames and the window of an
// embedded sink.
#pragma once

#include <gst/gst.h>

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/IVideoRenderer.h"

namespace platform::media {

// The sink element of the mode when the output names none.
std::string DefaultVideoSink(VideoOutputMode mode);

// The sinks to try for the output. An embedded window needs a sink that draws into a given X11
// window; GStreamer's own automatic choice may pick one that cannot (and some of those hang
// without a display), so the window sinks are tried in order, and only with a display.
std::vector<std::string> VideoSinkCandidates(const VideoOutput& output);

// Bob and weave as they are; every other mode counts as automatic.
int32_t EffectiveDeinterlaceMode(int32_t mode);
// The deinterlacer's method for the mode.
const char* DeinterlaceMethod(int32_t mode);
// A (floating) deinterlacer set to the mode; nullptr when GStreamer has none.
GstElement* MakeDeinterlacer(int32_t mode);

// When `sink` is an appsink: it takes BGRx pictures, keeps at most two (dropping older ones)
// and hands each picture to onFrame on the streaming thread. False, nothing changed, for any
// other sink.
bool DeliverFrames(GstElement* sink, std::function<void(QImage& frame)> onFrame);

// The window of a sink that draws into windows. The window sinks read their window on the
// streaming thread without the lock a change of window takes, and their own thread for the
// window's events races with such a change (either ends in a crash now and then). So the sink
// gets no event thread, and a new window (or a new size, or a redraw) goes to it on the
// streaming thread, just before the next picture, while pictures flow; at once while they do
// not (stopped, or paused on a picture). The owner tells of every change of the window's size
// and of every exposure through Show.
//
// Threads: Show from any one thread; Prepare on the streaming thread.
class SinkWindow {
 public:
  SinkWindow() = default;
  SinkWindow(const SinkWindow&) = delete;
  SinkWindow& operator=(const SinkWindow&) = delete;
  ~SinkWindow() { Detach(); }

  // The chain in `bin` is built: its sink that draws into windows (none in software mode)
  // shows in the window from now on.
  void Attach(GstElement* bin);
  // The chain is stopped and goes.
  void Detach();
  // Shows the pictures in the window: a new one, or the same one again, sized anew and redrawn.
  // 0 leaves the sink as it is.
  void Show(uintptr_t window);
  // A sink asks for its window before it makes one of its own.
  void Prepare(GstElement* sink);

 private:
  static GstPadProbeReturn BeforePicture(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  bool Flowing() const;
  void ApplyLocked();

  std::mutex m_lock;  // the window and the sink; held while the sink is told
  GstElement* m_sink = nullptr;  // a reference, while attached
  GstPad* m_pad = nullptr;       // the sink's input, a reference while attached
  gulong m_probe = 0;
  uintptr_t m_window = 0;
  std::atomic<bool> m_pending{false};  // the window waits for the next picture
};

}  // namespace platform::media
