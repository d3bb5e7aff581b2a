#include "app/InfoPane.h"

#include "app/PanePanel.h"
#include "settings/BDASettings.h"

namespace {

class CEmptyInfo : public CPanePanel, public IBDAInfoView {
 public:
  explicit CEmptyInfo(QWidget* parent) : CPanePanel(parent, &CBDASettings::ColorInfoBackGrd) {
    glbSettings->m_pInfoView = this;
  }
  ~CEmptyInfo() override {
    if (glbSettings && glbSettings->m_pInfoView.load() == this) glbSettings->m_pInfoView = nullptr;
  }
  QWidget* GetWidget() override { return this; }
};

}  // namespace

QWidget* CreateInfoView(QWidget* parent, IBDAInfoView*& view) {
  auto* pane = new CEmptyInfo(parent);
  view = pane;
  return pane;
}
