/*
 * Places the docked picture window inside the main window's video pane and passes input on to the
 * frame. A resize looks up the window in the frame's current dock slot, while a move looks at the
 * main video window; for the main picture both go through SetVideoPictureRatio, which takes the
 * rectangle from PictureRect and shifts it into the coordinates the window needs. Keys go to the
 * frame, and a left drag can move the whole main window.
 */
#include "app/TelvanaView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

#include "app/MainFrame.h"
#include "app/PanePanel.h"
#include "app/VideoWnd.h"
#include "foundation/Trace.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

CTelvanaView::CTelvanaView(CProgramServices& services, CMainFrame* frame, QWidget* parent)
    : QWidget(parent), m_services(services), m_pFrame(frame) {
  setFocusPolicy(Qt::ClickFocus);
  setMinimumSize(1, 1);
  m_services.m_pVideoView = this;
}

CTelvanaView::~CTelvanaView() {
  // A view registered later keeps its entry, since the pointer is cleared only while it still
  // names this one.
  if (glbSettings && m_services.m_pVideoView.load() == this) m_services.m_pVideoView = nullptr;
}

QRect CTelvanaView::PictureRect(int x, int y, int c, int d) {
  const int w = std::max(c, 1), h = std::max(d, 1);
  // A ratio with either side zero or negative becomes 1:1, which also keeps the divisions below
  // from dividing by zero.
  if (x <= 0 || y <= 0) x = y = 1;
  int width, height;
  // x / y is a whole-number division, so 16:9 counts as 1 here and the size check inside the
  // branch settles the fit. For 16:9 in 1600x1000, 1 is not above 1.6: height 1000 gives width
  // 1777, too wide, so it becomes 1600x900, placed at (0, 50).
  if (double(x / y) > double(w) / double(h)) {
    width = w;
    height = w * y / x;
    if (height > d) {
      height = h;
      width = h * x / y;
    }
  } else {
    height = h;
    width = h * x / y;
    if (width > c) {
      width = w;
      height = w * y / x;
    }
  }
  return QRect((c - width) / 2, (d - height) / 2, width, height);
}

void CTelvanaView::SetVideoPictureRatio(QWidget* window, int x, int y, int width, int height) {
  if (width == 0 && height == 0) {
    width = this->width();
    height = this->height();
  }
  if (!window) {
    TraceErr("CTelvanaView::SetVideoPictureRatio() Invalid Handle!");
    return;
  }
  QRect place = PictureRect(x, y, width, height);
  // The view's origin in the window's coordinate system.
  const QPoint origin = window->isWindow() ? mapToGlobal(QPoint(0, 0))
                        : window->parentWidget() == this
                            ? QPoint(0, 0)
                            : mapTo(window->window(), QPoint(0, 0)) -
                                  window->parentWidget()->mapTo(window->window(), QPoint(0, 0));
  place.translate(origin);
  window->setGeometry(place);
}

void CTelvanaView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const DWORD colour = glbSettings ? DWORD(glbSettings->ColorTreeBackGrd) : 0;
  painter.fillRect(rect(), CPanePanel::ColorOf(colour));
}

void CTelvanaView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  CVideoWnd* main = m_pFrame ? m_pFrame->VideoWnd(0) : nullptr;
  if (!main) {
    TraceMsg("CTelvanaView: Error get MainFrm == NULL");
    return;
  }
  const int slot = m_pFrame->CurrentDockIndex();
  QWidget* window = m_pFrame->DockSlotWindow(slot);
  if (!window || !m_pFrame->IsDockSlotDocked(slot)) {
    TraceMsg("Info: iCurrPlugin].bDock != TRUE !");
    return;
  }
  // In full screen the docked window covers the screen as a window of its own: the view's
  // size is not its size then (placing it would take it out of full screen).
  if (window->isWindow()) return;
  // Only slot 0 keeps the picture ratio; a window docked from another slot fills the view.
  if (slot == 0)
    SetVideoPictureRatio(window, glbSettings->m_nAspectX, glbSettings->m_nAspectY, width(),
                         height());
  else
    window->setGeometry(rect());
}

void CTelvanaView::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  CVideoWnd* main = m_pFrame ? m_pFrame->VideoWnd(0) : nullptr;
  if (main && main->GetMode() == CVideoWnd::MODE_DOCKED && !main->isWindow())
    SetVideoPictureRatio(main, glbSettings->m_nAspectX, glbSettings->m_nAspectY, 0, 0);
}

void CTelvanaView::mousePressEvent(QMouseEvent* event) {
  // Each press allows one new system move; mouseMoveEvent sets the flag so that further moves of
  // the same drag do not start another.
  m_bDragStarted = false;
  QWidget::mousePressEvent(event);
}

void CTelvanaView::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && m_pFrame && m_pFrame->GetDisplayMode() == 1 &&
      !m_bDragStarted && window()->windowHandle()) {
    // Dragged by the picture: the window manager moves the whole main window.
    m_bDragStarted = true;
    (void)window()->windowHandle()->startSystemMove();
  }
  if (glbSettings) glbSettings->SetLastCursor();
  QWidget::mouseMoveEvent(event);
}

// Left empty because QWidget's own handler would call mousePressEvent and so reset m_bDragStarted.
void CTelvanaView::mouseDoubleClickEvent(QMouseEvent*) {}

void CTelvanaView::keyPressEvent(QKeyEvent* event) {
  // Handed to the frame once; passing it on as well would reach the frame a second time.
  if (m_pFrame) m_pFrame->ForwardKey(event);
  event->accept();
}

void CTelvanaView::keyReleaseEvent(QKeyEvent* event) {
  if (m_pFrame) m_pFrame->ForwardKey(event);
  event->accept();
}
