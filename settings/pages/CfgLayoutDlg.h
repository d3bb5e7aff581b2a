// The layout page: language with its flag, font size, channel-list sort order, OSD time and
// transparency, and three switches. The settings dialog's OK reads its members; the language
// choice too, so a selection here only shows the language's flag. GUI thread only.
#pragma once

#include "settings/pages/CfgPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

class CCfgLayoutDlg : public CCfgPage {
 public:
  explicit CCfgLayoutDlg(QWidget* parent = nullptr);
  BOOL OnInitDialog();

  // Selected index of the language list; -1 without a selection.
  int GetSelectedLanguage() const;
  // Shows the flag of the selected language ([Icons] of the master file), without making the
  // language current.
  void ShowFlag();
  // A slider position while the thumb is dragged.
  void OnAlphaTracked(int position);

  QComboBox* LanguageList() const { return m_pLanguage; }
  QComboBox* FontSizeList() const { return m_pFontSize; }
  QComboBox* OsdList() const { return m_pOsd; }
  QComboBox* SortList() const { return m_pSort; }
  QSlider* AlphaSlider() const { return m_pAlpha; }
  QLabel* FlagIcon() const { return m_pFlag; }

  int m_bSaveList = 0;
  int m_bLogFile = 0;
  int m_bAutoPlay = 0;
  int m_nFontSize = 0;
  int m_nSortOrder = 0;
  int m_nTimeOSD = 0;
  int m_nTransparency = 85;

 private:
  void FillLanguages();
  void FillChoices();

  QComboBox* m_pLanguage;
  QLabel* m_pFlag;
  QCheckBox* m_pSaveList;
  QCheckBox* m_pLogFile;
  QCheckBox* m_pAutoPlay;
  QComboBox* m_pFontSize;
  QComboBox* m_pOsd;
  QComboBox* m_pSort;
  QSlider* m_pAlpha;
};
