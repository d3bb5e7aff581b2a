/*
 * Runs a video window, whether docked in the view, floating, or a small picture window laid over
 * another one. Resize and move events drive the layout: a user's resize is fitted to the picture
 * ratio, the place of a floating window goes to the settings, and the small windows are moved to
 * their corners. The last geometry carries over from one event to the next, because the fitting
 * works on the difference between the two. Mouse and keys lead to frame commands, graph switches
 * or window drags. Graphs are looked up in the frame's slots at each use.
 */
#include "app/VideoWnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

#include "app/MainFrame.h"
#include "foundation/Trace.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"

CVideoWnd::CVideoWnd(int mode, CMainFrame* frame, QWidget* parent)
    : QWidget(parent), m_nMode(mode), m_pFrame(frame) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  // Without tracking, Qt sends move events only while a button is held, and the cursor would not
  // be updated as the pointer passes over.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

// Null without a frame, slots or settings, and also for a graph that exists but is not built, so
// callers need just one check.
CFilterGraph* CVideoWnd::CurrentGraph() {
  // Asked at every mouse move: the slot itself, without the settings' trace of a missing graph.
  CGraphSlots* app = m_pFrame ? m_pFrame->App() : nullptr;
  CFilterGraph* graph = app && glbSettings ? EngineGraph(app->GetPipGraph(glbSettings->LastPIP)) : nullptr;
  return graph && graph->IsBuilt() ? graph : nullptr;
}

// A small window finds its graph through the slot it belongs to, and slot index 0 counts as not
// found. Every other mode shows the current graph.
CFilterGraph* CVideoWnd::OwnGraph() {
  if (m_nMode != MODE_PIP) return CurrentGraph();
  CGraphSlots* app = m_pFrame ? m_pFrame->App() : nullptr;
  const int pip = app ? app->GetPipIndexOfWindow(this) : 0;
  return pip ? EngineGraph(app->GetPipGraph(pip)) : nullptr;
}

// Changes the rect so that its height follows its width, or the reverse, depending on the edge
// dragged. The ratio is height per 1000 of width: 16 to 9 gives 9000 / 16 = 562, and the 750 used
// for small windows is 4 to 3.
void CVideoWnd::KeepAspectRatio(int edge, QRect& rect) {
  int ratio = 750;
  if (m_nMode != MODE_PIP) {
    const int x = glbSettings->m_nAspectX, y = glbSettings->m_nAspectY;
    if (x <= 0 || y <= 0) {
      TraceErr("Error: Illegal ratio value!");
      ratio = 1000;
    } else {
      ratio = y * 1000 / x;
    }
  }
  // Qt sizes the client area; the caption is the window manager's and not part of it.
  const int caption = 0;
  if (edge < EDGE_LEFT || edge > EDGE_BOTTOMRIGHT) {
    TraceErr("Mode Sizing error!");
    return;
  }
  // QRect::right() is left + width - 1, so the exclusive right and bottom are computed here to
  // make the differences true sizes.
  int left = rect.left(), top = rect.top();
  int right = left + rect.width(), bottom = top + rect.height();
  const int width = right - left, height = bottom - top;
  // First the dragged side gets its minimum, with the opposite side fixed. A corner is judged by
  // its width alone, since its height is derived below.
  switch (edge) {
    case EDGE_LEFT: case EDGE_TOPLEFT: case EDGE_BOTTOMLEFT:
      left = right - std::max(width, kMinSide);
      break;
    case EDGE_RIGHT: case EDGE_TOPRIGHT: case EDGE_BOTTOMRIGHT:
      right = left + std::max(width, kMinSide);
      break;
    case EDGE_BOTTOM:
      bottom = top + std::max(height, kMinSide);
      break;
    case EDGE_TOP:
      top = bottom - std::max(height, kMinSide);
      break;
  }
  // Then the other dimension follows. At ratio 562, a right edge dragged to width 800 gives height
  // 449, and a bottom edge dragged to height 450 gives width 800. The top corners move the top, so
  // the bottom stays where it was.
  switch (edge) {
    case EDGE_LEFT: case EDGE_RIGHT: case EDGE_BOTTOMLEFT: case EDGE_BOTTOMRIGHT:
      bottom = top + ratio * (right - left) / 1000 + caption;
      break;
    case EDGE_TOP: case EDGE_BOTTOM:
      right = left + (bottom - top - caption) * 1000 / ratio;
      break;
    case EDGE_TOPLEFT: case EDGE_TOPRIGHT:
      top = bottom - ratio * (right - left) / 1000 - caption;
      break;
  }
  rect = QRect(left, top, right - left, bottom - top);
}

void CVideoWnd::PlacePipWindows() {
  if (m_nMode == MODE_PIP || !m_pFrame) return;
  const int w = glbSettings->PipWndWidth, h = glbSettings->PipWndHeight;
  const int r = width(), b = height();
  // Slots 1 to 4 run from top left through bottom left and bottom right to top right, 5 pixels
  // from the edges. In an 800 by 600 window, a 200 by 150 picture in slot 3 lands at 595, 445.
  const QPoint corners[4] = {{5, 5}, {5, b - h - 5}, {r - w - 5, b - h - 5}, {r - w - 5, 5}};
  for (int pip = 1; pip <= 4; ++pip) {
    CVideoWnd* window = m_pFrame->VideoWnd(pip);
    // A small window that currently has another parent is left alone, as these positions are
    // relative to this window.
    if (window && window->parentWidget() == this) window->move(corners[pip - 1]);
  }
}

void CVideoWnd::UpdatePipVisibility() {
  CGraphSlots* app = m_pFrame ? m_pFrame->App() : nullptr;
  if (m_nMode == MODE_PIP || !app) return;
  // One side below its limit is enough to hide the small pictures. The current slot is skipped in
  // the loop, so its window is never switched here.
  const bool small = width() < kSmallWidth || height() < kSmallHeight;
  for (int pip = 1; pip <= 4; ++pip) {
    if (pip == glbSettings->LastPIP) continue;
    CFilterGraph* graph = EngineGraph(app->GetPipGraph(pip));
    if (!graph) continue;
    app->ShowPipWindow(pip, !small && graph->IsVideoRendered());
  }
}

void CVideoWnd::StoreRect() {
  if (m_nMode != MODE_SEPARATE && m_nMode != MODE_ONLY) return;
  CFilterGraph* graph = CurrentGraph();
  // The full-screen size must not replace the floating place kept in the settings.
  if (graph && graph->IsFullScreen()) {
    TraceBeep();
    return;
  }
  const QRect area = geometry();
  WindowRect& stored = m_nMode == MODE_SEPARATE ? glbSettings->DockRect : glbSettings->OnlyRect;
  // Right and bottom are stored exclusive: a window at 100, 50 of size 640 by 360 becomes 100, 50,
  // 740, 410. PlaceFromSettings relies on this when it subtracts to get the size back.
  stored = {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

void CVideoWnd::PlaceFromSettings() {
  if (m_nMode != MODE_SEPARATE && m_nMode != MODE_ONLY) return;
  WindowRect stored = m_nMode == MODE_SEPARATE ? glbSettings->DockRect : glbSettings->OnlyRect;
  glbSettings->ClampToScreen(stored);
  setGeometry(stored.left, stored.top, stored.right - stored.left, stored.bottom - stored.top);
}

void CVideoWnd::FitAfterUserResize(const QRect& before, const QRect& after) {
  // A null earlier rect means there is nothing to compare with yet. The flag stops the resize
  // event caused by the setGeometry below from being fitted again.
  if (m_bFitting || before.isNull() || (m_nMode != MODE_SEPARATE && m_nMode != MODE_ONLY)) return;
  if (!isWindow() || (CurrentGraph() && CurrentGraph()->IsFullScreen())) return;
  const bool leftMoved = before.left() != after.left(), topMoved = before.top() != after.top();
  const bool widthChanged = before.width() != after.width();
  const bool heightChanged = before.height() != after.height();
  if (!widthChanged && !heightChanged) return;
  // The dragged edge is inferred from what changed: a new width with the left side unmoved means
  // the right edge, and if the height changed too, with the top unmoved, the bottom right corner.
  int edge;
  if (widthChanged && heightChanged)
    edge = topMoved ? (leftMoved ? EDGE_TOPLEFT : EDGE_TOPRIGHT)
                    : (leftMoved ? EDGE_BOTTOMLEFT : EDGE_BOTTOMRIGHT);
  else if (widthChanged)
    edge = leftMoved ? EDGE_LEFT : EDGE_RIGHT;
  else
    edge = topMoved ? EDGE_TOP : EDGE_BOTTOM;
  QRect fitted = after;
  KeepAspectRatio(edge, fitted);
  if (fitted == after) return;
  m_bFitting = TRUE;
  setGeometry(fitted);
  m_bFitting = FALSE;
}

void CVideoWnd::PlaceInViewAgain() {
  // Queued: the window system's change is done first, and no placement runs inside another.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Everything is tested again when the queued call runs, because the window may have left
        // the view in the meantime.
        ITelvanaView* view = m_pFrame ? m_pFrame->GetTelvanaView() : nullptr;
        if (!view || m_nMode != MODE_DOCKED || isWindow() || !glbSettings) return;
        view->SetVideoPictureRatio(this, glbSettings->m_nAspectX, glbSettings->m_nAspectY, 0, 0);
      },
      Qt::QueuedConnection);
}

void CVideoWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The window manager may still act on the window it had while full screen after the window is
  // back in the view (its late answer sizes it to the screen): the view's place holds.
  if (event->spontaneous() && m_nMode == MODE_DOCKED && !isWindow()) PlaceInViewAgain();
  // The fitting needs the geometry from before this event, so it must run before the member is
  // overwritten. The geometry is then read anew, as the fitting may have changed it.
  FitAfterUserResize(m_lastGeometry, geometry());
  m_lastGeometry = geometry();
  CFilterGraph* graph = OwnGraph();
  if (graph && graph->GetWndFromGraph() == this) {
    graph->SetVideoWindow(this);
    if (width() > 200 && height() > 200) (void)graph->GetVideoSize(width(), height());
  }
  UpdatePipVisibility();
  StoreRect();
  PlacePipWindows();
}

void CVideoWnd::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Only events from the window system are spontaneous. Placements made by the program itself are
  // not, so they do not queue a further one.
  if (event->spontaneous() && m_nMode == MODE_DOCKED && !isWindow()) PlaceInViewAgain();
  // Without this, a resize after a plain move would be compared with the old place and taken for a
  // drag at the left or top.
  m_lastGeometry = geometry();
  StoreRect();
  PlacePipWindows();
}

void CVideoWnd::mousePressEvent(QMouseEvent* event) {
  // Reset before any return, so each new press allows one more system move.
  m_bDragStarted = FALSE;
  if (event->button() != Qt::LeftButton || !m_pFrame) return;
  CFilterGraph* current = CurrentGraph();
  // A click into the current graph's own window switches nothing. A click into another slot's
  // window goes on to ToggleGraph for that slot.
  if (current && current->GetWndFromGraph() == this) return;
  CGraphSlots* app = m_pFrame->App();
  const int pip = app ? app->GetPipIndexOfWindow(this) : 0;
  if (pip) {
    CFilterGraph* graph = EngineGraph(app->GetPipGraph(pip));
    (void)app->ToggleGraph(pip, graph->GetTypeGraph(), TRUE, nullptr, 0);
  }
}

void CVideoWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_pFrame) return;
  CFilterGraph* current = CurrentGraph();
  if (current && current->GetWndFromGraph() == this) m_pFrame->ExecCommand(CMD_FULLONOFF);
}

void CVideoWnd::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton || !m_pFrame) return;
  if (m_nMode != MODE_PIP) {
    m_pFrame->ShowDockMenu(m_nMode, event->globalPosition().toPoint());
    return;
  }
  CGraphSlots* app = m_pFrame->App();
  const int pip = app ? app->GetPipIndexOfWindow(this) : 0;
  if (pip < 1 || pip > 4) {
    TraceErr("Don't call CmdRenderX() with PIP_xxxxxx");
    return;
  }
  // The render commands are consecutive, one per slot: slot 3 sends CMD_RENDERA + 2.
  m_pFrame->ExecCommand(CMD_RENDERA + UINT(pip - 1));
}

void CVideoWnd::mouseMoveEvent(QMouseEvent* event) {
  CFilterGraph* current = CurrentGraph();
  // Comes before the check for a graph, so that a blank cursor is also undone when no graph is
  // left.
  UpdateCursor();
  if (!current) {
    TraceMsg("No Graph, no MouseMove Action");
    return;
  }
  const bool full = current->IsFullScreen();
  const bool held = event->buttons() & Qt::LeftButton;
  // One system move per button press; the window manager drags from there on.
  auto drag = [this](QWidget* widget) {
    if (m_bDragStarted || !widget || !widget->window()->windowHandle()) return;
    m_bDragStarted = TRUE;
    (void)widget->window()->windowHandle()->startSystemMove();
  };
  // A floating window drags itself, but not in full screen. A docked one drags the whole frame
  // instead, and only in display mode 1.
  if (m_nMode != MODE_DOCKED && held) {
    if (!full && current->GetWndFromGraph() == this && isWindow()) drag(this);
    glbSettings->SetLastCursor();
    return;
  }
  if (held && m_pFrame && m_pFrame->GetDisplayMode() == 1) drag(m_pFrame);
  if (!full) glbSettings->SetLastCursor();
}

void CVideoWnd::UpdateCursor() {
  CFilterGraph* current = CurrentGraph();
  if (!current || !current->IsFullScreen()) {
    unsetCursor();
    return;
  }
  // The settings' cursor is the application's override, which wins over the window's own; in
  // full screen the pointer disappears until the next move outside it re-applies the last one.
  setCursor(Qt::BlankCursor);
  // Changes the override already set instead of pushing another, so the number of restore calls
  // needed stays the same.
  if (QGuiApplication::overrideCursor()) QGuiApplication::changeOverrideCursor(Qt::BlankCursor);
}

void CVideoWnd::keyPressEvent(QKeyEvent* event) {
  if (m_pFrame) m_pFrame->ForwardKey(event);
  QWidget::keyPressEvent(event);
}

void CVideoWnd::keyReleaseEvent(QKeyEvent* event) {
  if (m_pFrame) m_pFrame->ForwardKey(event);
  QWidget::keyReleaseEvent(event);
}

void CVideoWnd::closeEvent(QCloseEvent* event) {
  // Closing a floating video window closes the program under the frame's rules.
  event->ignore();
  if (m_pFrame) m_pFrame->close();
}
