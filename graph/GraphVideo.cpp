#include "graph/GraphVideo.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include "platform/threads/HandOver.h"

using platform::media::IVideoRenderer;
using platform::media::ISourceOsd;
using platform::media::OsdRect;
using platform::media::VideoOutputMode;

namespace {

// The program's connection to the X server; none on other platforms.
xcb_connection_t* XConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

CGraphVideo::CGraphVideo() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

CGraphVideo::~CGraphVideo() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  StopOsd();
  Detach();
}

bool CGraphVideo::IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void CGraphVideo::OnGuiThread(std::function<void()> work) {
  if (IsGuiThread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(this, platform::HandedOver(std::move(work)), Qt::QueuedConnection);
}

void CGraphVideo::Detach() {
  if (m_renderer) {
    m_renderer->SetFrameCallback(nullptr);  // returns when no callback runs any more
    m_renderer->SetWindow(0);
  }
  delete m_picture.data();
  m_picture.clear();
  if (m_pictureWindow && m_pictureWindow != m_osdWindow) m_pictureWindow->removeEventFilter(this);
  m_pictureWindow.clear();
}

void CGraphVideo::Attach(IVideoRenderer* renderer, QWidget* window) {
  if (m_picture && m_pictureWindow == window && m_renderer == renderer) return;
  Detach();
  m_renderer = renderer;
  if (!renderer || !window) return;
  m_pictureWindow = window;
  m_picture = new CVideoPicture(window);
  m_picture->setGeometry(window->rect());
  m_picture->show();
  if (renderer->GetVideoOutput().mode == VideoOutputMode::EmbeddedWindow) {
    renderer->SetWindow(m_picture->NativeWindow());
    m_picture->installEventFilter(this);
    window->installEventFilter(this);
    WatchExposure();
  } else {
    renderer->SetFrameCallback(m_picture->FrameCallback());
  }
  // Beneath the window's other children: the picture-in-picture windows ride on the main
  // picture, and a picture made later would otherwise cover them.
  m_picture->lower();
}

void CGraphVideo::MapNativeWindows(QWidget* widget) {
  xcb_connection_t* connection = XConnection();
  if (!connection) return;
  // Mapping a mapped window does nothing; windows of their own are the window manager's.
  for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
    if (w->isVisible() && w->internalWinId())
      xcb_map_window(connection, xcb_window_t(w->internalWinId()));
  xcb_flush(connection);
}

bool CGraphVideo::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  // A video window that was a window of its own (the window manager's) and went into a pane
  // may be moved and sized on the X server once more, late, by the window manager letting go
  // of it: back to its place and size as a window of its own, while Qt still counts it where
  // the pane put it. Only a part of the picture shows then, in the wrong place. The video
  // window is put back where Qt has it, and Qt does not hear of the other place (it would
  // take it over as the window's own).
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return false;
  const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
  QWidget* window = m_pictureWindow;
  if (!window || window->isWindow() || !window->internalWinId() ||
      configure->window != xcb_window_t(window->internalWinId()))
    return false;
  QWidget* nativeParent = window->nativeParentWidget();
  if (!nativeParent) return false;
  const QRect place(window->mapTo(nativeParent, QPoint(0, 0)), window->size());
  if (place == QRect(configure->x, configure->y, configure->width, configure->height))
    return false;
  xcb_connection_t* connection = XConnection();
  if (!connection) return false;
  const uint32_t values[] = {uint32_t(place.x()), uint32_t(place.y()), uint32_t(place.width()),
                             uint32_t(place.height())};
  xcb_configure_window(connection, configure->window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  xcb_flush(connection);
  return true;
}

void CGraphVideo::RenewPicture() {
  if (!m_renderer || !m_picture || !m_pictureWindow) return;
  const QRect place = m_picture->geometry();
  delete m_picture.data();
  m_picture = new CVideoPicture(m_pictureWindow);
  m_picture->setGeometry(place);
  m_picture->show();
  m_picture->lower();
  m_renderer->SetWindow(m_picture->NativeWindow());
  m_picture->installEventFilter(this);
  WatchExposure();
  MapNativeWindows(m_picture);
}

void CGraphVideo::WatchExposure() {
  QWindow* handle = m_pictureWindow ? m_pictureWindow->windowHandle() : nullptr;
  if (handle == m_watchedHandle) return;
  if (m_watchedHandle) m_watchedHandle->removeEventFilter(this);
  m_watchedHandle = handle;
  if (handle) handle->installEventFilter(this);
}

void CGraphVideo::ForgetRenderer() {
  if (m_renderer) {
    m_renderer->SetFrameCallback(nullptr);
    m_renderer->SetWindow(0);
  }
  m_renderer = nullptr;
}

void CGraphVideo::Place(const VideoPlacement& placement, int width, int height) {
  if (!m_picture) return;
  const PictureRect full = FullPictureRect(placement, width, height);
  const QRect place(full.left, full.top, full.width, full.height);
  if (m_picture->geometry() == place) return;
  m_picture->setGeometry(place);
  // A window sink scales to its window's size as it was when the pictures' size was agreed:
  // handing it the window again makes it agree on the new size.
  if (m_renderer && m_picture->internalWinId()) m_renderer->SetWindow(m_picture->internalWinId());
}

bool CGraphVideo::StartOsd(QWidget* window, ISourceOsd* osd) {
  StopOsd();
  if (!window || window->width() <= 0 || window->height() <= 0) return false;
  m_osd = osd;
  m_osdWindow = window;
  window->installEventFilter(this);
  for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(this);
  RenderOsd();
  return true;
}

void CGraphVideo::StopOsd() {
  if (m_osdWindow) {
    m_osdWindow->removeEventFilter(this);
    for (QWidget* child : m_osdWindow->findChildren<QWidget*>()) child->removeEventFilter(this);
  }
  m_osdWindow.clear();
  m_canvas = QImage();
  if (m_osd) m_osd->ClearOverlay();
}

void CGraphVideo::SetOsdParams(const OsdRect& rect, float alpha) {
  m_osdRect = rect;
  m_osdAlpha = alpha;
  ApplyOverlay();
}

bool CGraphVideo::eventFilter(QObject* watched, QEvent* event) {
  // The video window moved between a pane and a window of its own (full screen, undocked): the
  // native windows inside it are gone with its old native window, though the picture widget
  // still names its own. A new picture widget, once the move is done, gives the sink a window
  // that exists.
  if (watched == m_pictureWindow && event->type() == QEvent::ParentChange && !m_renewPending) {
    m_renewPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_renewPending = false;
          RenewPicture();
        },
        Qt::QueuedConnection);
  }
  // A video window that came back from being a window of its own (the window manager's) into
  // a pane may be left unmapped on the X server while Qt counts it as shown: black, or stale
  // pixels, where the picture should be. Qt hears of the unmap as the window's loss of exposure.
  if (watched == m_watchedHandle && event->type() == QEvent::Expose && m_picture &&
      m_pictureWindow && !m_pictureWindow->isWindow() && m_pictureWindow->isVisible() &&
      !m_watchedHandle->isExposed()) {
    MapNativeWindows(m_picture);
  }
  // The sink's window was exposed: the sink draws its last picture again (a paused one stays
  // on the screen; the sink watches no window events of its own). The type goes first: the
  // picture widget sends events while it is destroyed, when it is no picture widget any more.
  if (event->type() == QEvent::Paint && watched == m_picture && m_renderer &&
      m_picture->internalWinId())
    m_renderer->SetWindow(m_picture->internalWinId());
  // The window (or a part of it) repainted: draw the OSD anew once the paint is done.
  if (event->type() == QEvent::Paint && !m_rendering && !m_renderPending && m_osdWindow) {
    m_renderPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_renderPending = false;
          RenderOsd();
        },
        Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void CGraphVideo::RenderOsd() {
  QWidget* window = m_osdWindow;
  if (!window || window->width() <= 0 || window->height() <= 0) return;
  const double sx = window->width() > kCanvasWidth ? double(kCanvasWidth) / window->width() : 1;
  const double sy =
      window->height() > kCanvasHeight ? double(kCanvasHeight) / window->height() : 1;
  QImage canvas(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.scale(sx, sy);
    m_rendering = true;
    window->render(&painter, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    m_rendering = false;
  }
  m_canvas = canvas;
  ApplyOverlay();
}

void CGraphVideo::ApplyOverlay() {
  if (!m_osd) return;
  if (m_canvas.isNull() || m_osdAlpha <= 0) {
    m_osd->ClearOverlay();
    return;
  }
  (void)m_osd->SetOverlay(m_canvas, m_osdRect, m_osdAlpha);
}
