// The remote-key message as the main window hands it to the remote-control key page while the
// settings dialog is open: posted (QCoreApplication::postEvent) to the window the page stored
// with IMainFrame::SetKeyPageWindow, with the repeat count and the key code.
#pragma once

#include <QEvent>
#include <cstdint>

class CRemoteKeyEvent : public QEvent {
 public:
  CRemoteKeyEvent(uint64_t repeatCount, int64_t keyCode)
      : QEvent(EventType()), m_repeatCount(repeatCount), m_keyCode(keyCode) {}
  static QEvent::Type EventType();

  uint64_t m_repeatCount;
  int64_t m_keyCode;
};
