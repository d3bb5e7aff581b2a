// What the main window's owned objects ask of the window itself: the parent of their dialogs,
// the refusal the user must confirm, and the window's close. GUI thread only.
#pragma once

class QWidget;

class IFrameWindow {
 public:
  // The parent of the objects' dialogs and message boxes.
  virtual QWidget* DialogParent() = 0;
  // A refusal the user must confirm: a warning of the text key, titled "attention".
  virtual void Attention(const char* textKey) = 0;
  // Closes the window under its close rules (refused while a graph records).
  virtual void CloseWindow() = 0;
  // The window has closed (its receivers closed, its list saved).
  virtual bool IsClosed() const = 0;

 protected:
  ~IFrameWindow() = default;
};
