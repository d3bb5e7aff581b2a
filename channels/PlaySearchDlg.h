// The media rescan dialog: a small modeless window with an animation while the media library
// reads the media folders into the play root again. It empties the play root, scans, marks the
// favourite folders again, has the main window rebuild the visible tree, and closes itself no
// sooner than three seconds after the scan began, so that the user sees it.
//
// GUI thread only. The scan handles pending events between folders (not user input), so the
// animation runs; the minimum showing time is a timer, not a wait.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"
#include "ui/Animate.h"

class CChannelTree;
class CProgramServices;

class CPlaySearchDlg : public QDialog {
 public:
  // The least time the dialog shows, from the start of the scan.
  static constexpr int kMinShowMs = 3000;
  // The message code by which the main window rebuilds the visible tree for the current graph.
  static constexpr UINT kCmdUpdateTreeView = 1058;

  // tree: the tree to fill (null: the tree view of the services). Deletes itself when it closes.
  explicit CPlaySearchDlg(CProgramServices& services, QWidget* parent = nullptr,
                          CChannelTree* tree = nullptr);

  // Texts, animation; traces when there is no main window.
  void OnInitDialog();
  // The scan (the first expiry of the start timer); then the close timer for the rest of the
  // three seconds.
  void OnStartTimer();
  // After a scan that took `elapsedMs`: closes at once or starts the close timer.
  void FinishScan(qint64 elapsedMs);

  const platform::ControlTable& Controls() const { return m_controls; }
  CAnimate& Animation() { return m_animate; }
  QTimer& CloseTimer() { return m_closeTimer; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  CProgramServices& m_services;
  CChannelTree* m_pTree;
  CAnimate m_animate;
  QWidget* m_pAnimationHost = nullptr;
  QTimer m_startTimer;
  QTimer m_closeTimer;
  bool m_bStarted = false;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};

// The main window's rescan command: makes the dialog and shows it (modeless).
CPlaySearchDlg* OpenPlaySearchDlg(CProgramServices& services, QWidget* parent);
