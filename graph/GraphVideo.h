// A graph's video state on the GUI thread: the picture widget in the video window, the OSD image
// made from a widget, and the mailbox through which the graph's thread hands work to the GUI
// thread. The graph base owns one from its construction (CFilterGraph::m_pVideo).
//
// Threads: created, used and destroyed on the GUI thread; OnGuiThread may be called from any
// thread while the object lives (the graph stops its threads before it goes).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

#include "graph/VideoPicture.h"
#include "graph/VideoPlacement.h"
#include "platform/media/ISourceOsd.h"
#include "platform/media/IVideoRenderer.h"

class CGraphVideo : public QObject, public QAbstractNativeEventFilter {
 public:
  // The OSD canvas: the widget's image lies at its top-left corner, shrunk to fit.
  static constexpr int kCanvasWidth = 720;
  static constexpr int kCanvasHeight = 576;

  CGraphVideo();
  // Lets go of the renderer (no more frames, no window) and deletes the picture widget.
  ~CGraphVideo() override;

  static bool IsGuiThread();
  // Runs the work at once on the GUI thread, else queues it for the GUI thread; queued work is
  // dropped when this object goes first.
  void OnGuiThread(std::function<void()> work);

  // --- Picture ---
  // The renderer draws into a picture widget inside the window (a new one for another window).
  void Attach(platform::media::IVideoRenderer* renderer, QWidget* window);
  // The renderer is going away with its component.
  void ForgetRenderer();
  // Places the picture widget for the placement of a picture of width x height.
  void Place(const VideoPlacement& placement, int width, int height);
  CVideoPicture* Picture() const { return m_picture; }

  // --- OSD ---
  // Draws the window into the canvas now and again whenever it repaints, for the overlay of the
  // source OSD. FALSE when the window has no size.
  bool StartOsd(QWidget* window, platform::media::ISourceOsd* osd);
  // Stops drawing and clears the overlay.
  void StopOsd();
  // Where the canvas goes and how opaque it is; alpha 0 (or no canvas) clears the overlay.
  void SetOsdParams(const platform::media::OsdRect& rect, float alpha);
  // The source OSD is going away with its component.
  void ForgetOsd() { m_osd = nullptr; }
  const QImage& OsdCanvas() const { return m_canvas; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // On X: the video window in a pane keeps its place on the X server (see the definition).
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void Detach();
  // A new picture widget, where the old one was, for the same renderer.
  void RenewPicture();
  // On X: maps the native windows from the widget up to its window that Qt counts as shown.
  static void MapNativeWindows(QWidget* widget);
  // Watches the exposure of the picture window's native window (see eventFilter).
  void WatchExposure();
  void RenderOsd();
  void ApplyOverlay();

  platform::media::IVideoRenderer* m_renderer = nullptr;
  QPointer<CVideoPicture> m_picture;
  QPointer<QWidget> m_pictureWindow;
  bool m_renewPending = false;  // a new picture widget is queued
  QPointer<QWindow> m_watchedHandle;  // the picture window's native window, watched

  platform::media::ISourceOsd* m_osd = nullptr;
  QPointer<QWidget> m_osdWindow;
  QImage m_canvas;
  platform::media::OsdRect m_osdRect;
  float m_osdAlpha = 0;
  bool m_rendering = false;      // inside our own drawing of the OSD window
  bool m_renderPending = false;  // a redraw is queued
};
