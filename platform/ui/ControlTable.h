// The id → widget table of one dialog or bar.
//
// Dialogs are translated by numeric control id: each dialog registers the controls that its
// language section names, under the ids the symbol map gives their symbols, and the localiser
// sets the caption and the control texts through this table. Texts are UTF-8.
//
// GUI thread only. The table does not own the widgets; a widget destroyed after it was added
// reads as missing.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Types.h"

namespace platform {

class ControlTable {
 public:
  // `window` is the dialog or bar whose caption SetCaption changes.
  explicit ControlTable(QWidget* window);

  QWidget* Window() const { return m_window; }

  // Registers a control under its id; a second Add with the same id replaces the first.
  void Add(UINT id, QWidget* control);
  // The control of the id, or nullptr when there is none (or it is gone).
  QWidget* Find(UINT id) const;
  std::vector<UINT> Ids() const;

  BOOL SetCaption(std::string_view text);
  // Sets what the control shows: the text of buttons, labels and line edits ("&" marks the
  // mnemonic, "&&" is a plain "&"), the title of group boxes, the plain text of text edits.
  // FALSE when the id is unknown or the control shows no text.
  BOOL SetControlText(UINT id, std::string_view text);
  // What SetControlText sets, as UTF-8; empty for an unknown id.
  std::string GetControlText(UINT id) const;

 private:
  QPointer<QWidget> m_window;
  std::map<UINT, QPointer<QWidget>> m_controls;
};

}  // namespace platform
