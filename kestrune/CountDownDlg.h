// The count-down before a power action: a line with the seconds left and a Cancel button.
// It ends with OK (accepted) only when the 30 seconds have run out; Cancel, Escape and the close
// box end it rejected. The seconds come from the tick clock (platform/threads/TickClock.h), so a
// late timer or a clock the tests set shows the true time left.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <string>

#include "platform/ui/ControlTable.h"

class QLabel;
class QPushButton;

class CCountDownDlg : public QDialog {
 public:
  static constexpr uint32_t COUNT_DOWN_MS = 30000;
  static constexpr int TIMER_PERIOD_MS = 1000;

  // option: 2 standby, 3 shut down, 4 hibernate.
  explicit CCountDownDlg(int option, QWidget* parent = nullptr);

  // Texts from the language, the line with 30, the deadline and the timer: the count-down
  // starts here.
  void OnInitDialog();
  // Each timer tick: at the deadline the timer stops and the dialog ends with OK; the line
  // shows the seconds left in every case. A tick after the dialog ended (one already due when
  // the user cancelled) does nothing.
  void OnTimer();
  // However it ends, the count-down stops with it.
  void done(int result) override;
  // OnInitDialog, then the dialog runs modal; QDialog::Accepted when the time ran out.
  int DoModal();

  // Whole seconds left until the deadline, rounded up; 0 once it has passed.
  int SecondsLeft(uint32_t now) const;
  platform::ControlTable& Controls() { return m_controls; }
  bool TimerActive() const { return m_timer.isActive(); }

 private:
  void ShowSecondsLeft(uint32_t now);

  int m_nOption;
  uint32_t m_dwDeadline = 0;
  std::string m_strFormat;
  std::string m_strBuiltInFormat;
  QLabel* m_pText = nullptr;
  QPushButton* m_pCancel = nullptr;
  QTimer m_timer;
  platform::ControlTable m_controls;
};
