// The remote-control and keyboard key pages: one class, mode 0 for the remote control (keys are
// learned by pressing them) and mode 1 for the keyboard (keys chosen from the virtual-key
// list). The page edits a working copy of the key layouts of its translation table; its OK
// step puts the copy back, Cancel drops it. "Restore Default" replaces the table at once.
//
// GUI thread only. Remote keys arrive as CRemoteKeyEvent posted to the page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "seams/CmdLayout.h"
#include "settings/pages/CfgPage.h"

class CProgramServices;
class ITransTable;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CCfgRemoteDlg : public CCfgPage {
 public:
  enum Mode : int { MODE_REMOTE = 0, MODE_KEYBOARD = 1 };

  CCfgRemoteDlg(CProgramServices& services, int mode, QWidget* owner, QWidget* parent = nullptr);
  ~CCfgRemoteDlg() override;

  BOOL OnInitDialog();
  // OK step: the table's key layouts become copies of the working copy's enabled entries.
  void ApplyKeyMap();

  // The remote-key message (remote mode): a key with repeat count 0 is learned.
  void OnRemoteKey(uint64_t repeatCount, uint32_t keyCode);
  void OnKeyListSelected();  // keyboard mode
  void OnAccept();
  void OnDeleteCommandos();
  void OnRestoreDefault();

  // Selects the command node of the group and command; FALSE when there is none.
  BOOL SelectCommand(int group, WORD command);
  std::vector<std::string> AssignedRows() const;
  const LayoutMap& WorkingCopy() const { return m_workingCopy; }
  QTreeWidget* CommandTree() const { return m_pTree; }
  QComboBox* KeyList() const { return m_pKeyList; }
  QLineEdit* KeyNameEdit() const { return m_pKeyName; }
  QLineEdit* KeyCodeEdit() const { return m_pKeyCode; }
  QPushButton* AcceptButton() const { return m_pAccept; }
  DWORD GetCurrentKey() const { return m_dwCurrentKey; }

 protected:
  bool event(QEvent* event) override;

 private:
  CProgramServices& m_services;  // the live objects (current graph, tree, main window)
  ITransTable* Table() const;
  void BuildWorkingCopy();
  void BuildTree();
  void InsertCommandoToTree(CRCCommando* entry);
  QTreeWidgetItem* FindGroupNode(int group) const;
  QTreeWidgetItem* FindCommandNode(int group, WORD command) const;
  BOOL ListCommandosAndSelect(DWORD key);
  void OnTreeSelChanged();
  void ShowHints(bool keyWithoutCommand);
  void ShowEntry(const CRCCommando& entry);
  void KeyChosen(DWORD key);
  CRCCommando* FindWorkingCommand(WORD command) const;
  CRCCommando* FindOwner(DWORD key, CCmdLayout** layout) const;
  void RemoveKeyEverywhere(DWORD key);
  void AssignFirstEntries(WORD command, DWORD key, const std::string& name);
  void InsertNewCommando(DWORD key, const CRCCommando& entry, const std::string& name);
  bool Ask(const std::string& text);
  void SetKeyPageSlot(QWidget* window);
  static std::string KeyText(const CRCCommando& entry);
  static CRCCommando* EntryOf(const QTreeWidgetItem* node);

  DWORD m_dwCurrentKey = 0;
  std::string m_strHintA, m_strHintB, m_strHintC;
  int m_bReacting = 1;
  int m_nMode;
  bool m_bSlotTaken = false;  // the main window sends this page the keys
  QTreeWidget* m_pTree;
  QTreeWidget* m_pAssigned;
  QComboBox* m_pKeyList;
  QLineEdit* m_pKeyCode;
  QLineEdit* m_pKeyName;
  QPushButton* m_pAccept;
  QCheckBox* m_pShowErrors;
  LayoutMap m_workingCopy;
  std::vector<std::unique_ptr<CRCCommando>> m_groupEntries;
};
