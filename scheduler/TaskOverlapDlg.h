// The message that a job overlaps a planned one, with the planned job's data in a list that
// "Info >>" shows and "Info <<" hides again. Escape and the close box show the list too; OK
// closes the dialog.
//
// GUI thread only.
#pragma once

#include <QDialog>

#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class CProgramServices;
class CTaskItem;
class CToolTipListCtrl;
class QLabel;
class QPushButton;

class CTaskOverlapDlg : public QDialog {
 public:
  // How much the list makes the dialog taller.
  static constexpr int kListHeight = 185;

  // Shows the conflicting job (not kept; copied into the list at once).
  // The services give the channel tree for the channel's name; they must outlive the dialog.
  CTaskOverlapDlg(CProgramServices& services, QWidget* parent, const CTaskItem& conflict);

  // Runs the dialog modally (through the prompt module, which tests answer).
  int DoModal();
  void OnInfoMore();
  void OnInfoLess();
  bool IsExpanded() const { return m_bExpanded; }
  // Escape and the close box: the list is shown.
  void reject() override;

  CToolTipListCtrl* List() const { return m_pList; }
  const platform::ControlTable& Controls() const { return m_controls; }

 private:
  void Fill(const CTaskItem& job);
  void ShowList(bool show);

  QLabel* m_pText = nullptr;
  CToolTipListCtrl* m_pList = nullptr;
  QPushButton* m_pMore = nullptr;
  QPushButton* m_pLess = nullptr;
  bool m_bExpanded = true;
  CProgramServices& m_services;
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;
};
