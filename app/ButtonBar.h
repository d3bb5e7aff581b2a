// A button bar as the main window's owned objects use it: pictures by state, shown or hidden
// buttons; and the window bar's volume parts. The left bar and the window bar (CColorBar) are
// such bars. GUI thread only, unless said otherwise.
#pragma once

#include "platform/core/Types.h"

class IButtonBar {
 public:
  // Gives the button its picture pair; FALSE when the bar has no such button or a picture is
  // missing.
  virtual BOOL ChangeButtonIcon(UINT id, UINT hoverPicture, UINT idlePicture) = 0;
  // Shows or hides the button; FALSE when the bar has no such button.
  virtual BOOL ShowButton(UINT id, BOOL show) = 0;
  // The pictures of a two-state button's state; FALSE for a button without states.
  virtual BOOL SetButtonState(UINT id, BOOL on) = 0;
  // Whether the button is visible on the screen (with its bar) and whether the mouse is over
  // it; FALSE when the bar has no such button.
  virtual BOOL IsButtonVisible(UINT id) const = 0;
  virtual BOOL IsButtonUnderMouse(UINT id) const = 0;

 protected:
  ~IButtonBar() = default;
};

// The window bar's volume parts.
class IVolumeBar {
 public:
  // The volume tips "<volume up> (v)" and "<volume down> (v)".
  virtual void UpdateVolumeTips(int volume) = 0;
  // +1 while the volume-up button is held down, -1 while volume-down is, else 0. Any thread.
  virtual int HeldVolumeStep() const = 0;
  // Switches the live tooltip on or off.
  virtual void ActivateLiveTip(BOOL on) = 0;

 protected:
  ~IVolumeBar() = default;
};
