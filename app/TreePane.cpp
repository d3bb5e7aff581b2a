#include "app/TreePane.h"

#include "channels/BDATreeView.h"
#include "settings/BDASettings.h"

QWidget* CreateTreeView(QWidget* parent, IBDATreeView*& tree) {
  // The view registers itself in the program services while it lives.
  auto* view = new CBDATreeView(glbSettings->ProgramServices(), parent);
  (void)view->InitTreeCtrl();
  tree = view;
  return view;
}
