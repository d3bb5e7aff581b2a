// The video inputs of the analog receiver that the setting VideoInput names, as items under the
// hidden video-input root.
#pragma once

#include "platform/core/Types.h"

class CChannelTree;

class CInputItemList {
 public:
  explicit CInputItemList(CChannelTree& tree) : m_tree(tree) {}

  // Bit 0 of VideoInput adds the composite input, bit 1 the S-Video input; the root is made
  // when missing. An input already in the tree is not added again.
  void AddInputItems();
  // One input of the kind named by the language key; FALSE when it could not be inserted.
  BOOL AddInputItem(int kind, const char* textKey);

 private:
  CChannelTree& m_tree;
};
