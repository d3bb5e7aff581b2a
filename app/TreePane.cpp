#include "app/TreePane.h"

#include "channels/BDATreeView.h"

QWidget* CreateTreeView(CProgramServices& services, QWidget* parent, IBDATreeView*& tree) {
  // The view registers itself in the program services while it lives.
  auto* view = new CBDATreeView(services, parent);
  (void)view->InitTreeCtrl();
  tree = view;
  return view;
}
