#include "teletext/TeletextCells.h"

namespace {

bool IsDigit(BYTE c) { return c >= '0' && c <= '9'; }

// The page number three digit bytes starting at the column spell, or 0: "1".."9" not after a
// digit, two more digits, and no fourth one (a number ending in the last column counts).
WORD LinkAt(const BYTE* row, int column, BYTE previous) {
  const BYTE c = row[column] & 0x7F;
  if (c < '1' || c > '9' || column > 37) return 0;
  if (column > 0 && IsDigit(previous)) return 0;
  const BYTE d1 = row[column + 1] & 0x7F, d2 = row[column + 2] & 0x7F;
  if (!IsDigit(d1) || !IsDigit(d2)) return 0;
  if (column < 37 && IsDigit(row[column + 3] & 0x7F)) return 0;
  return WORD((c - '0') * 100 + (d1 - '0') * 10 + (d2 - '0'));
}

void BuildRow(const BYTE* row, int rowIndex, TeletextRowCells& cells) {
  TeletextCell state;  // white on black, text
  bool graphics = false, separated = false, hold = false;
  BYTE previous = ' ';
  BYTE previousMosaic = MOSAIC_TEXT;
  for (int column = 0; column < int(kTeletextRowBytes); ++column) {
    const BYTE c = row[column] & 0x7F;
    // Attributes that act on their own cell.
    switch (c) {
      case 0x09: state.flash = 0; break;
      case 0x0C: state.doubleHeight = 0; break;
      case 0x18: state.conceal = 1; break;
      case 0x1C: state.background = 0; break;
      case 0x1D: state.background = state.foreground; break;
      case 0x1E: hold = true; break;
      default: break;
    }
    TeletextCell cell = state;
    if (c >= 0x20) {
      cell.character = c;
      cell.mosaic = graphics && (c & 0x20) ? (separated ? MOSAIC_SEPARATED : MOSAIC_CONTIGUOUS)
                                           : MOSAIC_TEXT;
    } else {
      // A held mosaic repeats the last mosaic character in the attribute's cell.
      cell.character = hold && graphics && (previous & 0x20) ? previous : BYTE(' ');
      cell.mosaic = previousMosaic;
    }
    if (rowIndex > 0 && cell.mosaic == MOSAIC_TEXT) cell.link = LinkAt(row, column, previous);
    cells[size_t(column)] = cell;
    previous = cell.character;
    previousMosaic = cell.mosaic;
    // Attributes that act from the next cell on.
    if (c <= 0x07) {
      state.foreground = c;
      state.conceal = 0;
      graphics = false;
    } else if (c >= 0x10 && c <= 0x17) {
      state.foreground = c & 7;
      state.conceal = 0;
      graphics = true;
    } else if (c == 0x08) {
      state.flash = 1;
    } else if (c == 0x0D) {
      state.doubleHeight = rowIndex == kTeletextShownRows - 1 ? 0 : 1;
    } else if (c == 0x19) {
      separated = false;
    } else if (c == 0x1A) {
      separated = true;
    } else if (c == 0x1F) {
      hold = false;
    }
  }
}

}  // namespace

void BuildTeletextCells(const BYTE* page, TeletextCells& cells) {
  for (int row = 0; row < kTeletextShownRows; ++row)
    BuildRow(page + size_t(row) * kTeletextRowBytes, row, cells[size_t(row)]);
}
