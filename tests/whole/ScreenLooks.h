// Looks at the rig's screen as a viewer does: the screen grabbed, the share of an area whose
// pixels hold, and how much of an area changed between two looks.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdlib>

#include "tests/whole/ProgramRig.h"

namespace whole {

// The share of the area's pixels that hold.
template <typename Holds>
double ShareOf(const QRect& area, Holds holds) {
  if (area.isEmpty()) return 0;
  long count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (holds(x, y)) ++count;
  return double(count) / (double(area.width()) * area.height());
}

// The screen as it is now (the program may be busy drawing: a few tries).
inline QImage Grab(ProgramRig& rig) {
  QImage shot;
  (void)WaitUntil([&] { return !(shot = rig.GrabScreen()).isNull(); }, 30);
  return shot.convertToFormat(QImage::Format_RGB32);
}

// Whether two pixels differ by more than `threshold` in red, green and blue together.
inline bool Differs(QRgb p, QRgb q, int threshold = 60) {
  return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q)) > threshold;
}

// The part of the area whose pixels differ between the two looks.
inline double Changed(const QImage& a, const QImage& b, const QRect& area) {
  return ShareOf(area, [&](int x, int y) { return Differs(a.pixel(x, y), b.pixel(x, y)); });
}

}  // namespace whole
