// Where the picture goes in its window: the picture's "wide state", the cut modes (which crop a
// picture whose shape differs from the screen's in full screen) and the source and destination
// rectangles that follow from them. Pure functions; any thread.
#pragma once

#include "platform/core/Types.h"

// Wide state of a ratio x:y: 0 narrower than 1.22, 1 up to 1.4 (4:3), 2 up to 2.1 (16:9), 3
// wider. A part of 0 or less gives 0, traced as an error.
int CalcWideState(LONG x, LONG y);

// Cut modes, one for each combination of screen shape and picture shape. The setting CutMode
// holds one bit per mode (on: the mode is used for its combination) and CUT_TOGGLE_REQUEST.
enum CutModeValue : int {
  CUT_NONE = 0,
  CUT_PAN_SCAN = 1,      // wide picture on a narrow screen: the sides go
  CUT_LETTER_BOX = 2,    // narrow picture on a wide screen: top and bottom go
  CUT_GAP_BOX_4_3 = 4,   // narrow picture on a narrow screen
  CUT_GAP_BOX_16_9 = 8,  // wide picture on a wide screen
};
// Flips the bit of the combination in force at the next placement.
constexpr int CUT_TOGGLE_REQUEST = 16;

struct PictureRect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

struct VideoPlacementInput {
  int pictureWidth = 0, pictureHeight = 0;  // decoded picture
  int aspectX = 4, aspectY = 3;             // its ratio
  int windowWidth = 0, windowHeight = 0;    // the window's client area
  bool fullScreen = false;                  // cut modes apply only in full screen
  int cutModeWord = 0;                      // the setting CutMode
  bool osdShown = false;                    // an OSD window keeps the picture whole
};

struct VideoPlacement {
  int cutMode = CUT_NONE;  // the mode in force
  int cutModeWord = 0;     // the setting after a toggle request was taken
  int divisorX = 40, divisorY = 30;
  PictureRect source;       // the part of the picture shown
  PictureRect destination;  // where it goes in the window; larger than the window
};

// The placement: outside full screen, and with no mode for the combination, the picture still
// loses 1/40 of its width and 1/30 of its height at each side and is enlarged beyond the window
// by as much, so that no decoder border shows.
VideoPlacement PlaceVideo(const VideoPlacementInput& input);

// The rectangle the whole picture of width x height covers when its source part fills the
// destination (the widget that draws the picture takes it and is clipped by the window).
PictureRect FullPictureRect(const VideoPlacement& placement, int width, int height);

// The trace line of a cut mode.
const char* CutModeTrace(int cutMode);
