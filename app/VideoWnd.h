// A video window: the main picture's (docked in the video view, a separate window, or the only
// window) or a picture-in-picture window. A graph draws its picture into it. The window keeps the
// picture's ratio while the user sizes it, places and hides the picture-in-picture windows (which
// are its children, in its corners), turns clicks into picture commands and lets the user drag
// the main window by the picture.
//
// GUI thread only.
#pragma once

#include <QWidget>

#include "seams/MainFrameApi.h"

class CMainFrame;
class CFilterGraph;

class CVideoWnd : public QWidget, public IVideoWnd {
 public:
  enum Mode : int { MODE_DOCKED = 0, MODE_SEPARATE = 1, MODE_ONLY = 2, MODE_PIP = 3 };
  // Sizing edges of KeepAspectRatio.
  enum Edge : int {
    EDGE_LEFT = 1, EDGE_RIGHT, EDGE_TOP, EDGE_TOPLEFT, EDGE_TOPRIGHT, EDGE_BOTTOM,
    EDGE_BOTTOMLEFT, EDGE_BOTTOMRIGHT
  };
  static constexpr int kMinSide = 30;
  // Below this size the window shows no picture-in-picture windows.
  static constexpr int kSmallWidth = 460;
  static constexpr int kSmallHeight = 345;

  CVideoWnd(int mode, CMainFrame* frame, QWidget* parent);

  int GetMode() const { return m_nMode; }
  void SetMode(int mode) { m_nMode = mode; }

  // --- IVideoWnd ---
  QWidget* GetWidget() override { return this; }
  // The rectangle's width decides, except for a top or bottom edge, where its height does.
  void KeepAspectRatio(int edge, QRect& rect) override;
  BOOL IsDocked() override { return m_nMode == MODE_DOCKED; }

  // A separate (mode 1) or video-only (mode 2) window takes its stored place, kept on the
  // screen; the window manager may treat the position as a hint.
  void PlaceFromSettings();
  // Moves the picture-in-picture windows into the corners of this window.
  void PlacePipWindows();
  // Shows the picture-in-picture windows whose graphs render pictures, unless this window is
  // too small for them.
  void UpdatePipVisibility();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The graph drawing into this window: the current one for the main picture, the slot's for
  // a picture-in-picture window; null without one.
  CFilterGraph* OwnGraph();
  CFilterGraph* CurrentGraph();
  // Stores the separate (mode 1) or video-only (mode 2) window's place, except in full screen.
  void StoreRect();
  // A separate window sized by the user keeps the picture's ratio.
  void FitAfterUserResize(const QRect& before, const QRect& after);
  void UpdateCursor();
  // The docked window back at the view's place for the picture, once the events in hand are done.
  void PlaceInViewAgain();

  int m_nMode;
  CMainFrame* m_pFrame;
  BOOL m_bErase = FALSE;  // with FALSE the background is never erased
  BOOL m_bDragStarted = FALSE;  // the system move ran for this button press
  BOOL m_bFitting = FALSE;
  QRect m_lastGeometry;
};
