// What the settings pages use of the channel management: the channel tree's queries, a tree
// item's name and key, and the LNB test dialog. The channel management implements these and
// registers its LNB test dialog maker with the DiSEqC page at start.
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class CLnb;
class QWidget;

// One item of the channel tree. The tree owns it; a pointer stays valid until the tree changes.
class ITreeItem {
 public:
  // The name the tree shows.
  virtual std::string GetName() const = 0;
  // The service key of digital and network items (20 hexadecimal digits).
  virtual std::string GetKey() const = 0;
  // The guide favourite mark, 0 or 1.
  virtual int GetEPGFavorite() const = 0;

 protected:
  ~ITreeItem() = default;
};

// A node of the hidden channel tree, opaque to the pages.
class ITreeNode;

// The channel tree's queries that the settings pages use.
class IChannelTree {
 public:
  enum TreeType : int { TREE_HIDDEN = 0, TREE_VISIBLE = 1 };
  // The filter record of the tree's lists: 19 values; [3] favourite names, [18] leaves out
  // items that carry the guide favourite mark.
  static constexpr int FILTER_VALUES = 19;
  struct ListRow {
    ITreeItem* item;
    std::string text;
  };

  // The root of the hidden tree for an item type (1 digital, 5 network); null, traced as
  // "Info: GetNodeHidden == NULL", when there is none.
  virtual ITreeNode* GetHiddenRoot(int itemType) = 0;
  // The item of the hidden or the visible tree whose key equals the text; null when none does.
  virtual ITreeItem* FindTreeItemByKey(TreeType tree, const std::string& key) = 0;
  // For every node below `node`: clears its guide favourite mark, and marks a node without
  // children again when its key equals (exactly) one of the settings' guide favourites.
  virtual void MarkEPGFavorites(ITreeNode* node) = 0;
  // The rows a list shows for every childless node below `node` that passes the filter: the
  // item and its name (its favourite name when filter[3] is set). FALSE without a node.
  virtual BOOL FillListWithItems(ITreeNode* node, const int (&filter)[FILTER_VALUES],
                                 std::vector<ListRow>& rows) = 0;
  // Writes the text channel list ("Version 005" ...); FALSE when it cannot be written.
  virtual BOOL ExportChannellsit(const std::string& path) = 0;

 protected:
  ~IChannelTree() = default;
};

// The LNB test dialog: tunes the current digital graph with an LNB record before the record is
// stored. The opener fills the record and the name, runs it modally and takes the record back
// when it ends with Accepted.
//
// Side effect the opener must allow for: while it runs, the dialog copies the record under test
// into the settings' LNB map entry "LNB0_0000" with orbital position 0 (the digital graph tunes
// through that entry), so no pointer into the map may be held across DoModal. Records at
// position 0 survive CBDASettings::ClearLnbMap(FALSE).
class ILnbTestDlg {
 public:
  virtual ~ILnbTestDlg() = default;
  virtual CLnb& Lnb() = 0;
  virtual void SetName(const std::string& name) = 0;
  // QDialog::Accepted (OK) or QDialog::Rejected.
  virtual int DoModal() = 0;
};

// Makes the LNB test dialog (parent may be null).
using LnbTestDlgFactory = std::unique_ptr<ILnbTestDlg> (*)(QWidget* parent);
