/*
 * Turns the bits of one setting into items of the hidden tree. Each bit leads to one AddInputItem
 * call, which finds or makes the root and inserts only a missing kind.
 */
#include "channels/InputItemList.h"

#include <memory>

#include "channels/ChannelTree.h"
#include "channels/InputItem.h"
#include "foundation/LangMaster.h"
#include "settings/BDASettings.h"

void CInputItemList::AddInputItems() {
  const int inputs = glbSettings->VideoInput;
  if (inputs == 0) return;
  // The bits are not the kinds: a setting of 2 adds only KIND_SVIDEO, which is 3.
  if (inputs & 1) AddInputItem(CInputItem::KIND_COMPOSITE, "IDS_COMPOSITE");
  if (inputs & 2) AddInputItem(CInputItem::KIND_SVIDEO, "IDS_SVIDEO");
}

BOOL CInputItemList::AddInputItem(int kind, const char* textKey) {
  CTreeNode* root = m_tree.NewInputRootHidden();
  if (!root) return FALSE;
  for (const auto& child : root->children) {
    // A list saved without closing keeps its inputs: never twice.
    auto* input = dynamic_cast<CInputItem*>(child->item.get());
    // Compared by kind because the name changes with the language.
    if (input && input->GetInputKind() == kind) return TRUE;
  }
  const std::string name = glbLangMaster.LocalizeString(textKey);
  auto item = std::make_shared<CInputItem>(BMP_VIDEO_INPUT, name.c_str(), kind);
  return m_tree.InsertHidden(root, std::move(item)) != nullptr;
}
