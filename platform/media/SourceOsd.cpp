/*
 * Keeps one overlay behind a mutex: the setters replace it in place and GetOverlay hands out a
 * copy, so a reader never sees half a change.
 */
#include "platform/media/SourceOsd.h"

#include "platform/media/ClassIds.h"

namespace platform::media {

SourceOsd::SourceOsd() : Component(clsid::SourceOsd, names::SourceOsd) {
  m_output = AddPin(std::make_unique<Pin>(*this, "1", PinDirection::Output,
                                          std::vector{MediaType::Of(MediaKind::ArgbOverlay)}));
}

Result SourceOsd::SetOverlay(const QImage& image, const OsdRect& rect, float alpha) {
  // Written as negated tests so that a NaN alpha fails too. A refused call leaves the old overlay
  // and its generation untouched.
  if (!(alpha >= 0 && alpha <= 1) || !(rect.right > rect.left) || !(rect.bottom > rect.top))
    return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_lock);
  m_overlay.image = image;
  m_overlay.rect = rect;
  m_overlay.alpha = alpha;
  ++m_overlay.generation;
  return Result::Ok;
}

void SourceOsd::ClearOverlay() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_overlay.image = QImage();
  m_overlay.alpha = 0;
  // Clearing counts as a change as well, so a reader comparing generations notices it.
  ++m_overlay.generation;
}

OsdOverlay SourceOsd::GetOverlay() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_overlay;
}

}  // namespace platform::media
