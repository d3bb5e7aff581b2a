/*
 * Moves a mouse pointer and presses its buttons from code, through a kernel uinput device or,
 * failing that, through Qt events sent to this program's own windows. Create picks the way and
 * returns the matching subclass. MoveTo limits a position to the desktop, remembers it and hands
 * it to the subclass's Move; SetButton acts at the current position, so a click is a MoveTo
 * followed by a press and a release. Where the window system does not tell the pointer position,
 * the remembered one stands in.
 */
#include "platform/input/PointerEmulation.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleHints>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/trace/Trace.h"

namespace platform {
namespace {

constexpr const char* kDeviceName = "Lumivox remote-control pointer";

// The area spans all screens of the virtual desktop, so its origin need not be 0,0. The fixed size
// serves when there is no screen or its geometry is empty.
QRect DesktopArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  QRect area = screen ? screen->virtualGeometry() : QRect();
  return area.isValid() ? area : QRect(0, 0, 1920, 1080);
}

// Wayland gives a client no global pointer position and does not let it place the pointer freely.
bool WindowSystemTellsPosition() {
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

Qt::MouseButton QtButton(PointerButton button) {
  switch (button) {
    case PointerButton::Left: return Qt::LeftButton;
    case PointerButton::Middle: return Qt::MiddleButton;
    case PointerButton::Right: return Qt::RightButton;
  }
  return Qt::NoButton;
}

// Owns the descriptor in every case and closes it, but destroys the uinput device only when it was
// created here and not adopted.
class UinputPointer final : public PointerEmulation {
 public:
  UinputPointer(int fd, const QRect& desktop, bool created)
      : PointerEmulation(desktop), m_fd(fd), m_created(created) {}
  ~UinputPointer() override {
    if (m_created) ioctl(m_fd, UI_DEV_DESTROY);
    close(m_fd);
  }
  void SetButton(PointerButton button, bool down) override {
    const uint16_t code = button == PointerButton::Left     ? BTN_LEFT
                          : button == PointerButton::Middle ? BTN_MIDDLE
                                                            : BTN_RIGHT;
    // The SYN_REPORT ends the group; readers of the device treat the events before it as one
    // change.
    Emit({{EV_KEY, code, down ? 1 : 0}, {EV_SYN, SYN_REPORT, 0}});
  }
  const char* Kind() const override { return "uinput"; }

 protected:
  void Move(const QPoint& p) override {
    // The device's axes start at 0 while desktop coordinates may not: with the desktop's left edge
    // at -1920, x = -1900 is sent as 20.
    Emit({{EV_ABS, ABS_X, p.x() - Desktop().left()},
          {EV_ABS, ABS_Y, p.y() - Desktop().top()},
          {EV_SYN, SYN_REPORT, 0}});
  }

 private:
  struct Event {
    uint16_t type, code;
    int32_t value;
  };
  void Emit(std::initializer_list<Event> events) {
    for (const Event& e : events) {
      input_event ev{};
      ev.type = e.type;
      ev.code = e.code;
      ev.value = e.value;
      if (write(m_fd, &ev, sizeof ev) != ssize_t(sizeof ev)) {
        TraceError("Pointer emulation: uinput write failed: %s", strerror(errno));
        return;
      }
    }
  }

  int m_fd;
  bool m_created;
};

// The maximum is inclusive, so callers pass the width or height less one: 1920 pixels give 0 to
// 1919.
bool SetAxis(int fd, uint16_t code, int maximum) {
  uinput_abs_setup abs{};
  abs.code = code;
  abs.absinfo.minimum = 0;
  abs.absinfo.maximum = maximum;
  return ioctl(fd, UI_ABS_SETUP, &abs) == 0;
}

// An absolute pointer over the desktop with three buttons; -1 with errno when uinput refuses.
int CreateUinputDevice(const QRect& desktop) {
  int fd = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  uinput_setup setup{};
  setup.id.bustype = BUS_VIRTUAL;
  // setup is zeroed and the last byte is left out of the copy, so the name stays terminated.
  std::strncpy(setup.name, kDeviceName, sizeof setup.name - 1);
  // Event types, keys and axes must all be declared before UI_DEV_CREATE. The chain stops at the
  // first refusal, so errno still belongs to that call.
  bool ok = ioctl(fd, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(fd, UI_SET_EVBIT, EV_ABS) == 0 &&
            ioctl(fd, UI_SET_EVBIT, EV_SYN) == 0;
  for (int key : {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT}) ok = ok && ioctl(fd, UI_SET_KEYBIT, key) == 0;
  ok = ok && ioctl(fd, UI_SET_ABSBIT, ABS_X) == 0 && ioctl(fd, UI_SET_ABSBIT, ABS_Y) == 0 &&
       SetAxis(fd, ABS_X, desktop.width() - 1) && SetAxis(fd, ABS_Y, desktop.height() - 1) &&
       ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ioctl(fd, UI_DEV_CREATE) == 0;
  if (!ok) {
    // close may overwrite errno, which Create prints as the reason for the fallback.
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// Reaches only windows of this program. It has to keep the pressed buttons and the click history
// itself, because no window system stands behind these events.
class QtPointer final : public PointerEmulation {
 public:
  QtPointer() : PointerEmulation(DesktopArea()) { m_clock.start(); }
  void SetButton(PointerButton button, bool down) override {
    const Qt::MouseButton qtButton = QtButton(button);
    // Updated before the event is built, since Qt expects buttons() to include the button on its
    // press and to lack it on its release.
    if (down)
      m_buttons |= qtButton;
    else
      m_buttons &= ~qtButton;
    // Asked for presses only. A marked press skips the time limit of the double click below, but
    // not the tests of button and distance.
    const bool marked = down && TakeSecondPress();
    const QPoint global = Position();
    QWindow* window = QGuiApplication::topLevelAt(global);
    if (!window) {
      TraceInfo("Pointer emulation: no window of this program under the pointer");
      return;
    }
    const QPointF local = window->mapFromGlobal(global);
    if (down)
      TraceInfo("Pointer emulation: button %d down at %d,%d in \"%s\"", int(qtButton), global.x(),
                global.y(), window->title().toUtf8().constData());
    QMouseEvent event(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local,
                      QPointF(global), qtButton, m_buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    if (!down) return;
    // The window system makes a second press a double click; here the events are ours.
    const qint64 now = m_clock.elapsed();
    const QStyleHints* hints = QGuiApplication::styleHints();
    // Same button, soon enough or marked, and close to the previous press. Clearing m_lastButton
    // after a double click means four quick presses give two double clicks, at the second and the
    // fourth, and not three.
    const bool second = qtButton == m_lastButton &&
                        (marked || now - m_lastPress <= hints->mouseDoubleClickInterval()) &&
                        (global - m_lastAt).manhattanLength() <= hints->mouseDoubleClickDistance();
    m_lastButton = second ? Qt::NoButton : qtButton;  // a third press starts anew
    m_lastPress = now;
    m_lastAt = global;
    if (second) {
      QMouseEvent dbl(QEvent::MouseButtonDblClick, local, QPointF(global), qtButton, m_buttons,
                      Qt::NoModifier);
      QCoreApplication::sendEvent(window, &dbl);
    }
  }
  const char* Kind() const override { return "qt"; }

 protected:
  void Move(const QPoint& p) override {
    if (PositionKnown()) {
      QCursor::setPos(p);  // the window system reports the move to whoever is under it
      return;
    }
    // Without a settable cursor the window under the new position gets a move event of our own; it
    // carries the held buttons, so a drag works.
    if (QWindow* window = QGuiApplication::topLevelAt(p)) {
      QMouseEvent move(QEvent::MouseMove, window->mapFromGlobal(QPointF(p)), QPointF(p),
                       Qt::NoButton, m_buttons, Qt::NoModifier);
      QCoreApplication::sendEvent(window, &move);
    }
  }

 private:
  Qt::MouseButtons m_buttons;
  QElapsedTimer m_clock;
  qint64 m_lastPress = 0;
  Qt::MouseButton m_lastButton = Qt::NoButton;
  QPoint m_lastAt;
};

}  // namespace

// The platform is asked only when an application object exists; without one the position counts as
// unknown and starts at the desktop's centre.
PointerEmulation::PointerEmulation(const QRect& desktop)
    : m_desktop(desktop),
      m_positionKnown(QGuiApplication::instance() && WindowSystemTellsPosition()),
      m_kept(desktop.center()) {}

QPoint PointerEmulation::Position() const { return m_positionKnown ? QCursor::pos() : m_kept; }

void PointerEmulation::MoveTo(const QPoint& position) {
  // QRect's right and bottom are the last pixels inside, so the result fits the axis ranges of the
  // uinput device: on a desktop 1920 wide starting at 0, x = 5000 becomes 1919.
  const QPoint p(std::clamp(position.x(), m_desktop.left(), m_desktop.right()),
                 std::clamp(position.y(), m_desktop.top(), m_desktop.bottom()));
  m_kept = p;
  Move(p);
  TraceInfo("Pointer emulation: pointer at %d,%d", p.x(), p.y());
}

std::unique_ptr<PointerEmulation> PointerEmulation::Create() {
  // A plain QCoreApplication is not enough: screens, cursor and windows need the GUI application.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    TraceError("Pointer emulation: no GUI application");
    return nullptr;
  }
  const QRect desktop = DesktopArea();
  // The device and the UinputPointer must get the same rectangle, as one sets the axis ranges and
  // the other the offset and limits.
  int fd = CreateUinputDevice(desktop);
  if (fd >= 0) {
    TraceInfo("Pointer emulation: uinput over %dx%d", desktop.width(), desktop.height());
    return std::make_unique<UinputPointer>(fd, desktop, true);
  }
  TraceInfo("Pointer emulation: no uinput (%s); only this program's windows take clicks",
            strerror(errno));
  return CreateQt();
}

std::unique_ptr<PointerEmulation> PointerEmulation::CreateQt() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    TraceError("Pointer emulation: no GUI application");
    return nullptr;
  }
  return std::make_unique<QtPointer>();
}

// Takes over fd, which is closed with the object. The desktop given here must match the axis
// ranges the receiving side expects; nothing checks it.
std::unique_ptr<PointerEmulation> PointerEmulation::AdoptUinput(int fd, const QRect& desktop) {
  return std::make_unique<UinputPointer>(fd, desktop, false);
}

}  // namespace platform
