/*
 * Plays a clip in a label that fills a host widget. Create has to succeed before Play or Stop has
 * any effect, and may be called again to replace the clip.
 */
#include "ui/Animate.h"

#include "foundation/Trace.h"
#include "resources/pictures/Pictures.h"

CAnimate::~CAnimate() {
  if (m_pControl) m_pControl->setMovie(nullptr);
}

BOOL CAnimate::Create(QWidget* host, UINT resourceId, QWidget* parent) {
  if (!host) return FALSE;
  m_pHost = host;
  // The label lets go of the old movie before either is destroyed.
  if (m_pControl) {
    m_pControl->setMovie(nullptr);
    delete m_pControl;
  }
  m_pMovie.reset();
  auto* control = new QLabel(host);
  control->setAlignment(Qt::AlignCenter);
  control->setAutoFillBackground(!m_bTransparent);
  control->setGeometry(host->rect());
  m_pControl = control;
  auto movie = std::make_unique<QMovie>(ClipPath(resourceId));
  if (!movie->isValid()) {
    TraceError("CAnimate::Create: clip %u not found", resourceId);
    return FALSE;
  }
  // Endless, whatever loop count the clip itself names.
  QObject::connect(movie.get(), &QMovie::finished, control, [movie = movie.get()] { movie->start(); });
  m_pMovie = std::move(movie);
  control->setMovie(m_pMovie.get());
  // Shows the first frame even before Play is called.
  m_pMovie->jumpToFrame(0);
  control->show();
  if (parent) parent->update(host->geometry());
  return TRUE;
}

void CAnimate::Play() {
  if (m_pMovie) m_pMovie->start();
}

void CAnimate::Stop() {
  // Pausing keeps the current frame, and Play resumes from it.
  if (m_pMovie) m_pMovie->setPaused(true);
}

void CAnimate::Show() {
  if (m_pHost) m_pHost->show();
}
