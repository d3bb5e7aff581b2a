// The application's cursor.
#include <QCursor>
#include <QGuiApplication>

#include "foundation/Trace.h"
#include "settings/BDASettings.h"

// Shows a cursor through Qt's application-wide override. SetCursor() remembers the requested shape
// and returns the override it replaces, or kNoCursor when there was none; SetLastCursor() applies
// the remembered shape again, and both end in ApplyCursor().
CursorHandle CBDASettings::SetCursor(int cursorId) {
  if (!m_services.GetApp()) {
    TraceMsg("CBDASettings::SetCursor() Invalid App Handle");
    return kNoCursor;
  }
  if (cursorId < 0 || cursorId > Qt::LastCursor ||
      !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return kNoCursor;
  // Read before ApplyCursor() runs, because afterwards the override is already the new shape.
  const QCursor* current = QGuiApplication::overrideCursor();
  const CursorHandle previous = current ? static_cast<CursorHandle>(current->shape()) : kNoCursor;
  m_hLastCursor = cursorId;
  ApplyCursor(cursorId);
  return previous;
}

void CBDASettings::SetLastCursor() {
  if (m_hLastCursor == kNoCursor) {
    TraceMsg("CBDASettings::SetLastCursor() Invalid Cursor Handle!");
    return;
  }
  ApplyCursor(m_hLastCursor);
}

void CBDASettings::ApplyCursor(CursorHandle cursor) {
  // SetLastCursor() comes here without a check of its own; override cursors need a
  // QGuiApplication, which a console program lacks.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  // One level of override only: the settings' cursor replaces itself, it never stacks.
  const QCursor shape(static_cast<Qt::CursorShape>(cursor));
  if (QGuiApplication::overrideCursor())
    QGuiApplication::changeOverrideCursor(shape);
  else
    QGuiApplication::setOverrideCursor(shape);
}
