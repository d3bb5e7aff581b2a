// The base of every settings page: a widget that the settings dialog's tab control hosts, with
// its id -> control table for the language files and its tooltip set.
//
// GUI thread only.
#pragma once

#include <QWidget>
#include <string>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class QAbstractButton;
class QComboBox;

class CCfgPage : public QWidget {
 public:
  // `templateId` is the page's dialog id, by which the settings dialog picks its start page.
  CCfgPage(int templateId, QWidget* parent);

  int GetTemplateId() const { return m_nTemplateId; }
  platform::ControlTable& Controls() { return m_controls; }
  QWidget* Control(UINT id) const { return m_controls.Find(id); }

 protected:
  // Tooltip colour from the settings, then the texts of the language section.
  void Localize(const char* section);
  // Label 1222: the text of the language key.
  void SetRestartNote(const char* key);
  // The combo entry whose item data equals the value is selected; -1 and no selection when
  // none does.
  static int SelectByData(QComboBox* combo, int value);
  // The item data of the selection, or `none` without a selection.
  static int SelectedData(const QComboBox* combo, int none);
  static void SetChecked(QAbstractButton* button, BOOL checked);

  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;

 private:
  int m_nTemplateId;
};
