#include "ui/FrameKeys.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>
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
}
