// Looks at the rig's screen as a viewer does: the screen grabbed, the share of an area whose
// pixels hold, and how much of an area changed between two looks.
#pragma once

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <vector>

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

// The test card's yellow, cyan, magenta and green bars (not red or blue, which the program's own
// controls and texts show).
inline bool CardColour(QRgb p) {
  const bool r = qRed(p) > 190, g = qGreen(p) > 190, b = qBlue(p) > 190;
  const bool noR = qRed(p) < 70, noG = qGreen(p) < 70, noB = qBlue(p) < 70;
  return (r && g && noB) || (noR && g && b) || (r && noG && b) || (noR && g && noB);
}

inline long CardPixels(const QImage& shot, const QRect& area) {
  long count = 0;
  const QRect inside = area & shot.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (CardColour(shot.pixel(x, y))) ++count;
  return count;
}

// The box of the card's bars: the rows that hold at least 60 of the card's pixels, and the
// columns whose card pixels fill at least 40% of those rows. A small icon or a coloured text
// elsewhere does not widen it, nor does the moving colour band across the card's lower part,
// whose colours pass the bars' edges.
inline QRect CardBox(const QImage& shot) {
  std::vector<int> columns(size_t(shot.width())), rows(size_t(shot.height()));
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (CardColour(shot.pixel(x, y))) {
        ++columns[size_t(x)];
        ++rows[size_t(y)];
      }
  auto span = [](const std::vector<int>& counts, int least, int& first, int& last) {
    first = -1;
    last = -1;
    for (int i = 0; i < int(counts.size()); ++i)
      if (counts[size_t(i)] >= least) {
        if (first < 0) first = i;
        last = i;
      }
    return first >= 0;
  };
  int left, right, top, bottom;
  if (!span(rows, 60, top, bottom)) return QRect();
  if (!span(columns, std::max(60, (bottom - top + 1) * 2 / 5), left, right)) return QRect();
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Where the picture shows once it has settled: the card's box the same in two looks in a row
// (the moving colour band may shift an edge a little), at least `least` pixels each way; empty
// if it never settled. `shot` is the last look.
inline QRect SettledCardBox(ProgramRig& rig, QImage& shot, int least = 300) {
  QRect last;
  const bool settled = WaitUntil([&] {
    shot = Grab(rig);
    const QRect box = CardBox(shot);
    const QRect grown = last.adjusted(-8, -8, 8, 8);
    const bool same = !last.isEmpty() && grown.contains(box) && box.width() > last.width() - 16 &&
                      box.height() > last.height() - 16 && box.width() > least &&
                      box.height() > least;
    last = box;
    return same;
  });
  return settled ? last : QRect();
}

}  // namespace whole
