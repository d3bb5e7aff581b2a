// The cells of a page as the renderer draws them: the level 1 spacing attributes of each row
// worked out into colours, mosaic mode, flash, double height and conceal per character
// position, and the page numbers the text mentions.
//
// Threads: any; pure.
#pragma once

#include <array>

#include "platform/core/Types.h"
#include "teletext/TeletextPage.h"

enum TeletextMosaic : BYTE { MOSAIC_TEXT = 0, MOSAIC_CONTIGUOUS = 1, MOSAIC_SEPARATED = 2 };

struct TeletextCell {
  BYTE background = 0;  // colour 0..7
  BYTE foreground = 7;
  BYTE mosaic = MOSAIC_TEXT;
  BYTE doubleHeight = 0;
  BYTE flash = 0;
  BYTE conceal = 0;
  BYTE character = ' ';  // 7-bit display character
  WORD link = 0;         // 0, or the decimal page number 100..999 that starts at this cell

  // The attributes that start a new span when they change.
  bool SameLook(const TeletextCell& other) const {
    return background == other.background && foreground == other.foreground &&
           mosaic == other.mosaic && doubleHeight == other.doubleHeight && flash == other.flash &&
           conceal == other.conceal;
  }
};

using TeletextRowCells = std::array<TeletextCell, kTeletextRowBytes>;
using TeletextCells = std::array<TeletextRowCells, kTeletextShownRows>;

// Rows 0..23 of the page (1000 row bytes at least), each row starting with white on black,
// text, steady, normal size, not concealed, hold off.
void BuildTeletextCells(const BYTE* page, TeletextCells& cells);
