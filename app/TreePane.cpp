#include "app/TreePane.h"

#include "app/PanePanel.h"

QWidget* CreateTreeView(QWidget* parent, IBDATreeView*& tree) {
  auto* pane = new CEmptyPane<IBDATreeView, &CBDASettings::m_pTreeView>(
      parent, &CBDASettings::ColorTreeBackGrd);
  tree = pane;
  return pane;
}
