// A video input of the analog receiver (composite, S-Video), or their root.
#pragma once

#include "channels/TreeItem.h"

// The kind alone tells the root from an input: kind 0 makes the item a folder. It comes from the
// constructor or from Serialize, and no setter changes it later.
class CInputItem : public CTreeItem {
 public:
  // These values are written by Serialize, so renumbering them would misread saved lists.
  enum : int { KIND_ROOT = 0, KIND_COMPOSITE = 2, KIND_SVIDEO = 3 };

  CInputItem();
  CInputItem(int image, const char* name, int kind);

  BOOL Serialize(platform::Archive& ar) override;
  int GetItemType() const override { return ITEM_INPUT; }
  int GetGraphType() const override { return GRAPH_ANALOG; }
  BOOL SelChanged(CFilterGraph* graph) override;
  BOOL IsFolder() const override { return m_nInputKind == KIND_ROOT; }
  int IsScrambled() const override { return 0; }
  // The name.
  std::string GetKey() const override { return m_strName; }
  void ItemDlg(QWidget* parent) override;
  void SearchDlg(QWidget* parent) override;
  BOOL GetProgItem(CBdaProgItem**) override { return FALSE; }
  int GetFavoriteID() const override { return 0; }

  int GetInputKind() const { return m_nInputKind; }

 private:
  int m_nInputKind = KIND_ROOT;
};
