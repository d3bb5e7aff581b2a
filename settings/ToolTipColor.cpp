/*
 * Looks the colour up at each call, so callers get a changed setting next time.
 */
#include "settings/ToolTipColor.h"

#include "settings/BDASettings.h"

namespace {
constexpr DWORD kDefaultToolTipColor = 0xE0FFFF;  // the settings' own default
}  // namespace

DWORD ToolTipColorRef() {
  return glbSettings ? DWORD(glbSettings->ColorToolTip) : kDefaultToolTipColor;
}
