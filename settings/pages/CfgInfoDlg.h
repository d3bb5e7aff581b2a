// The information page: a read-only list of facts about the program, the receiver and the
// machine (media framework, display). Changes nothing. GUI thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "settings/pages/CfgPage.h"

class QTreeWidget;

class CCfgInfoDlg : public CCfgPage {
 public:
  explicit CCfgInfoDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog();

  // The rows as shown: label, value.
  std::vector<std::pair<std::string, std::string>> Rows() const;

 private:
  void AddRow(const char* labelKey, const std::string& value);

  QTreeWidget* m_pList;
};
