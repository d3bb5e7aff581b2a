// The general page: one switch that blocks standby and hibernation while the program runs.
// Its OK step stores it. GUI thread only.
#pragma once

#include "settings/pages/CfgPage.h"

class QCheckBox;

class CCfgGeneralDlg : public CCfgPage {
 public:
  explicit CCfgGeneralDlg(QWidget* parent = nullptr);

  BOOL OnInitDialog();
  // OK step: "DisablePS" = the switch.
  void ApplyGeneral();

  int m_bBlockStandby;

 private:
  QCheckBox* m_pBlock;
};
