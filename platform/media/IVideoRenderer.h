// The video renderers' interface ("Video Renderer", "Video Mixing Renderer(9)"): how the
// picture is shown, the window or the frames, the decoded picture's size and aspect, and the
// deinterlacing.
//
// Video modes: an embedded window sink that draws into a native window the owner gives, or the
// software mode, in which decoded frames (RGB32) are handed to the owner's frame callback and
// kept as the last frame, for a widget to paint (this works offscreen and in screenshots).
//
// Threading: SetVideoOutput while the graph is stopped; everything else from any thread. The
// frame callback runs on the renderer's streaming thread, must return quickly and must not
// touch widgets (post to the GUI thread instead); SetFrameCallback(nullptr) returns only when
// no callback runs any more.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/media/Result.h"

namespace platform::media {

enum class VideoOutputMode { EmbeddedWindow, Software };

struct VideoOutput {
  VideoOutputMode mode = VideoOutputMode::Software;
  // The sink element ("autovideosink", "appsink", ...); empty: the mode's default. In software
  // mode only "appsink" delivers frames; "fakesink" discards the pictures (counted still).
  std::string sinkElement;
  // False: pictures are shown as fast as they are decoded instead of at their time.
  bool synchronised = true;
};

struct PictureSize {
  int32_t width = 0, height = 0;
  int32_t aspectX = 0, aspectY = 0;  // picture aspect, reduced: width * PAR : height
};

// The deinterlace modes the engine stores.
enum DeinterlaceMode : int32_t {
  kDeinterlaceNone = 0,
  kDeinterlaceAuto = 1,
  kDeinterlaceBob = 2,
  kDeinterlaceWeave = 3,
};

class IVideoRenderer {
 public:
  using FrameCallback = std::function<void(const QImage& frame)>;

  virtual ~IVideoRenderer() = default;
  // WrongState unless the graph is stopped; applies from the next start.
  virtual Result SetVideoOutput(const VideoOutput& output) = 0;
  virtual VideoOutput GetVideoOutput() const = 0;
  // Embedded mode: the native X11 window the sink draws into; 0 for none. The default sink of
  // the mode ("autovideosink") takes the first window sink that opens the display; without a
  // display the pictures are discarded (counted still), said once in the trace.
  virtual void SetWindow(uintptr_t windowId) = 0;
  virtual void SetFrameCallback(FrameCallback callback) = 0;
  // The last frame of the software mode (with the overlay blended in); false before the first.
  virtual bool GetLastFrame(QImage* frame) const = 0;
  // The decoded picture; NotAvailable before the first picture of the run.
  virtual Result GetPictureSize(PictureSize* size) const = 0;
  // Bob and weave as asked, every other mode automatic; returns the mode now in force.
  virtual int32_t SetDeinterlaceMode(int32_t mode) = 0;
  virtual int32_t GetDeinterlaceMode() const = 0;
  virtual uint64_t GetFramesRendered() const = 0;
};

}  // namespace platform::media
