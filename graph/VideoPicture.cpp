#include "graph/VideoPicture.h"

#include <QMetaObject>
#include <QPainter>

#include <mutex>

#include "platform/threads/HandOver.h"

struct CVideoPicture::Mailbox {
  std::mutex lock;
  QImage frame;
  bool pending = false;              // a paint request is on its way
  CVideoPicture* target = nullptr;   // null once the widget is gone
};

CVideoPicture::CVideoPicture(QWidget* window)
    : QWidget(window), m_mailbox(std::make_shared<Mailbox>()) {
  m_mailbox->target = this;
  // Clicks and keys belong to the video window.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CVideoPicture::~CVideoPicture() {
  std::lock_guard<std::mutex> guard(m_mailbox->lock);
  m_mailbox->target = nullptr;
}

platform::media::IVideoRenderer::FrameCallback CVideoPicture::FrameCallback() {
  return [mailbox = m_mailbox](const QImage& frame) {
    std::lock_guard<std::mutex> guard(mailbox->lock);
    mailbox->frame = frame;
    if (!mailbox->target || mailbox->pending) return;
    mailbox->pending = true;
    // Queued to the widget: dropped by Qt when the widget is deleted before it runs.
    QMetaObject::invokeMethod(
        mailbox->target, platform::HandedOver([target = mailbox->target] { target->Take(); }),
        Qt::QueuedConnection);
  };
}

void CVideoPicture::Take() {
  {
    std::lock_guard<std::mutex> guard(m_mailbox->lock);
    m_mailbox->pending = false;
    m_frame = m_mailbox->frame;
  }
  update();
}

uintptr_t CVideoPicture::NativeWindow() {
  if (!m_embedded) {
    m_embedded = true;
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  return uintptr_t(winId());
}

QPaintEngine* CVideoPicture::paintEngine() const {
  return m_embedded ? nullptr : QWidget::paintEngine();
}

void CVideoPicture::paintEvent(QPaintEvent*) {
  if (m_embedded) return;  // the sink draws
  QPainter painter(this);
  if (m_frame.isNull()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), m_frame);
}
