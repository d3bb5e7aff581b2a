// "Zorb Source OSD": the on-screen display image blended over the picture. The owner sets an
// ARGB image, where it goes (normalised to the picture: 0..1, values beyond 1 place it partly
// outside) and its opacity; the video renderer it is connected to (directly or through the
// colour space converter) blends it over every frame.
//
// Threading: any thread; the renderer takes a snapshot per frame.
#pragma once

#include <QImage>

#include <cstdint>

#include "platform/media/Result.h"

namespace platform::media {

struct OsdRect {
  float left = 0, top = 0, right = 1, bottom = 1;
};

struct OsdOverlay {
  QImage image;  // ARGB32 (premultiplied or not)
  OsdRect rect;
  float alpha = 0;          // 0 transparent .. 1 opaque
  uint64_t generation = 0;  // changes with every SetOverlay or ClearOverlay
};

class ISourceOsd {
 public:
  virtual ~ISourceOsd() = default;
  // InvalidArg for alpha outside 0..1 or an empty rectangle.
  virtual Result SetOverlay(const QImage& image, const OsdRect& rect, float alpha) = 0;
  virtual void ClearOverlay() = 0;
  // The overlay now (an empty image when none).
  virtual OsdOverlay GetOverlay() const = 0;
};

}  // namespace platform::media
