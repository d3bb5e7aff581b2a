// The dialogs the items open (parameter, analog channel and scan dialogs) are built by the
// channel management's dialog code; it installs them here at start-up. Without an installed
// dialog the item traces and shows nothing. GUI thread only.
#pragma once

#include <functional>

class QWidget;
class CTreeItem;

struct ItemDialogs {
  // Each runs its dialog modally for the item, owned by `parent` (may be null).
  std::function<void(QWidget* parent, CTreeItem& item)> parameterDlg;   // digital items
  std::function<void(QWidget* parent, CTreeItem& item)> analogDlg;      // analog items
  std::function<void(QWidget* parent, CTreeItem& item)> digitalSearch;  // digital scan
  std::function<void(QWidget* parent, CTreeItem& item)> analogSearch;   // analog scan
};

// The installed dialogs (all empty at first).
ItemDialogs& GetItemDialogs();
