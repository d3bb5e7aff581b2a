// The region selection page (first page of the settings dialog for a cable or terrestrial
// receiver): chooses the region file whose transponder list the channel search uses, by the
// names the region files carry. Terrestrial: a country and a region, and the 5 V power of an
// active antenna when the receiver can give it. Cable: a frequency-range entry and the symbol
// rates to try.
//
// Constructing the page sets it up from the settings (IniFileName, CableSymbModIdx,
// ActiveAntennaPower) and the region files, as creating a dialog window does. Nothing reaches
// the settings before ApplyRegion, the page's part of the settings dialog's OK.
//
// GUI thread only.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;

// One [SYMBOLRATES] entry of a cable file.
struct SymbolRateEntry {
  int rate = 0;        // whole kS/s of the entry's first field, times 1000
  int modulation = 0;  // modulation code 0..4 (the entry's second field)
  std::string key;     // the entry's number
  int checked = 0;     // 1 when the entry starts checked
};

class CCfgSelectRegionDlg : public QWidget {
 public:
  // How ScanRegionFiles reads the files.
  enum ScanKind : int { SCAN_FIRST_NAMES = 1, SCAN_REGIONS = 2, SCAN_FILE_OF_PAIR = 3 };

  // `folder` holds the region files; empty: the folder of the receiver's network type.
  explicit CCfgSelectRegionDlg(QWidget* parent = nullptr, const std::string& folder = {});
  ~CCfgSelectRegionDlg() override;

  // The OK step: terrestrial IniFileName (unchanged when no file has the chosen pair) and
  // the antenna power, switched on the receiver at once; cable IniFileName and
  // CableSymbModIdx ("k," for each checked entry). Never refuses.
  void ApplyRegion();

  // "QAM 16" .. "QAM 256" of a modulation code; "QAM 64" for 2 and unknown codes.
  static const char* GetQamText(int modulation);

  // The controls by id, for the localiser and for tests.
  const platform::ControlTable& Controls() const { return m_controls; }

 private:
  void BuildControls();
  void OnInitDialog(const std::string& folder);
  void ScanRegionFiles(int kind);
  // One file of a scan; false ends the scan.
  bool ScanFile(int kind, const std::string& name, const std::string& country);
  void LoadSymbolRates(const std::string& path);
  void ShowSymbolRates();
  void OnSelChangeCountry();
  void OnSelChangeSymbolRate();
  void ApplyTerrestrial();
  void ApplyCable();

  QGroupBox* m_pFrame = nullptr;              // 1193
  QLabel* m_pCountryLabel = nullptr;          // 1310
  QComboBox* m_pCountry = nullptr;            // 2001
  QLabel* m_pRegionLabel = nullptr;           // 1190
  QComboBox* m_pRegion = nullptr;             // 2000
  QListWidget* m_pSymbolRates = nullptr;      // 1191
  QCheckBox* m_pAntennaPower = nullptr;       // 1192
  QLabel* m_pAntennaNote = nullptr;           // 1390
  platform::ControlTable m_controls;
  platform::ToolTipControl m_toolTips;

  int m_nNetworkType = 0;
  std::string m_strFolder;
  std::string m_strMask;
  std::string m_strSection = "SATTYPE";
  std::string m_strIniFile;
  std::string m_strCountry;
  std::string m_strRegion;
  std::vector<SymbolRateEntry> m_SymbolRates;
};
