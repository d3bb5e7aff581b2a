/*
 * Asks Qt for the screen size and sets both outputs together, after the application, the screen
 * and both dimensions have been checked.
 */
#include "settings/ScreenSize.h"

#include <QGuiApplication>
#include <QScreen>

BOOL GetPrimaryScreenSize(int& width, int& height) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return FALSE;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return FALSE;
  const QSize size = screen->size();
  if (size.width() <= 0 || size.height() <= 0) return FALSE;
  width = size.width();
  height = size.height();
  return TRUE;
}
