// What the video renderers keep of their pictures: the decoded picture's size and aspect, and
// in the software mode the frames, converted from the sink's samples, kept as the last frame
// and handed to the owner's callback.
//
// Threading: TakeCaps and Deliver run on the streaming thread; everything else on any thread.
// SetCallback returns only when no callback runs any more.
#pragma once

#include <gst/gst.h>

#include <QImage>

#include <mutex>

#include "platform/media/IVideoRenderer.h"

namespace platform::media {

class VideoFrames {
 public:
  void SetCallback(IVideoRenderer::FrameCallback callback);
  bool LastFrame(QImage* frame) const;
  // NotAvailable until the first caps since ForgetSize.
  Result Size(PictureSize* size) const;
  void ForgetSize();
  // The caps of the pictures reaching the sink: their size and aspect.
  void TakeCaps(GstCaps* caps);
  // Keeps the frame as the last one and hands it to the callback.
  void Deliver(const QImage& frame);

  // The picture of a software sink's sample (BGRx) as an RGB32 image; a null image when the
  // sample cannot be read. The sample stays the caller's. The picture is written into *reuse
  // when nobody else holds that image and its size fits, so that a running stream does not
  // allocate a picture per frame.
  static QImage FromSample(GstSample* sample, QImage* reuse = nullptr);

 private:
  std::recursive_mutex m_callbackLock;  // held while the callback runs
  IVideoRenderer::FrameCallback m_callback;
  mutable std::mutex m_lock;
  QImage m_lastFrame;
  bool m_hasSize = false;
  PictureSize m_size;
};

}  // namespace platform::media
