/*
 * Registers one event type with Qt on first use and returns that same number from then on.
 */
#include "settings/pages/RemoteKeyEvent.h"

QEvent::Type CRemoteKeyEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}
