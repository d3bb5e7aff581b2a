/*
 * Turns action codes into pointer moves and clicks, and separately posts key presses to a window.
 * Execute picks the action, and MoveBy and Click fetch the emulation through Pointer. All moves
 * share m_nStep, so an accelerated move also sets the distance of the plain moves after it until
 * ResetStep. Click presses at once and leaves the remaining steps to the scheduler through Later.
 */
#include "remote/MouseEvent.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include "foundation/Trace.h"
#include "seams/CommandCodes.h"

using platform::PointerButton;
using platform::PointerEmulation;

// The emulation sits in a shared box that may start out empty; Pointer fills the same box later,
// so pending steps find it there.
CMouseEvent::CMouseEvent(std::unique_ptr<PointerEmulation> pointer, Scheduler scheduler)
    : m_pointer(std::make_shared<std::unique_ptr<PointerEmulation>>(std::move(pointer))),
      m_scheduler(std::move(scheduler)),
      m_timerContext(std::make_unique<QObject>()) {
  if (!m_scheduler) {
    QObject* context = m_timerContext.get();
    // The context's deletion cancels the timers still due.
    m_scheduler = [context](int ms, std::function<void()> step) {
      QTimer::singleShot(ms, context, std::move(step));
    };
  }
}

CMouseEvent::~CMouseEvent() = default;

// Null when Create gives nothing; the next call then tries again. Callers test for it.
PointerEmulation* CMouseEvent::Pointer() {
  if (!*m_pointer) *m_pointer = PointerEmulation::Create();
  return m_pointer->get();
}

int CMouseEvent::ActionOfCommand(WORD command) {
  switch (command) {
    case CMD_MOUSEUP: return ACCEL_UP;
    case CMD_MOUSEDOWN: return ACCEL_DOWN;
    case CMD_MOUSELEFT: return ACCEL_LEFT;
    case CMD_MOUSERIGHT: return ACCEL_RIGHT;
    case CMD_MOUSELBCLICK: return LEFT_CLICK;
    default: return 0;
  }
}

void CMouseEvent::ResetStep() {
  m_nStep = RESET_STEP;
  m_nRepeat = 0;
}

void CMouseEvent::Execute(int action) {
  switch (action) {
    // Screen y grows downwards, so up is negative.
    case MOVE_UP: return MoveBy(0, -m_nStep);
    case MOVE_RIGHT: return MoveBy(m_nStep, 0);
    case MOVE_DOWN: return MoveBy(0, m_nStep);
    case MOVE_LEFT: return MoveBy(-m_nStep, 0);
    case LEFT_CLICK: return Click(PointerButton::Left, false, 0);
    case MIDDLE_CLICK: return Click(PointerButton::Middle, false, 0);
    case RIGHT_CLICK: return Click(PointerButton::Right, false, 0);
    case LEFT_DOUBLE_CLICK: return Click(PointerButton::Left, true, LEFT_DOUBLE_PAUSE_MS);
    case MIDDLE_DOUBLE_CLICK: return Click(PointerButton::Middle, true, OTHER_DOUBLE_PAUSE_MS);
    case RIGHT_DOUBLE_CLICK: return Click(PointerButton::Right, true, OTHER_DOUBLE_PAUSE_MS);
    case ACCEL_UP: return Accelerate(0, -1);
    case ACCEL_DOWN: return Accelerate(0, 1);
    case ACCEL_LEFT: return Accelerate(-1, 0);
    case ACCEL_RIGHT: return Accelerate(1, 0);
    default: return;
  }
}

void CMouseEvent::MoveBy(int dx, int dy) {
  PointerEmulation* pointer = Pointer();
  if (pointer) pointer->MoveTo(pointer->Position() + QPoint(dx, dy));
}

// The step is chosen before the move is counted. Nine moves after a reset go 4, 4, 4, 5, 5, 15,
// 15, 15 and 50 pixels, 117 in all.
void CMouseEvent::Accelerate(int dx, int dy) {
  if (m_nMaxStep == 0) {
    m_nStep = 4;
  } else {
    m_nStep = m_nRepeat <= 2 ? 4 : m_nRepeat <= 4 ? 5 : m_nRepeat <= 7 ? 15 : m_nMaxStep;
    ++m_nRepeat;
  }
  MoveBy(dx * m_nStep, dy * m_nStep);
}

// A step holds only a weak reference, so it does not keep the emulation alive; with a caller's own
// scheduler this check is what stops a step that fires after the object has gone.
void CMouseEvent::Later(int ms, std::function<void(PointerEmulation&)> step) {
  std::weak_ptr<std::unique_ptr<PointerEmulation>> pointer = m_pointer;
  m_scheduler(ms, [pointer, step = std::move(step)] {
    if (auto alive = pointer.lock(); alive && *alive) step(**alive);
  });
}

// A left double click goes down at 0 ms, up at 20, down at 270 and up at 290; the other buttons
// use 0, 20, 40 and 60. All steps are scheduled at once, so their order rests on these times.
void CMouseEvent::Click(PointerButton button, bool twice, int pauseMs) {
  PointerEmulation* pointer = Pointer();
  if (!pointer) return;
  pointer->SetButton(button, true);
  Later(CLICK_MS, [button](PointerEmulation& p) { p.SetButton(button, false); });
  if (!twice) return;
  Later(CLICK_MS + pauseMs, [button](PointerEmulation& p) {
    p.MarkSecondPress();
    p.SetButton(button, true);
  });
  Later(2 * CLICK_MS + pauseMs, [button](PointerEmulation& p) { p.SetButton(button, false); });
}

namespace {

constexpr int kVkF4 = 0x73;

// The Qt key of a letter, digit or function key; 0 for others.
int QtKeyOfVirtualKey(int vk) {
  if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A)) return vk;  // same codes
  // F1 to F24 are consecutive in both numberings: 0x74 gives Qt::Key_F5.
  if (vk >= 0x70 && vk <= 0x87) return Qt::Key_F1 + (vk - 0x70);
  return 0;
}

}  // namespace

// Only a key press is posted, without a release. Just the low 8 bits of both codes count, and any
// alt value but 1 means no modifier.
void SendSysKey(QWidget* window, int scanCode, int virtualKey, int alt) {
  if (!window) return;
  const int vk = virtualKey & 0xFF;
  if (alt == 1 && vk == kVkF4) {
    window->close();
    return;
  }
  const int key = QtKeyOfVirtualKey(vk);
  if (!key) {
    TraceMsg("SendSysKey() no key for virtual key 0x%02X", vk);
    return;
  }
  // The event must come from new: the queue takes ownership and deletes it after delivery.
  QCoreApplication::postEvent(
      window, new QKeyEvent(QEvent::KeyPress, key, alt == 1 ? Qt::AltModifier : Qt::NoModifier,
                            quint32(scanCode & 0xFF), quint32(vk), 0));
}
