// The tab control that hosts one page widget per tab (the settings dialog's), on QTabWidget:
// as much of the custom tab control as the settings dialog uses. It draws its tabs itself: the
// button face, the tab's picture after a blank's width, the caption centred on one line in the
// button text colour. GUI thread only.
#pragma once

#include <QIcon>
#include <QTabWidget>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class CXTabCtrl : public QTabWidget {
 public:
  explicit CXTabCtrl(QWidget* parent = nullptr);

  // Where pages sit inside the control. Qt lays the pages out itself; the position only keeps
  // a margin around them.
  void SetPagePosition(int x, int y);
  // Appends a tab with the page, its caption and picture, enabled.
  void AddTab(QWidget* page, const std::string& caption, const QIcon& picture = QIcon());
  // Makes the page's tab current; 0 for a null page, no tabs, or a page of no tab.
  int SelectTab(QWidget* page);
  void GetFocusTabCaption(std::string& caption) const;
  int GetTabCount() const { return count(); }

 private:
  std::vector<std::string> m_arrCaptions;
  std::vector<BOOL> m_arrEnabled;
};
