// The tab control that hosts one page widget per tab (the settings dialog's), on QTabWidget:
// as much of the custom tab control as the settings dialog uses. GUI thread only.
#pragma once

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
  // Appends a tab with the page and its caption, enabled.
  void AddTab(QWidget* page, const std::string& caption);
  // Makes the page's tab current; 0 for a null page, no tabs, or a page of no tab.
  int SelectTab(QWidget* page);
  void GetFocusTabCaption(std::string& caption) const;
  int GetTabCount() const { return count(); }

 private:
  std::vector<std::string> m_arrCaptions;
  std::vector<BOOL> m_arrEnabled;
};
