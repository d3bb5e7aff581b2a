// Mouse and key emulation for the remote control. In mouse mode (layout 7) the dispatcher runs
// CMouseEvent::Execute for the mouse commands, and the key handlers reset the acceleration on
// every key press that is not a repeat.
//
// Moves: plain moves (actions 1 to 4) go by the current step, 2 after a reset; accelerated
// moves (16 to 19) choose the step from the number of accelerated moves since the reset (0 to 2:
// 4 pixels, 3 and 4: 5, 5 to 7: 15, then the maximum, 50) and keep it as the current step.
// Clicks (5 to 10): button down at once, up 20 ms later; a double click presses again after a
// pause of 250 ms (left) or 20 ms (middle, right). The later steps run from timers, so the GUI
// thread never waits for them.
//
// Threads: GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/core/Types.h"
#include "platform/input/PointerEmulation.h"

class QObject;
class QWidget;

class CMouseEvent {
 public:
  enum Action : int {
    MOVE_UP = 1,
    MOVE_RIGHT = 2,
    MOVE_DOWN = 3,
    MOVE_LEFT = 4,
    LEFT_CLICK = 5,
    MIDDLE_CLICK = 6,
    RIGHT_CLICK = 7,
    LEFT_DOUBLE_CLICK = 8,
    MIDDLE_DOUBLE_CLICK = 9,
    RIGHT_DOUBLE_CLICK = 10,
    ACCEL_UP = 16,
    ACCEL_DOWN = 17,
    ACCEL_LEFT = 18,
    ACCEL_RIGHT = 19,
  };
  static constexpr int RESET_STEP = 2;
  static constexpr int MAX_STEP = 50;
  static constexpr int CLICK_MS = 20;
  static constexpr int LEFT_DOUBLE_PAUSE_MS = 250;
  static constexpr int OTHER_DOUBLE_PAUSE_MS = 20;

  // Runs `step` after `ms` milliseconds on the GUI thread.
  using Scheduler = std::function<void(int ms, std::function<void()> step)>;

  // Without a pointer the emulation is made on first use (PointerEmulation::Create); without a
  // scheduler Qt timers run the later steps. Steps still due when the object goes are dropped.
  explicit CMouseEvent(std::unique_ptr<platform::PointerEmulation> pointer = nullptr,
                       Scheduler scheduler = {});
  virtual ~CMouseEvent();
  CMouseEvent(const CMouseEvent&) = delete;
  CMouseEvent& operator=(const CMouseEvent&) = delete;

  // Any other action code does nothing.
  void Execute(int action);
  // Step 2, no accelerated moves counted.
  void ResetStep();
  int GetStep() const { return m_nStep; }

  // The action the dispatcher runs for a mouse command (CMD_MOUSEUP 16, CMD_MOUSEDOWN 17,
  // CMD_MOUSELEFT 18, CMD_MOUSERIGHT 19, CMD_MOUSELBCLICK 5); 0 for any other command.
  static int ActionOfCommand(WORD command);

 private:
  platform::PointerEmulation* Pointer();
  void MoveBy(int dx, int dy);
  void Accelerate(int dx, int dy);
  void Click(platform::PointerButton button, bool twice, int pauseMs);
  void Later(int ms, std::function<void(platform::PointerEmulation&)> step);

  int m_nStep = RESET_STEP;
  int m_nMaxStep = MAX_STEP;
  int m_nRepeat = 0;
  // Shared with the pending steps, which do nothing once the object has gone.
  std::shared_ptr<std::unique_ptr<platform::PointerEmulation>> m_pointer;
  Scheduler m_scheduler;
  std::unique_ptr<QObject> m_timerContext;
};

// Sends the window a system key. Alt (alt == 1) with F4 (virtual key 0x73) closes the window
// through its own close handling, as the window system does; other letters, digits and
// function keys arrive as a key press with the Alt modifier when alt == 1. Nothing for a null
// window.
void SendSysKey(QWidget* window, int scanCode, int virtualKey, int alt);
