#include "settings/pages/XTabCtrl.h"

CXTabCtrl::CXTabCtrl(QWidget* parent) : QTabWidget(parent) {}

void CXTabCtrl::SetPagePosition(int x, int y) {
  const int margin = std::max(0, std::min(x, y));
  setContentsMargins(margin, margin, margin, margin);
}

void CXTabCtrl::AddTab(QWidget* page, const std::string& caption) {
  if (!page) return;
  addTab(page, QString::fromStdString(caption));
  m_arrCaptions.push_back(caption);
  m_arrEnabled.push_back(TRUE);
}

int CXTabCtrl::SelectTab(QWidget* page) {
  if (!page || count() == 0 || currentIndex() < 0) return 0;
  const int index = indexOf(page);
  if (index < 0) return 0;
  setCurrentIndex(index);
  return 1;
}

void CXTabCtrl::GetFocusTabCaption(std::string& caption) const {
  caption.clear();
  const int index = currentIndex();
  if (index >= 0 && size_t(index) < m_arrCaptions.size()) caption = m_arrCaptions[size_t(index)];
}
