// The widget a graph's picture is drawn in: a child of the video window, placed where the whole
// decoded picture goes (it may reach beyond the window, which clips it). In the software video
// mode it paints the renderer's frames (with the OSD already blended in), scaled to itself; in
// the embedded mode it is the native window the renderer's sink draws into.
//
// Threads: a widget of the GUI thread. Only the frame callback runs on the renderer's streaming
// thread; it keeps the newest frame and asks the GUI thread once to paint it, and it stays safe
// to call after the widget is gone (frames are then dropped).
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "platform/media/IVideoRenderer.h"

class CVideoPicture : public QWidget {
 public:
  // A child of the window, black until the first frame.
  explicit CVideoPicture(QWidget* window);
  ~CVideoPicture() override;

  platform::media::IVideoRenderer::FrameCallback FrameCallback();
  // Turns the widget into a native window for the embedded mode and returns its id.
  uintptr_t NativeWindow();
  // The frame painted last (null before the first).
  QImage Frame() const { return m_frame; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // None while the window sink draws: Qt paints nothing on such a window then.
  QPaintEngine* paintEngine() const override;

 private:
  struct Mailbox;
  void Take();

  std::shared_ptr<Mailbox> m_mailbox;
  QImage m_frame;
  bool m_embedded = false;
};
