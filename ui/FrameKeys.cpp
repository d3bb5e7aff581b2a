#include "ui/FrameKeys.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <memory>

#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

namespace {

QWidget* FrameWindow() {
  IMainFrame* frame = glbSettings ? glbSettings->ProgramServices().m_pMainFrame.load() : nullptr;
  // The main window is a widget as well as the frame interface.
  return dynamic_cast<QWidget*>(frame);
}

// The window the keyboard goes to when `closing` leaves: a shown full-screen window of the
// program's, else the main window if it is on the screen.
QWidget* WindowBeneath(QWidget* closing) {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != closing && window->isVisible() && window->isFullScreen()) return window;
  QWidget* frame = FrameWindow();
  if (frame && frame != closing && frame->isVisible() && !frame->isMinimized()) return frame;
  return nullptr;
}

void MoveKeyboardFrom(QWidget* closing) {
  if (!closing->windowHandle() || QGuiApplication::focusWindow() != closing->windowHandle())
    return;
  QWidget* target = WindowBeneath(closing);
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!target || !connection || !target->internalWinId()) return;
  // The window system takes the requests in order: a key that comes before this one still goes
  // to the closing window (and is handed on below), every later one to the target.
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(target->internalWinId()),
                      XCB_CURRENT_TIME);
  xcb_flush(connection);
}

// The X windows of closed windows. A key typed before the keyboard was handed on is already on
// its way to the closing window, and may be read only after that window is gone: the window
// system's layer drops a key for a window it no longer knows. Such a key goes to the main window.
class ClosedWindowKeys : public QAbstractNativeEventFilter {
 public:
  static ClosedWindowKeys& Instance() {
    static ClosedWindowKeys* keys = [] {
      auto* made = new ClosedWindowKeys;
      QCoreApplication::instance()->installNativeEventFilter(made);
      return made;
    }();
    return *keys;
  }

  void Add(QWidget* window) {
    Remember(window->internalWinId());
    // A native control under the pointer takes the key in its window's place.
    for (QWidget* child : window->findChildren<QWidget*>())
      if (child->internalWinId()) Remember(child->internalWinId());
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || m_closed.empty()) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (std::find(m_closed.begin(), m_closed.end(), key->event) == m_closed.end()) return false;
    // A window made since may have been given the same id: its keys stay its own.
    for (QWindow* window : QGuiApplication::allWindows())
      if (window->handle() && xcb_window_t(window->winId()) == key->event) return false;
    QWidget* frame = FrameWindow();
    if (!frame || !frame->internalWinId()) return false;
    key->event = xcb_window_t(frame->internalWinId());
    key->child = XCB_NONE;
    return false;
  }

 private:
  static constexpr size_t kKept = 16;

  void Remember(WId id) {
    if (!id || std::find(m_closed.begin(), m_closed.end(), xcb_window_t(id)) != m_closed.end()) return;
    m_closed.push_back(xcb_window_t(id));
    if (m_closed.size() > kKept) m_closed.pop_front();
  }

  std::deque<xcb_window_t> m_closed;
};

// Installed on the application while its window closes; a child of the window, so it ends with it.
class ClosingWindowKeys : public QObject {
 public:
  static constexpr const char* kName = "closing window keys";
  explicit ClosingWindowKeys(QWidget* window) : QObject(window), m_window(window) {
    setObjectName(kName);
  }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || (widget != m_window && !m_window->isAncestorOf(widget))) return false;
    ForwardKeyToFrame(m_window, static_cast<QKeyEvent*>(event));
    return true;
  }

 private:
  QWidget* m_window;
};

}  // namespace

void ForwardKeyToFrame(QWidget* from, const QKeyEvent* event) {
  QWidget* window = FrameWindow();
  if (!window || window == from) return;
  std::unique_ptr<QEvent> copy(event->clone());
  QCoreApplication::sendEvent(window, copy.get());
}

void HandKeysToFrameFromNowOn(QWidget* window) {
  if (!window ||
      window->findChild<QObject*>(ClosingWindowKeys::kName, Qt::FindDirectChildrenOnly))
    return;
  MoveKeyboardFrom(window);
  QCoreApplication::instance()->installEventFilter(new ClosingWindowKeys(window));
  if (qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
    ClosedWindowKeys::Instance().Add(window);
}
