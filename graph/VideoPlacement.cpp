/*
 * Computes which part of a decoded picture is shown and where it lands in the window. PlaceVideo
 * classes picture and window by CalcWideState, takes the cut mode bit for that pair, turns the
 * mode into two divisors and derives both rectangles from them. FullPictureRect then extends the
 * result to the whole picture, cropped borders included.
 */
#include "graph/VideoPlacement.h"

#include <cmath>

#include "foundation/Trace.h"

namespace {

struct Divisors {
  int x, y;
};

// Each divisor is the fraction cut from both of its sides: 8 takes an eighth of the width left and
// right. With an OSD shown, each mode but pan-scan falls back to the uncut 40 and 30.
Divisors DivisorsOf(int cutMode, bool osdShown) {
  switch (cutMode) {
    case CUT_PAN_SCAN: return {8, 30};
    case CUT_LETTER_BOX: return osdShown ? Divisors{40, 30} : Divisors{40, 10};
    case CUT_GAP_BOX_4_3: return osdShown ? Divisors{40, 30} : Divisors{15, 10};
    case CUT_GAP_BOX_16_9: return osdShown ? Divisors{40, 30} : Divisors{14, 20};
    default: return {40, 30};
  }
}

// The mode bit of a combination of picture and screen shape.
int CombinationBit(bool widePicture, bool wideScreen) {
  if (widePicture) return wideScreen ? CUT_GAP_BOX_16_9 : CUT_PAN_SCAN;
  return wideScreen ? CUT_LETTER_BOX : CUT_GAP_BOX_4_3;
}

}  // namespace

int CalcWideState(LONG x, LONG y) {
  if (x <= 0 || y <= 0) {
    TraceErr("Error:CFilterGraph::CalcWideState lAspectX = 0 or lAspectY = 0");
    return 0;
  }
  const double ratio = double(x) / double(y);
  if (ratio > 2.1) return 3;
  if (ratio > 1.4) return 2;
  if (ratio >= 1.22) return 1;
  return 0;
}

VideoPlacement PlaceVideo(const VideoPlacementInput& in) {
  VideoPlacement p;
  p.cutModeWord = in.cutModeWord;
  if (in.fullScreen) {
    const int bit = CombinationBit(CalcWideState(in.aspectX, in.aspectY) > 1,
                                   CalcWideState(in.windowWidth, in.windowHeight) > 1);
    // The request flips only the bit of the present combination and then clears itself. For a
    // narrow picture on a wide screen (bit 2), 18 becomes 16 by the XOR and 0 by the mask, so the
    // mode is off.
    if (p.cutModeWord & CUT_TOGGLE_REQUEST) p.cutModeWord = (p.cutModeWord ^ bit) & ~CUT_TOGGLE_REQUEST;
    p.cutMode = (p.cutModeWord & bit) ? bit : CUT_NONE;
  }
  const Divisors d = DivisorsOf(p.cutMode, in.osdShown);
  p.divisorX = d.x;
  p.divisorY = d.y;
  const int w = in.pictureWidth, h = in.pictureHeight;
  // For 720x576 and divisors 40 and 30 the margins are 18 and 19, which gives {18, 19, 684, 538}.
  p.source = {w / d.x, h / d.y, w - 2 * (w / d.x), h - 2 * (h / d.y)};
  const int cx = in.windowWidth, cy = in.windowHeight;
  // Half of the enlargement lies on each side: a 1920x1080 window with 40 and 30 gives {-24, -18,
  // 1968, 1116}.
  p.destination = {cx / (-2 * d.x), cy / (-2 * d.y), cx + cx / d.x, cy + cy / d.y};
  return p;
}

PictureRect FullPictureRect(const VideoPlacement& p, int width, int height) {
  // An empty picture has an empty source part, and the scales below would divide by zero.
  if (p.source.width <= 0 || p.source.height <= 0) return p.destination;
  const double sx = double(p.destination.width) / p.source.width;
  const double sy = double(p.destination.height) / p.source.height;
  // Moves the corner back by the scaled margin. With the source {18, 19, 684, 538} shown at {-24,
  // -18, 1968, 1116}, sx is about 2.877, so left is -76 and the width of 720 becomes 2072.
  return {int(std::lround(p.destination.left - p.source.left * sx)),
          int(std::lround(p.destination.top - p.source.top * sy)), int(std::lround(width * sx)),
          int(std::lround(height * sy))};
}

const char* CutModeTrace(int cutMode) {
  switch (cutMode) {
    case CUT_PAN_SCAN: return "\nTRACE: Cut Mode: CUT_PAN_SCAN [4:3 links + rechts]";
    case CUT_LETTER_BOX: return "\nTRACE: Cut Mode: CUT_LETTER_BOX [14:10 oben + unten]";
    case CUT_GAP_BOX_4_3: return "\nTRACE: Cut Mode: CUT_GAP_BOX [4:3 cut always]";
    case CUT_GAP_BOX_16_9: return "\nTRACE: Cut Mode: CUT_GAP_BOX [16:9 cut always]";
    default: return "\nTRACE: Cut Mode: CUT_NONE [Raw Video]";
  }
}
