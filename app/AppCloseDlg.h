// The count-down window that announces the program is about to close (at the end of a sleep
// timer or of a scheduled job) and lets the user stop it.
//
// The frame's worker drives the count-down: Start when a close is due, then Step on every
// pass, which answers whether the program closes now. Cancel (the button, the close box,
// Escape) runs the frame's cancel routine first, then stops the count-down. Visibility, deadline
// and the cancelled mark share one lock, so a cancel that comes in while the worker steps is
// never read as a passed deadline: the after-action runs only for a count-down that was not
// cancelled. The window itself is shown and hidden on the GUI thread.
//
// Threads: Start, Step, IsRunning and Stop from any thread; the rest on the GUI thread.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"

class QLabel;

class CAppCloseDlg : public QDialog {
 public:
  static constexpr uint32_t CLOSE_COUNTDOWN_MS = 10000;

  // What a worker step finds.
  enum class CountdownState {
    Idle,      // no count-down runs (also after a cancel or Stop)
    Counting,  // the count-down runs; the seconds left are shown
    Close,     // the deadline has passed: go on closing (answered once)
  };

  // No parent: the window stands on its own and is centred over `frame` when it shows. The
  // cancel routine is the frame's (it switches the sleep timer off).
  explicit CAppCloseDlg(QWidget* frame = nullptr, std::function<void()> onCancel = {});

  // Shows the seconds left in the text.
  void SetCountdown(int seconds);
  // Starts a count-down of CLOSE_COUNTDOWN_MS from the tick `now` unless one runs; the window
  // is centred over the frame and shown. FALSE when one runs already.
  BOOL Start(uint32_t now);
  // One worker pass at the tick `now`.
  CountdownState Step(uint32_t now);
  BOOL IsRunning() const;
  // Whole seconds left at `now`: the signed difference to the deadline, never below 0.
  int SecondsLeft(uint32_t now) const;
  // Ends the count-down without closing and hides the window (the frame's sleep-timer-off).
  void Stop();

  platform::ControlTable& Controls() { return m_controls; }
  QLabel* Text() const { return m_pText; }

  void reject() override;

 private:
  // Runs the function on the GUI thread: at once there, queued from a worker.
  void OnGuiThread(std::function<void()> work);
  void CentreAndShow();

  QWidget* m_pFrame;
  std::function<void()> m_onCancel;
  QLabel* m_pText;
  platform::ControlTable m_controls;

  mutable std::mutex m_lock;
  bool m_bVisible = false;    // the count-down runs and shows
  uint32_t m_dwDeadline = 0;  // 0: none
  bool m_bCancelled = false;
};
