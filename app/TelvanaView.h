// The video view: the pane of the main window in which the docked main picture is shown. It
// keeps the docked window centred at the picture ratio and hands keys to the main window.
// GUI thread only.
#pragma once

#include <QRect>
#include <QWidget>

#include "seams/MainFrameApi.h"

class CMainFrame;
class CProgramServices;

class CTelvanaView : public QWidget, public ITelvanaView {
 public:
  // Registers itself in the services object; the destructor clears the pointer.
  CTelvanaView(CProgramServices& services, CMainFrame* frame, QWidget* parent);
  ~CTelvanaView() override;

  // The window centred over the view at the ratio x:y, as large as fits (width and height 0:
  // the view's size). A window inside the view is placed in its parent's coordinates, a window
  // of its own in screen coordinates.
  void SetVideoPictureRatio(QWidget* window, int x, int y, int width, int height) override;
  // Where the window goes within a view area of width c and height d, relative to the area.
  static QRect PictureRect(int x, int y, int c, int d);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  CProgramServices& m_services;
  CMainFrame* m_pFrame;
  bool m_bDragStarted = false;
};
