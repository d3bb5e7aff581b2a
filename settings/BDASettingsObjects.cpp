// The main objects the settings object points to, and the application's cursor.
#include <QCursor>
#include <QGuiApplication>

#include "foundation/Trace.h"
#include "settings/BDASettings.h"

ITelvanaApp* CBDASettings::GetApp() {
  if (ITelvanaApp* app = m_pApp.load()) return app;
  // Before the application registers itself it is still the current Qt application.
  TraceErr("Error: Sonderfall use AfxGetApp");
  if (auto* app = dynamic_cast<ITelvanaApp*>(QCoreApplication::instance())) return app;
  TraceErr("GetApp() == NULL");
  return nullptr;
}

IMainFrame* CBDASettings::GetMainWnd() {
  IMainFrame* frame = m_pMainFrame.load();
  if (!frame) TraceMsg("Info: GetMainWnd() == NULL");
  return frame;
}

ITelvanaDoc* CBDASettings::GetDocument() {
  ITelvanaDoc* document = m_pDocument.load();
  if (!document) TraceMsg("Info: GetDocument() == NULL");
  return document;
}

IParameterDlg* CBDASettings::GetParamDlg() {
  IParameterDlg* dialog = m_pParamDlg.load();
  if (!dialog) TraceErr("Info: GetParamDlg() == NULL");
  return dialog;
}

IBDATreeView* CBDASettings::GetTreeView() {
  IBDATreeView* tree = m_pTreeView.load();
  if (!tree) TraceErr("CBDASettings::GetTreeView() pBDATreeView = NULL");
  return tree;
}

IBDAInfoView* CBDASettings::GetInfoView() {
  IBDAInfoView* info = m_pInfoView.load();
  if (!info) TraceErr("CBDASettings::CBDAInfoView() pBDAInfoView = NULL");
  return info;
}

CursorHandle CBDASettings::SetCursor(int cursorId) {
  if (!GetApp()) {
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
