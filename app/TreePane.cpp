#include "app/TreePane.h"

#include <QPainter>
#include <QWidget>

#include "app/PanePanel.h"
#include "settings/BDASettings.h"

namespace {

class CEmptyTree : public CPanePanel, public IBDATreeView {
 public:
  explicit CEmptyTree(QWidget* parent) : CPanePanel(parent, &CBDASettings::ColorTreeBackGrd) {
    glbSettings->m_pTreeView = this;
  }
  ~CEmptyTree() override {
    if (glbSettings && glbSettings->m_pTreeView.load() == this) glbSettings->m_pTreeView = nullptr;
  }
  QWidget* GetWidget() override { return this; }
};

}  // namespace

QWidget* CreateTreeView(QWidget* parent, IBDATreeView*& tree) {
  auto* pane = new CEmptyTree(parent);
  tree = pane;
  return pane;
}
