#include "app/TreePane.h"

#include "channels/BDATreeView.h"

QWidget* CreateTreeView(QWidget* parent, IBDATreeView*& tree) {
  // The view registers itself in the settings object while it lives.
  auto* view = new CBDATreeView(parent);
  (void)view->InitTreeCtrl();
  tree = view;
  return view;
}
