// "Zorb Source OSD": holds the overlay image (ISourceOsd.h) and offers it on its output pin
// "1" as an ARGB overlay, for the mixing renderer's overlay input (directly or through the
// colour space converter). No samples flow: the renderer reads the overlay per frame.
#pragma once

#include <mutex>

#include "platform/media/Component.h"
#include "platform/media/ISourceOsd.h"

namespace platform::media {

class SourceOsd : public Component, public ISourceOsd {
 public:
  SourceOsd();

  Pin* Output() const { return m_output; }

  Result SetOverlay(const QImage& image, const OsdRect& rect, float alpha) override;
  void ClearOverlay() override;
  OsdOverlay GetOverlay() const override;

 private:
  Pin* m_output;
  mutable std::mutex m_lock;
  OsdOverlay m_overlay;
};

}  // namespace platform::media
