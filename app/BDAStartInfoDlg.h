// The start window: a small window without frame, on top of the others, that shows the six
// start-up steps ticked one by one, the logo and a progress bar that runs for five seconds;
// when something fails, the error box with "Continue >>" and "Exit". The start-up routine
// drives it and polls the two request flags.
//
// It has no parent: it shows before the main window exists. Its body drags it (press and move),
// as it has no caption. GUI thread only.
#pragma once

#include <QDialog>
#include <QPointer>

#include <string>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class CBDAStartInfoDlg : public QDialog {
 public:
  // Timer 7's period and the number of ticks after which the progress bar stops.
  static constexpr int kTickMs = 500;
  static constexpr int kTicks = 10;

  CBDAStartInfoDlg();
  ~CBDAStartInfoDlg() override;

  // Makes the window: localised, frameless, on top, the timer running, the logo loaded.
  BOOL Create();

  // The row's text, when both exist.
  void SetStepText(UINT id, const std::string& text);
  // Ticks the row.
  void CheckStep(UINT id);
  BOOL IsStepChecked(UINT id) const;
  // Null text empties the box. Otherwise the box shows; with lineBreak a non-empty text is
  // set apart from what the box holds by an empty line; the text (1024 characters at most) is split at its first ";" and
  // at every carriage return after it, each piece on a line of its own.
  void AddErrorText(const char* text, BOOL lineBreak);
  std::string GetErrorText() const;
  // Error: "Exit" only, with the "Error" label. Warning: "Continue >>" and "Exit". Both hide
  // the logo and the progress bar, stop the timer and beep.
  void ShowError();
  void ShowWarning();

  // Set by the buttons, read by the start-up routine.
  int m_bExitRequest = 0;
  int m_bContinueRequest = 0;

  // Timer 7: one more tick of the progress bar, which stops after kTicks.
  void OnTimer();
  int GetTickCount() const { return m_nTickCounter; }
  BOOL IsTimerRunning() const;

  platform::ControlTable& Controls() { return m_controls; }
  QLabel* Logo() const { return m_pLogo; }
  QProgressBar* Progress() const { return m_pProgress; }
  // The logo from "Logo2.ico" in the program folder, else the built-in one (traced).
  void LoadLogo();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // Escape and the close box must not end the start.
  void reject() override {}

 private:
  // ShowWarning (true) and ShowError (false).
  void ShowOutcome(bool canContinue);
  void StopTimer();

  int m_nTickCounter = 0;
  platform::ControlTable m_controls;
  QProgressBar* m_pProgress = nullptr;
  QLabel* m_pLogo = nullptr;
  QLabel* m_pErrorLabel = nullptr;
  QPlainTextEdit* m_pErrorBox = nullptr;
  QPushButton* m_pContinue = nullptr;
  QPushButton* m_pExit = nullptr;
  QTimer* m_pTimer = nullptr;
};
