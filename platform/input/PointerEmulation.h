// Mouse emulation for the remote control's mouse mode: moves the pointer and presses its
// buttons so that windows can be worked without a mouse.
//
// Two forms, chosen by what the machine allows:
// - uinput (when /dev/uinput can be written): a virtual absolute pointer over the whole desktop,
//   so its moves get no acceleration from the desktop and reach every window;
// - Qt: the pointer is placed with QCursor where the window system lets a program place it
//   (not on Wayland), and presses, releases and double clicks are sent as Qt mouse events to the
//   program's own window under the pointer; other programs' windows cannot be clicked.
// The position is the window system's where it tells it (X11), else the one kept here, which
// starts at the centre of the primary screen (Wayland tells no program where the pointer is).
//
// Threads: GUI thread only; needs the Qt GUI application.
#pragma once

#include <QPoint>
#include <QRect>
#include <memory>
#include <utility>

namespace platform {

enum class PointerButton { Left, Middle, Right };

class PointerEmulation {
 public:
  // uinput when possible, else the Qt form; the choice is traced. nullptr (traced) without a Qt
  // GUI application.
  static std::unique_ptr<PointerEmulation> Create();
  static std::unique_ptr<PointerEmulation> CreateQt();
  // The uinput form writing its events to `fd` (taken over), which is set up already or takes
  // plain input events (tests read them from a pipe); `desktop` is the area the pointer covers.
  static std::unique_ptr<PointerEmulation> AdoptUinput(int fd, const QRect& desktop);

  virtual ~PointerEmulation() = default;
  PointerEmulation(const PointerEmulation&) = delete;
  PointerEmulation& operator=(const PointerEmulation&) = delete;

  virtual QPoint Position() const;
  // Moves the pointer to the point, clamped to the desktop.
  void MoveTo(const QPoint& position);
  virtual void SetButton(PointerButton button, bool down) = 0;
  // The next press is the second of a double click, however late it comes: the emulation's
  // steps run on timers that a busy machine delays. Only the Qt form uses it; with uinput the
  // window system judges the clicks by its own times.
  void MarkSecondPress() { m_secondPress = true; }
  // "uinput" or "qt".
  virtual const char* Kind() const = 0;
  const QRect& Desktop() const { return m_desktop; }

 protected:
  explicit PointerEmulation(const QRect& desktop);
  virtual void Move(const QPoint& position) = 0;
  bool PositionKnown() const { return m_positionKnown; }
  bool TakeSecondPress() { return std::exchange(m_secondPress, false); }

 private:
  QRect m_desktop;
  bool m_positionKnown;  // the window system tells where the pointer is
  QPoint m_kept;
  bool m_secondPress = false;
};

}  // namespace platform
