// An animation played in a placeholder widget of a dialog: one of the program's clips, played
// over and over until stopped. The rescan dialog shows the media search with it.
//
// GUI thread only.
#pragma once

#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <memory>

#include "platform/core/Types.h"

class CAnimate {
 public:
  CAnimate() = default;
  ~CAnimate();
  CAnimate(const CAnimate&) = delete;
  CAnimate& operator=(const CAnimate&) = delete;

  // Before Create: whether the clip's background lets the dialog show through (off at first).
  void SetTransparent(BOOL on) { m_bTransparent = on != FALSE; }
  // Puts the animation over the whole host, centred, and opens the clip of the resource id;
  // a clip already open is stopped and closed first. FALSE when the host is null or the clip is
  // missing or unreadable.
  BOOL Create(QWidget* host, UINT resourceId, QWidget* parent);
  // Plays the whole clip endlessly; Stop halts it on the frame it shows.
  void Play();
  void Stop();
  // Shows the host.
  void Show();

  QLabel* Control() const { return m_pControl; }
  QMovie* Movie() const { return m_pMovie.get(); }

 private:
  BOOL m_bTransparent = FALSE;
  QPointer<QWidget> m_pHost;
  QPointer<QLabel> m_pControl;
  std::unique_ptr<QMovie> m_pMovie;
};
