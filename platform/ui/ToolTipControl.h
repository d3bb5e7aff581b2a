// The tooltips of one dialog's or bar's controls, managed as one set: tools are added and
// removed per control, and the whole set is switched off and on (the localiser switches it off
// while it changes the texts). The texts live in the controls' own tooltip property, so Qt
// shows them; while the set is off, their tooltip events are swallowed.
//
// GUI thread only. The object does not own the controls; it may die before or after them.
#pragma once

#include <QObject>
#include <QWidget>
#include <string>
#include <string_view>

namespace platform {

class ToolTipControl : public QObject {
 public:
  ToolTipControl() = default;

  // Gives the control a tooltip with the UTF-8 text (replacing any it had).
  void AddTool(QWidget* control, std::string_view text);
  // Takes the control's tooltip away.
  void DelTool(QWidget* control);
  // The control's tooltip text as UTF-8; empty when it has none.
  static std::string GetToolText(const QWidget* control);

  void Activate(bool active) { m_active = active; }
  bool IsActive() const { return m_active; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool m_active = true;
};

}  // namespace platform
