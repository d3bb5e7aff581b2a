/*
 * Keeps tooltip texts in the widgets themselves and uses an event filter on each added control to
 * suppress them while the set is inactive.
 */
#include "platform/ui/ToolTipControl.h"

#include <QEvent>

namespace platform {

void ToolTipControl::AddTool(QWidget* control, std::string_view text) {
  if (!control) return;
  control->setToolTip(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  control->installEventFilter(this);
}

void ToolTipControl::DelTool(QWidget* control) {
  if (!control) return;
  control->setToolTip(QString());
  control->removeEventFilter(this);
}

std::string ToolTipControl::GetToolText(const QWidget* control) {
  return control ? control->toolTip().toStdString() : std::string();
}

bool ToolTipControl::eventFilter(QObject* watched, QEvent* event) {
  // Returning true ends the event's delivery, so the control never sees the tooltip request; its
  // stored text stays unchanged.
  if (!m_active && event->type() == QEvent::ToolTip) return true;
  return QObject::eventFilter(watched, event);
}

}  // namespace platform
