/*
 * Lets the user bind keys of the remote control or the keyboard, depending on the mode, to program
 * commands. The tree lists the commands from the table's command layouts, while the bindings are
 * edited in m_workingCopy, which ApplyKeyMap writes back. A key arrives through OnRemoteKey or the
 * key list, both end in KeyChosen, and OnAccept joins it with the command selected in the tree.
 * m_bReacting mutes the tree's selection handler while code changes the tree. OnRestoreDefault is
 * the exception that changes the settings' table directly.
 */
#include "settings/pages/CfgRemoteDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/TransTableApi.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/pages/CfgRemoteSelectionDlg.h"
#include "settings/pages/RemoteKeyEvent.h"
#include "settings/pages/VirtualKeyNameTable.h"

namespace {

constexpr int kEntryRole = Qt::UserRole;
constexpr size_t kMaxKeyName = 19;
// With this RCType, OnRestoreDefault asks a plain yes/no question instead of offering the
// selection of a remote control, and leaves the type unchanged.
constexpr int kNoRemoteChoice = 8;

const char* const kGroupKeys[] = {"IDS_CC_TVPIC",   "IDS_CC_RECPLAY", "IDS_CC_LAYOUT",
                                  "IDS_CC_CONTROL", "IDS_CC_TREE",    "IDS_CC_MOUSE",
                                  "IDS_CC_DIALOG",  "IDS_CC_KEYS",    "IDS_CC_MHP"};

// Groups count from 1, so group 1 reads the first key; numbers outside 1 to 9 get the fixed text.
std::string GroupName(int group) {
  return group >= 1 && group <= 9 ? glbLangMaster.LocalizeString(kGroupKeys[group - 1])
                                  : std::string("Unknow");
}

std::string KeyCodeText(DWORD key) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", key);
  return text;
}

// Stands in for a missing key name: 0x1A gives "Key_0000001A". Its 12 characters fit the buffer
// and stay below kMaxKeyName.
std::string DefaultKeyName(DWORD key) {
  char text[16];
  std::snprintf(text, sizeof text, "Key_%08X", key);
  return text;
}

// The cut comes before the trimming, so a long name with two leading spaces keeps at most 17
// characters. A text of spaces only becomes empty, which the assigning methods take as "keep the
// present name".
std::string Trimmed(std::string text) {
  if (text.size() > kMaxKeyName) text.resize(kMaxKeyName);
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

CCfgRemoteDlg::CCfgRemoteDlg(CProgramServices& services, int mode, QWidget* /*owner*/, QWidget* parent)
    : CCfgPage(IDD_CFG_REMOTE_DLG, parent), m_services(services), m_nMode(mode) {
  auto* frame = new QGroupBox(this);
  m_pTree = new QTreeWidget(frame);
  m_pTree->header()->hide();
  m_pKeyCode = new QLineEdit(frame);
  m_pKeyCode->setEnabled(false);
  m_pKeyList = new QComboBox(frame);
  m_pKeyName = new QLineEdit(frame);
  m_pAccept = new QPushButton("Accept", frame);
  m_pAssigned = new QTreeWidget(frame);
  m_pAssigned->header()->hide();
  m_pAssigned->setRootIsDecorated(false);
  m_pAssigned->setColumnWidth(0, 300);
  m_pShowErrors = new QCheckBox("Display error messages", frame);
  auto* assignedLabel = new QLabel("Alle zugewiesenen Kommandos:", frame);
  auto* restore = new QPushButton("Restore Default", frame);
  auto* remove = new QPushButton("Delete Commandos", frame);
  QLabel* steps[4];
  const UINT stepIds[] = {IDC_CFG_STEP1, IDC_CFG_STEP2, IDC_CFG_STEP3, IDC_CFG_STEP4};
  auto* learn = new QGroupBox(frame);
  auto* learnGrid = new QGridLayout(learn);
  for (int i = 0; i < 4; ++i) {
    steps[i] = new QLabel(learn);
    m_controls.Add(stepIds[i], steps[i]);
  }
  learnGrid->addWidget(steps[0], 0, 0);
  learnGrid->addWidget(m_pKeyCode, 1, 0);
  learnGrid->addWidget(m_pKeyList, 2, 0);
  learnGrid->addWidget(steps[1], 3, 0);
  learnGrid->addWidget(steps[2], 4, 0);
  learnGrid->addWidget(m_pKeyName, 5, 0);
  learnGrid->addWidget(steps[3], 6, 0);
  learnGrid->addWidget(m_pAccept, 7, 0, Qt::AlignLeft);
  learnGrid->setRowStretch(8, 1);
  auto* grid = new QGridLayout(frame);
  grid->addWidget(m_pTree, 0, 0, 3, 1);
  grid->addWidget(learn, 0, 1);
  grid->addWidget(assignedLabel, 1, 1);
  grid->addWidget(m_pAssigned, 2, 1);
  grid->addWidget(m_pShowErrors, 3, 0);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(restore);
  buttons->addWidget(remove);
  grid->addLayout(buttons, 3, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  (new QVBoxLayout(this))->addWidget(frame);

  m_controls.Add(IDC_CFG_CMD_TREE, m_pTree);
  m_controls.Add(IDC_CFG_KEYCODE, m_pKeyCode);
  m_controls.Add(IDC_CFG_KEYLIST, m_pKeyList);
  m_controls.Add(IDC_CFG_KEYNAME, m_pKeyName);
  m_controls.Add(IDC_CFG_ACCEPT, m_pAccept);
  m_controls.Add(IDC_CFG_ASSIGNED, m_pAssigned);
  m_controls.Add(IDC_CFG_ASSIGNED_LABEL, assignedLabel);
  m_controls.Add(IDC_CFG_SHOW_ERRORS, m_pShowErrors);
  m_controls.Add(IDC_CFG_RESTORE_DEFAULT, restore);
  m_controls.Add(IDC_CFG_DELETE_CMDS, remove);
  m_controls.Add(IDC_CFG_LEARN_GROUP, learn);
  // This signal also fires when code changes the selection, hence m_bReacting. The activated and
  // clicked signals below come from the user alone.
  connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, &CCfgRemoteDlg::OnTreeSelChanged);
  connect(m_pKeyList, &QComboBox::activated, this, &CCfgRemoteDlg::OnKeyListSelected);
  connect(m_pAccept, &QPushButton::clicked, this, &CCfgRemoteDlg::OnAccept);
  connect(remove, &QPushButton::clicked, this, &CCfgRemoteDlg::OnDeleteCommandos);
  connect(restore, &QPushButton::clicked, this, &CCfgRemoteDlg::OnRestoreDefault);
}

// The handler is muted first because clearing the tree can change its selection. Emptying the slot
// keeps the main window from holding a pointer to a destroyed page.
CCfgRemoteDlg::~CCfgRemoteDlg() {
  m_bReacting = 0;
  SetKeyPageSlot(nullptr);
  m_pTree->clear();
}

// Null without settings; the callers treat that as having no layouts.
ITransTable* CCfgRemoteDlg::Table() const {
  if (!glbSettings) return nullptr;
  if (m_nMode == MODE_KEYBOARD) return glbSettings->GetKeyboardTransTable();
  return glbSettings->GetRemoteTransTable();
}

void CCfgRemoteDlg::SetKeyPageSlot(QWidget* window) {
  IMainFrame* frame = m_services.m_pMainFrame.load();
  if (frame)
    frame->SetKeyPageWindow(m_nMode == MODE_KEYBOARD ? IMainFrame::KEYPAGE_KEYBOARD
                                                     : IMainFrame::KEYPAGE_REMOTE,
                            window);
}

// Makes a deep copy of the key layouts under the same ids, so edits do not touch the table before
// ApplyKeyMap. If there are no key layouts, the copy stays empty.
void CCfgRemoteDlg::BuildWorkingCopy() {
  m_workingCopy.clear();
  ITransTable* table = Table();
  LayoutMap* keys = table ? table->GetKeyLayouts() : nullptr;
  if (!keys) return;
  for (const auto& [id, layout] : *keys) {
    auto copy = std::make_unique<CCmdLayout>();
    copy->Copy(*layout);
    copy->CopyCommandos(layout->m_mapCommandos);
    m_workingCopy[id] = std::move(copy);
  }
}

BOOL CCfgRemoteDlg::OnInitDialog() {
  BuildWorkingCopy();
  Localize("DLG_IDD_CFG_REMOTE_DLG");
  m_strHintA = glbLangMaster.LocalizeString("IDS_CFG_PLEASE_SEL_A");
  m_strHintB = glbLangMaster.LocalizeString("IDS_CFG_PLEASE_SEL_B");
  m_strHintC = glbLangMaster.LocalizeString("IDS_CFG_PLEASE_SEL_C");
  const bool keyboard = m_nMode == MODE_KEYBOARD;
  m_pKeyCode->setVisible(!keyboard);
  m_pKeyList->setVisible(keyboard);
  // Only the first step differs between the modes, since a keyboard key is picked from the list
  // and a remote key is pressed. The loop below puts the numbers 1 to 4 into the texts.
  const char* stepKeys[] = {keyboard ? "IDS_TXT_5" : "IDS_TXT_1", "IDS_TXT_2", "IDS_TXT_3",
                            "IDS_TXT_4"};
  const UINT stepIds[] = {IDC_CFG_STEP1, IDC_CFG_STEP2, IDC_CFG_STEP3, IDC_CFG_STEP4};
  for (int i = 0; i < 4; ++i)
    m_controls.SetControlText(stepIds[i],
                              FormatLangText(glbLangMaster.LocalizeString(stepKeys[i]), "d",
                                             "%d.", i + 1));
  m_controls.SetControlText(IDC_CFG_LEARN_GROUP,
                            glbLangMaster.LocalizeString(keyboard ? "IDS_CFG_LEARN_KEYBOARD"
                                                                  : "IDS_CFG_LEARN_REMOTE"));
  if (keyboard) {
    m_pKeyList->clear();
    for (int row = 0; row < kVirtualKeyCount; ++row) {
      VirtualKeyName key;
      GetVirtualKeyName(row, key);
      char text[48];
      std::snprintf(text, sizeof text, "%s (0x%02X)", key.szName, key.wCode);
      // The key code travels as item data, so a choice does not depend on the row's position.
      m_pKeyList->addItem(text, int(key.wCode));
    }
    // Adding the first item selected it. Resetting to -1 means no key is chosen yet, which
    // OnAccept and OnDeleteCommandos test for.
    m_pKeyList->setCurrentIndex(-1);
  }
  m_pShowErrors->setChecked(true);
  m_pAccept->setEnabled(false);
  BuildTree();
  return TRUE;
}

// Nodes carry a plain pointer stored as a number and own nothing. Command entries belong to the
// table's command layouts and group entries to m_groupEntries, so the tree must be cleared before
// either is released.
CRCCommando* CCfgRemoteDlg::EntryOf(const QTreeWidgetItem* node) {
  return node ? reinterpret_cast<CRCCommando*>(node->data(0, kEntryRole).value<quintptr>())
              : nullptr;
}

QTreeWidgetItem* CCfgRemoteDlg::FindGroupNode(int group) const {
  for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
    const CRCCommando* entry = EntryOf(m_pTree->topLevelItem(i));
    if (entry && entry->IsGroupNode() && entry->m_nGroup == group) return m_pTree->topLevelItem(i);
  }
  return nullptr;
}

// Nodes whose entry has key code 0 or the invalid language key are passed over. Such a command
// cannot be found here, and a further entry for it gets a node of its own.
QTreeWidgetItem* CCfgRemoteDlg::FindCommandNode(int group, WORD command) const {
  QTreeWidgetItem* parent = FindGroupNode(group);
  for (int i = 0; parent && i < parent->childCount(); ++i) {
    const CRCCommando* entry = EntryOf(parent->child(i));
    if (entry && entry->m_dwKeyCode != 0 && entry->m_wCommand == command &&
        entry->m_strLangKey != "INVALID_STRING_ID")
      return parent->child(i);
  }
  return nullptr;
}

// Keeps one node per group and command. A later duplicate only replaces the node's entry when the
// present one is disabled and the new one enabled; the node's text stays that of the first.
void CCfgRemoteDlg::InsertCommandoToTree(CRCCommando* entry) {
  if (QTreeWidgetItem* node = FindCommandNode(entry->m_nGroup, entry->m_wCommand)) {
    const CRCCommando* current = EntryOf(node);
    if (!current->m_bEnabled && entry->m_bEnabled)
      node->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
    return;
  }
  QTreeWidgetItem* group = FindGroupNode(entry->m_nGroup);
  if (!group) {
    // A group node needs an entry too, since FindGroupNode recognises it by the entry's group
    // number. Moving the unique_ptr into the vector does not move the object, so the pointer in
    // the node stays valid.
    auto groupEntry = std::make_unique<CRCCommando>(0, 0, "", 0, "INVALID_STRING_ID", 0, 0,
                                                    entry->m_nGroup);
    group = new QTreeWidgetItem(m_pTree, {QString::fromStdString(GroupName(entry->m_nGroup))});
    group->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(groupEntry.get())));
    m_groupEntries.push_back(std::move(groupEntry));
  }
  if (entry->m_strText.empty())
    TraceErr("CCfgRemoteDlg::InsertCommandoToTree() Cmd name for CmdID: %d missed!",
             int(entry->m_wCommand));
  auto* node = new QTreeWidgetItem(group, {QString::fromStdString(entry->m_strText)});
  node->setData(0, kEntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
}

void CCfgRemoteDlg::BuildTree() {
  // Saved and restored rather than set to 1, so a caller that has muted the handler itself, such
  // as OnRestoreDefault, stays muted afterwards.
  const int reacting = m_bReacting;
  m_bReacting = 0;
  // The tree goes first because its group nodes point into m_groupEntries.
  m_pTree->clear();
  m_groupEntries.clear();
  ITransTable* table = Table();
  const LayoutMap* commands = table ? table->GetCommandLayouts() : nullptr;
  if (commands)
    for (const auto& [id, layout] : *commands)
      for (const auto& [key, entry] : layout->m_mapCommandos) InsertCommandoToTree(entry.get());
  m_pTree->sortItems(0, Qt::AscendingOrder);
  m_bReacting = reacting;
}

std::string CCfgRemoteDlg::KeyText(const CRCCommando& entry) {
  return entry.m_strKeyName.empty() ? DefaultKeyName(entry.m_dwKeyCode) : entry.m_strKeyName;
}

// The second line tells the two cases apart: KeyChosen passes true for a key without a command,
// OnTreeSelChanged passes false for a command without a key.
void CCfgRemoteDlg::ShowHints(bool keyWithoutCommand) {
  m_pAssigned->clear();
  new QTreeWidgetItem(m_pAssigned, {QString::fromStdString(m_strHintA)});
  new QTreeWidgetItem(m_pAssigned,
                      {QString::fromStdString(keyWithoutCommand ? m_strHintB : m_strHintC)});
}

void CCfgRemoteDlg::ShowEntry(const CRCCommando& entry) {
  m_pAssigned->clear();
  new QTreeWidgetItem(m_pAssigned, {QString::fromStdString(entry.m_strText)});
}

// Lists the enabled commands bound to the key in the working copy and selects the first one in the
// tree. Returns FALSE only when there is none, upon which KeyChosen shows the hints.
BOOL CCfgRemoteDlg::ListCommandosAndSelect(DWORD key) {
  m_pAssigned->clear();
  const CRCCommando* first = nullptr;
  std::vector<std::pair<int, WORD>> listed;
  for (const auto& [id, layout] : m_workingCopy)
    for (const auto& [code, entry] : layout->m_mapCommandos) {
      if (!entry->m_bEnabled || entry->m_dwKeyCode != key) continue;
      if (!first) first = entry.get();
      const std::pair<int, WORD> pair{entry->m_nGroup, entry->m_wCommand};
      // The same command can sit in several layouts; it is listed once per group and command
      // number.
      if (std::find(listed.begin(), listed.end(), pair) != listed.end()) continue;
      listed.push_back(pair);
      new QTreeWidgetItem(m_pAssigned, {QString::fromStdString(entry->m_strText)});
    }
  if (!first) return FALSE;
  if (QTreeWidgetItem* node = FindCommandNode(first->m_nGroup, first->m_wCommand)) {
    m_pTree->scrollToItem(node);
    // The selection handler must be muted here, as KeyChosen does; otherwise it would replace the
    // list just built with a single row.
    m_pTree->setCurrentItem(node);
    m_pKeyName->setText(QString::fromStdString(KeyText(*first)));
  } else {
    TraceErr("CCfgRemoteDlg::ListCommandosAndSelect() Keycode was not found!!!! Wy?");
  }
  return TRUE;
}

// Common path for both modes. Accept is enabled even if no command is selected yet, because
// OnAccept checks the tree itself.
void CCfgRemoteDlg::KeyChosen(DWORD key) {
  m_bReacting = 0;
  m_dwCurrentKey = key;
  // Also filled in keyboard mode, where the field is hidden: OnTreeSelChanged reads an empty field
  // as "no key chosen".
  m_pKeyCode->setText(QString::fromStdString(KeyCodeText(key)));
  m_pAccept->setEnabled(true);
  if (!ListCommandosAndSelect(key)) {
    ShowHints(true);
    m_pKeyName->setText(QString::fromStdString(DefaultKeyName(key)));
  }
  m_bReacting = 1;
}

void CCfgRemoteDlg::OnRemoteKey(uint64_t repeatCount, uint32_t keyCode) {
  // A count other than 0 is a repeat of a held key, which would only choose the same key again.
  if (m_nMode != MODE_REMOTE || repeatCount != 0) return;
  if (glbTraceLevel >= 2) CfgBeep();
  KeyChosen(keyCode);
}

bool CCfgRemoteDlg::event(QEvent* event) {
  // The page takes the keys once the user has opened it, as a dialog page set up on its first
  // showing does: until then the remote control keeps working the program, the open settings
  // dialog too.
  if (event->type() == QEvent::Show && !m_bSlotTaken) {
    m_bSlotTaken = true;
    SetKeyPageSlot(this);
  }
  if (event->type() == CRemoteKeyEvent::EventType() && m_nMode == MODE_REMOTE) {
    const auto* key = static_cast<CRemoteKeyEvent*>(event);
    OnRemoteKey(key->m_repeatCount, static_cast<uint32_t>(key->m_keyCode));
    return true;
  }
  return CCfgPage::event(event);
}

void CCfgRemoteDlg::OnKeyListSelected() {
  if (m_pKeyList->currentIndex() < 0) return;
  KeyChosen(DWORD(m_pKeyList->currentData().toInt()));
}

// Returns the match of the first layout that has the command, so with several bindings the others
// are not seen here.
CRCCommando* CCfgRemoteDlg::FindWorkingCommand(WORD command) const {
  for (const auto& [id, layout] : m_workingCopy)
    if (CRCCommando* entry = layout->FindCommand(command)) return entry;
  return nullptr;
}

void CCfgRemoteDlg::OnTreeSelChanged() {
  if (!m_bReacting) return;
  const CRCCommando* entry = EntryOf(m_pTree->currentItem());
  if (!entry) return;
  if (entry->IsGroupNode()) {
    m_pAccept->setEnabled(false);
    m_pKeyName->clear();
    m_pAssigned->clear();
    if (m_nMode == MODE_KEYBOARD) m_pKeyList->setCurrentIndex(-1);
    return;
  }
  // The tree's entry comes from the command layouts; the working copy's entry holds the key, name
  // and enabled state as edited on this page, so it takes precedence.
  if (const CRCCommando* working = FindWorkingCommand(entry->m_wCommand)) entry = working;
  // Needs a key chosen earlier. OnAccept empties the code field when it runs to its end, so the
  // next command cannot be accepted until another key is chosen.
  if (!m_pKeyCode->text().isEmpty() && m_dwCurrentKey != 0) m_pAccept->setEnabled(true);
  if (entry->m_bEnabled) {
    ShowEntry(*entry);
    m_pKeyName->setText(QString::fromStdString(KeyText(*entry)));
  } else {
    ShowHints(false);
    m_pKeyName->clear();
  }
}

// The loop does not stop at a match, so the highest layout id wins: if layouts 1 and 3 both hold
// the key, the owner is the one in 3. `layoutOut` is written only on a match, so the caller has to
// initialise it.
CRCCommando* CCfgRemoteDlg::FindOwner(DWORD key, CCmdLayout** layoutOut) const {
  CRCCommando* owner = nullptr;
  // Layouts are walked by ascending id, so the owner does not depend on storage order.
  for (const auto& [id, layout] : m_workingCopy) {
    auto it = layout->m_mapCommandos.find(key);
    if (it == layout->m_mapCommandos.end()) continue;
    owner = it->second.get();
    *layoutOut = layout.get();
  }
  return owner;
}

void CCfgRemoteDlg::RemoveKeyEverywhere(DWORD key) {
  for (auto& [id, layout] : m_workingCopy) layout->RemoveKey(key);
}

// Moves the command to the new key in each layout that has it, changing one entry per layout. An
// empty name keeps the old one.
void CCfgRemoteDlg::AssignFirstEntries(WORD command, DWORD key, const std::string& name) {
  for (auto& [id, layout] : m_workingCopy) {
    CRCCommando* entry = layout->FindCommand(command);
    if (!entry) continue;
    // The map is keyed by key code, so the entry is taken out, changed and inserted again;
    // changing the code in place would leave it under the old key. This relies on the entry being
    // stored under its own m_dwKeyCode, otherwise the extracted node would be empty.
    auto node = layout->m_mapCommandos.extract(entry->m_dwKeyCode);
    node.mapped()->m_dwKeyCode = key;
    node.mapped()->m_bEnabled = TRUE;
    if (!name.empty()) node.mapped()->m_strKeyName = name;
    layout->SetAt(std::move(node.mapped()));
  }
}

// Creates bindings from the templates in the table's command layouts. From `entry` only the
// command number is used, and each template with that number yields an enabled copy in the working
// layout of the same id.
void CCfgRemoteDlg::InsertNewCommando(DWORD key, const CRCCommando& entry,
                                      const std::string& name) {
  ITransTable* table = Table();
  const LayoutMap* commands = table ? table->GetCommandLayouts() : nullptr;
  if (!commands) return;
  for (const auto& [id, layout] : *commands)
    for (const auto& [code, templ] : layout->m_mapCommandos) {
      if (templ->m_wCommand != entry.m_wCommand) continue;
      // The index operator adds an empty slot for an unknown layout id, which the check below then
      // fills.
      auto& working = m_workingCopy[layout->m_nLayoutID];
      if (!working) {
        working = std::make_unique<CCmdLayout>("", layout->m_nLayoutID);
        TraceMsg("CCfgRemoteDlg::InsertNewCommando() Add new Layout!!!");
      }
      auto copy = std::make_unique<CRCCommando>();
      copy->Copy(*templ);
      copy->m_bEnabled = TRUE;
      copy->m_dwKeyCode = key;
      if (!name.empty()) copy->m_strKeyName = name;
      working->SetAt(std::move(copy));
    }
}

bool CCfgRemoteDlg::Ask(const std::string& text) {
  // With the messages switched off, the answer counts as OK, so conflicts are settled without a
  // question.
  if (!m_pShowErrors->isChecked()) return true;
  return CfgMessageBox({this, text, "", CfgButtons::OkCancel, CfgIcon::Information}) == CFG_IDOK;
}

// Joins the chosen key with the selected command. If the key is free, an unbound command simply
// gets it, while a bound one moves to it after a question. If the key is taken, the layout of its
// owner decides whether it is added or replaced.
void CCfgRemoteDlg::OnAccept() {
  m_pAccept->setEnabled(false);
  DWORD key = m_dwCurrentKey;
  if (m_nMode == MODE_KEYBOARD) {
    if (m_pKeyList->currentIndex() < 0) return CfgBeep();
    key = DWORD(m_pKeyList->currentData().toInt());
  }
  const CRCCommando* selected = EntryOf(m_pTree->currentItem());
  if (!selected || selected->IsGroupNode()) return CfgBeep();
  // Held by value because RemoveKeyEverywhere can delete entries of the working copy, while the
  // command's data is needed until the end. For the same reason the owner's text is read before
  // the removal.
  CRCCommando chosen;
  CRCCommando* working = FindWorkingCommand(selected->m_wCommand);
  chosen.Copy(working ? *working : *selected);
  const bool found = working != nullptr;
  CCmdLayout* ownerLayout = nullptr;
  const CRCCommando* owner = FindOwner(key, &ownerLayout);
  const std::string name = Trimmed(m_pKeyName->text().toStdString());
  if (owner) {
    // Two commands collide only when the owner's layout also knows the chosen command. Otherwise
    // the key may serve both, and the binding is added without a question.
    const bool conflict = ownerLayout->FindCommand(chosen.m_wCommand) != nullptr;
    if (!conflict) return InsertNewCommando(key, chosen, name);
    if (!Ask(FormatLangText(glbLangMaster.LocalizeString("IDS_CFG_KEY_USED"), "s", "%s",
                            owner->m_strText.c_str())))
      return;
    RemoveKeyEverywhere(key);
    if (chosen.m_bEnabled)
      AssignFirstEntries(chosen.m_wCommand, key, name);
    else
      InsertNewCommando(key, chosen, name);
  } else if (chosen.m_dwKeyCode == 0 || !chosen.m_bEnabled) {
    if (found)
      AssignFirstEntries(chosen.m_wCommand, key, name);
    else
      InsertNewCommando(key, chosen, name);
  } else {
    // The command already has another key, which it loses on OK; the question names that key.
    if (!Ask(FormatLangText(glbLangMaster.LocalizeString("IDS_CFG_CMD_USED"), "s", "%s",
                            KeyText(chosen).c_str())))
      return;
    AssignFirstEntries(chosen.m_wCommand, key, name);
  }
  m_pKeyCode->clear();
  m_pKeyName->clear();
  ShowEntry(chosen);
}

// Removes the key's bindings from all layouts of the working copy. It goes by the key, not by the
// command selected in the tree: in remote mode the last key received, in keyboard mode the one
// selected in the list.
void CCfgRemoteDlg::OnDeleteCommandos() {
  DWORD key = m_dwCurrentKey;
  bool haveKey = true;
  if (m_nMode == MODE_KEYBOARD) {
    haveKey = m_pKeyList->currentIndex() >= 0;
    key = haveKey ? DWORD(m_pKeyList->currentData().toInt()) : 0;
  }
  if (haveKey) RemoveKeyEverywhere(key);
  m_pAssigned->clear();
}

void CCfgRemoteDlg::OnRestoreDefault() {
  if (!glbSettings) return;
  bool confirmed = false;
  int chosenType = 0;
  const bool keyboard = m_nMode == MODE_KEYBOARD;
  if (keyboard || glbSettings->RCType == kNoRemoteChoice) {
    confirmed = CfgMessageBox({this,
                               glbLangMaster.LocalizeString(keyboard ? "IDS_MBTEXT_KEYBOARDDEFAULT"
                                                                     : "IDS_MBTEXT_RCDEFAULT"),
                               glbLangMaster.LocalizeString("IDS_MB_QUESTION"), CfgButtons::YesNo,
                               CfgIcon::Question}) == CFG_IDYES;
  } else {
    CCfgRemoteSelectionDlg selection(this);
    confirmed = CfgRunDialog(&selection) == QDialog::Accepted;
    chosenType = selection.m_nRCType;
  }
  if (!confirmed) return;
  // The tree is emptied before the tables are reset, since its nodes point to entries the tables
  // own.
  m_bReacting = 0;
  m_pTree->clear();
  m_groupEntries.clear();
  if (keyboard) {
    if (IKeyboardTransTable* table = glbSettings->GetKeyboardTransTable()) {
      table->ClearKeyLayouts();
      table->InitKeyMap();
    }
  } else {
    // The type has to be stored first, because InitRemoteControl takes no argument.
    if (glbSettings->RCType != kNoRemoteChoice) glbSettings->RCType = chosenType;
    glbSettings->InitRemoteControl();
  }
  // Both are rebuilt from the renewed table, which drops edits not yet applied.
  BuildWorkingCopy();
  BuildTree();
  m_pAccept->setEnabled(false);
  m_pAssigned->clear();
  m_pKeyName->clear();
  m_pKeyCode->clear();
  m_bReacting = 1;
}

// Replaces the table's key layouts with copies of the working copy. `keys` is fetched before the
// clearing and filled after it, so ClearKeyLayouts must leave the map object itself in place.
void CCfgRemoteDlg::ApplyKeyMap() {
  ITransTable* table = Table();
  LayoutMap* keys = table ? table->GetKeyLayouts() : nullptr;
  if (!keys) return;
  table->ClearKeyLayouts();
  for (const auto& [id, layout] : m_workingCopy) {
    auto copy = std::make_unique<CCmdLayout>();
    copy->Copy(*layout);
    copy->CopyCommandos(layout->m_mapCommandos);
    (*keys)[id] = std::move(copy);
  }
  // The page holds no bindings after this. A second call without BuildWorkingCopy in between would
  // clear the table and put nothing back.
  m_workingCopy.clear();
}

// Group 0 stands for no command and gives FALSE. The selection runs through OnTreeSelChanged like
// a user's click, unless the handler is muted.
BOOL CCfgRemoteDlg::SelectCommand(int group, WORD command) {
  QTreeWidgetItem* node = group ? FindCommandNode(group, command) : nullptr;
  if (!node) return FALSE;
  m_pTree->setCurrentItem(node);
  return TRUE;
}

// Read back from the widget, so hint lines from ShowHints are returned just like command names.
std::vector<std::string> CCfgRemoteDlg::AssignedRows() const {
  std::vector<std::string> rows;
  for (int i = 0; i < m_pAssigned->topLevelItemCount(); ++i)
    rows.push_back(m_pAssigned->topLevelItem(i)->text(0).toStdString());
  return rows;
}
