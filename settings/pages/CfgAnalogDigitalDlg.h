// The analog page: country (the analog standard), capture resolution, video inputs and tuner
// input of an analog receiver. The settings dialog's OK reads its choices. GUI thread only.
#pragma once

#include "settings/pages/CfgPage.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

class CCfgAnalogDigitalDlg : public CCfgPage {
 public:
  explicit CCfgAnalogDigitalDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog();

  // Item data of the selected country (row of the country table) and resolution (profile
  // 0..3); -1 without a selection.
  int GetSelectedCountry() const;
  int GetSelectedResolution() const;

  int m_bComposite = 0;
  int m_bSVideo = 0;
  int m_nTunerInput = 0;  // 1 antenna, 0 cable

 private:
  void FillCountries();
  void FillResolutions();

  QComboBox* m_pCountry;
  QComboBox* m_pResolution;
  QCheckBox* m_pComposite;
  QCheckBox* m_pSVideo;
  QRadioButton* m_pAntenna;
  QRadioButton* m_pCable;
};
