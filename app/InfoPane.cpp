/*
 * Creates the empty info pane and returns it both as widget and interface.
 */
#include "app/InfoPane.h"

#include "app/PanePanel.h"

QWidget* CreateInfoView(QWidget* parent, IBDAInfoView*& view) {
  auto* pane = new CEmptyPane<IBDAInfoView, &CBDASettings::m_pInfoView>(
      parent, &CBDASettings::ColorInfoBackGrd);
  view = pane;
  return pane;
}
