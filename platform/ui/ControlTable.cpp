/*
 * Maps numeric control ids to widgets and reads or writes their texts through Qt's property
 * system, so no widget class needs code of its own. SetControlText and GetControlText both go
 * through Find and then TextProperty, which keeps them on the same property.
 */
#include "platform/ui/ControlTable.h"

#include <QMetaProperty>

namespace platform {
namespace {

// The property that holds what a control shows, in the order a control is asked for it.
constexpr const char* kTextProperties[] = {"text", "title", "plainText"};

// Returns the first listed property that is a writable QString, or an invalid QMetaProperty that
// callers must test for. indexOfProperty also finds inherited properties, so subclasses of the
// standard widgets work too.
QMetaProperty TextProperty(const QWidget* control) {
  const QMetaObject* meta = control->metaObject();
  for (const char* name : kTextProperties) {
    int index = meta->indexOfProperty(name);
    if (index < 0) continue;
    QMetaProperty property = meta->property(index);
    if (property.isWritable() && property.metaType().id() == QMetaType::QString) return property;
  }
  return {};
}

}  // namespace

ControlTable::ControlTable(QWidget* window) : m_window(window) {}

void ControlTable::Add(UINT id, QWidget* control) { m_controls[id] = control; }

QWidget* ControlTable::Find(UINT id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second.data();
}

std::vector<UINT> ControlTable::Ids() const {
  std::vector<UINT> ids;
  // The map yields ids in ascending order; entries whose widget was destroyed stay in the map and
  // are skipped here.
  for (const auto& [id, control] : m_controls)
    if (control) ids.push_back(id);
  return ids;
}

BOOL ControlTable::SetCaption(std::string_view text) {
  if (!m_window) return FALSE;
  m_window->setWindowTitle(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  return TRUE;
}

BOOL ControlTable::SetControlText(UINT id, std::string_view text) {
  QWidget* control = Find(id);
  if (!control) return FALSE;
  QMetaProperty property = TextProperty(control);
  if (!property.isValid()) return FALSE;
  QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return property.write(control, value) ? TRUE : FALSE;
}

std::string ControlTable::GetControlText(UINT id) const {
  QWidget* control = Find(id);
  if (!control) return {};
  QMetaProperty property = TextProperty(control);
  if (!property.isValid()) return {};
  return property.read(control).toString().toStdString();
}

}  // namespace platform
