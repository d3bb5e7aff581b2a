// The dialogs the items open (parameter, analog channel and scan dialogs) are built by the
// channel management's dialog code; it installs them here at start-up. Without an installed
// dialog the item traces and shows nothing. GUI thread only.
#pragma once

#include <functional>

class CProgramServices;
class CTreeItem;
class QWidget;

struct ItemDialogs {
  // Each runs its dialog modally for the item, owned by `parent` (may be null), with the item's
  // services.
  using Dialog = std::function<void(QWidget* parent, CProgramServices& services, CTreeItem& item)>;
  Dialog parameterDlg;   // digital items
  Dialog analogDlg;      // analog items
  Dialog digitalSearch;  // digital scan
  Dialog analogSearch;   // analog scan
};

// The installed dialogs (all empty at first).
ItemDialogs& GetItemDialogs();
