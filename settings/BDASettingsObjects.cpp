// The main objects the settings object forwards to its services object, and the application's
// cursor.
#include <QCursor>
#include <QGuiApplication>

#include "foundation/Trace.h"
#include "settings/BDASettings.h"

ITelvanaApp* CBDASettings::GetApp() { return m_services.GetApp(); }
IMainFrame* CBDASettings::GetMainWnd() { return m_services.GetMainWnd(); }
ITelvanaDoc* CBDASettings::GetDocument() { return m_services.GetDocument(); }
IParameterDlg* CBDASettings::GetParamDlg() { return m_services.GetParamDlg(); }
IBDATreeView* CBDASettings::GetTreeView() { return m_services.GetTreeView(); }
IBDAInfoView* CBDASettings::GetInfoView() { return m_services.GetInfoView(); }

CursorHandle CBDASettings::SetCursor(int cursorId) {
  if (!m_services.GetApp()) {
    TraceMsg("CBDASettings::SetCursor() Invalid App Handle");
    return kNoCursor;
  }
  if (cursorId < 0 || cursorId > Qt::LastCursor ||
      !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return kNoCursor;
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
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  // One level of override only: the settings' cursor replaces itself, it never stacks.
  const QCursor shape(static_cast<Qt::CursorShape>(cursor));
  if (QGuiApplication::overrideCursor())
    QGuiApplication::changeOverrideCursor(shape);
  else
    QGuiApplication::setOverrideCursor(shape);
}
