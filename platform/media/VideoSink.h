// The parts of a video sink that the video renderers build alike: the sinks to try for an
// output, the deinterlacer, the software sink that hands out frames and the window of an
// embedded sink.
#pragma once

#include <gst/gst.h>

#include <QImage>

#include <cstdint>
#include <functional>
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

// Gives the window to the sink inside `bin` that draws into windows, has the picture scaled to
// the window's size anew, and redraws it.
void ShowInWindow(GstElement* bin, uintptr_t window);

}  // namespace platform::media
