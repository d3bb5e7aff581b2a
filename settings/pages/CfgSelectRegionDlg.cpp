/*
 * Lets the user pick the transponder file for cable or terrestrial reception from the files found
 * in a folder. OnInitDialog takes the network type from the settings, which fixes the section,
 * folder and extension, and then fills the country list from entry 1 of each file. For terrestrial
 * a second scan lists the regions of the selected country; for cable the selected file's symbol
 * rates appear as check boxes. Nothing reaches the settings until ApplyRegion is called, which
 * stores the file name plus either the antenna power or the checked symbol rates.
 */
#include "settings/pages/CfgSelectRegionDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "platform/core/Path.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/TransponderFile.h"
#include "settings/pages/PageControls.h"

namespace {

constexpr const char* kSection = "DLG_IDD_CFG_SELECT_REGION_DLG";
constexpr const char* kSymbolRates = "SYMBOLRATES";
constexpr int kCable = 2;
constexpr int kTerrestrial = 3;

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// An index of -1 means nothing is selected and gives an empty string.
std::string SelectedText(const QComboBox* combo) {
  return combo->currentIndex() < 0 ? std::string() : combo->currentText().toStdString();
}

// The whole kS/s of a field times 1000, kept within the int range.
int RateOfField(const std::string& field) {
  // Parsing stops at the first character that is not a digit, so "6875.5" gives 6875 and then
  // 6875000, and text without a leading number gives 0. The limit is 2147483, so a field of
  // 5000000 ends as 2147483000 instead of overflowing.
  const long long whole = std::strtoll(field.c_str(), nullptr, 10);
  const long long limit = std::numeric_limits<int>::max() / 1000;
  return static_cast<int>(std::clamp(whole, -limit, limit) * 1000);
}

// Selects the item the prefix search finds, else item 0.
void SelectByPrefix(QComboBox* combo, const std::string& text) {
  // An empty text skips the search and goes straight to item 0. In an empty combo box the index
  // stays -1, which the callers' later checks rely on.
  const int found = text.empty() ? -1 : FindPrefixAfterFirst(combo, Utf8(text));
  combo->setCurrentIndex(found >= 0 ? found : 0);
}

}  // namespace

CCfgSelectRegionDlg::CCfgSelectRegionDlg(QWidget* parent, const std::string& folder)
    : QWidget(parent), m_controls(this) {
  // The controls come first: OnInitDialog localizes, hides and fills them. Without a settings
  // object it returns early and the page keeps its built-in labels and empty lists.
  BuildControls();
  OnInitDialog(folder);
}

CCfgSelectRegionDlg::~CCfgSelectRegionDlg() = default;

void CCfgSelectRegionDlg::BuildControls() {
  m_pFrame = new QGroupBox(this);
  m_pCountryLabel = new QLabel("Country:", m_pFrame);
  m_pCountry = new QComboBox(m_pFrame);
  m_pRegionLabel = new QLabel("Region:", m_pFrame);
  m_pRegion = new QComboBox(m_pFrame);
  m_pSymbolRates = new QListWidget(m_pFrame);
  m_pAntennaPower = new QCheckBox("5V Antennen Power", m_pFrame);
  m_pAntennaPower->hide();
  m_pAntennaNote = new QLabel("Statisch", m_pFrame);
  for (QComboBox* combo : {m_pCountry, m_pRegion}) {
    combo->setMinimumWidth(280);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  }

  auto* grid = new QGridLayout(m_pFrame);
  grid->addWidget(m_pCountryLabel, 0, 0);
  grid->addWidget(m_pCountry, 0, 1);
  // The region list (terrestrial) and the symbol rates (cable) share one place.
  auto* second = new QVBoxLayout;
  second->setContentsMargins(0, 0, 0, 0);
  second->addWidget(m_pRegion, 0, Qt::AlignTop);
  second->addWidget(m_pSymbolRates, 1);
  grid->addWidget(m_pRegionLabel, 1, 0, Qt::AlignTop);
  grid->addLayout(second, 1, 1);
  grid->addWidget(m_pAntennaPower, 2, 0);
  grid->addWidget(m_pAntennaNote, 2, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pFrame);

  // The activated signal comes from user choices only, so selecting a country in code does not
  // start a scan. OnInitDialog therefore fills the region or symbol rate list itself.
  connect(m_pCountry, &QComboBox::activated, this, [this] { OnSelChangeCountry(); });
  connect(m_pSymbolRates, &QListWidget::currentRowChanged, this,
          [this] { OnSelChangeSymbolRate(); });

  m_controls.Add(IDC_REGION_GROUP, m_pFrame);
  m_controls.Add(IDC_REGION_COUNTRY_LABEL, m_pCountryLabel);
  m_controls.Add(IDC_REGION_COUNTRY, m_pCountry);
  m_controls.Add(IDC_REGION_REGION_LABEL, m_pRegionLabel);
  m_controls.Add(IDC_REGION_REGION, m_pRegion);
  m_controls.Add(IDC_REGION_SYMBOLRATES, m_pSymbolRates);
  m_controls.Add(IDC_REGION_ANTENNA_POWER, m_pAntennaPower);
  m_controls.Add(IDC_REGION_ANTENNA_NOTE, m_pAntennaNote);
}

// The order matters: the stored file name, section, folder and mask must be set before the first
// scan reads them, and a country must be selected before the regions or symbol rates can be
// listed.
void CCfgSelectRegionDlg::OnInitDialog(const std::string& folder) {
  if (!glbSettings) {
    TraceError("CCfgSelectRegionDlg::OnInitDialog() without settings object");
    return;
  }
  CBDASettings& settings = *glbSettings;
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog(kSection, &m_controls, &m_toolTips);
  m_strIniFile = settings.IniFileName;
  m_nNetworkType = settings.m_nNetworkType;
  if (m_nNetworkType == kCable) {
    m_strSection = CTransponderFile::CABLE_SECTION;
    m_pRegion->hide();
    m_pAntennaNote->hide();
    // Set after LocalizeDialog, so that these labels for the network type replace whatever text
    // the dialog's own section supplied.
    m_pRegionLabel->setText(Utf8(glbLangMaster.LocalizeString("IDS_CFG_SYMBOLRATE")));
    m_pCountryLabel->setText(Utf8(glbLangMaster.LocalizeString("IDS_CFG_FREQ_RANGE")));
  } else if (m_nNetworkType == kTerrestrial) {
    m_strSection = CTransponderFile::TERRESTRIAL_SECTION;
    m_pSymbolRates->hide();
    m_pRegion->show();
    m_pRegionLabel->setText(Utf8(glbLangMaster.LocalizeString("IDS_CFG_REGION")));
    m_pCountryLabel->setText(Utf8(glbLangMaster.LocalizeString("IDS_CFG_COUNTRY")));
    if (settings.m_bAntennaPowerUsed) {
      m_pAntennaPower->show();
      m_pAntennaNote->show();
      m_pAntennaPower->setChecked(settings.ActiveAntennaPower != 0);
    }
  } else {
    m_strSection = CTransponderFile::SAT_SECTION;
    m_pRegionLabel->clear();
    m_pCountryLabel->clear();
  }
  std::string extension;
  GetTransponderFolder(m_nNetworkType, m_strFolder, extension);
  // A folder passed in replaces only the location; the extension still follows from the network
  // type.
  if (!folder.empty()) m_strFolder = folder;
  m_strMask = "*." + extension;

  ScanRegionFiles(SCAN_FIRST_NAMES);
  // Nothing chosen yet: the country of the system's locale is the likeliest answer.
  if (m_strCountry.empty())
    SelectByPrefix(m_pCountry,
                   QLocale::territoryToString(QLocale().territory()).toStdString());
  else
    SelectByPrefix(m_pCountry, m_strCountry);
  if (m_nNetworkType == kTerrestrial) {
    ScanRegionFiles(SCAN_REGIONS);
    SelectByPrefix(m_pRegion, m_strRegion);
  } else if (m_nNetworkType == kCable) {
    ShowSymbolRates();
  } else {
    TraceMsg("\nError: CCfgSelectRegionDlg::OnInitDialog()Unknow Netorktype!");
  }
}

// Runs one of three scans over the folder, with ScanFile doing the work for each file and ending
// the loop by returning false. Each kind empties the region list first, so a caller that still
// needs the selected region must read it beforehand.
void CCfgSelectRegionDlg::ScanRegionFiles(int kind) {
  m_pRegion->clear();
  std::string country;
  if (kind == SCAN_REGIONS) {
    if (m_pCountry->currentIndex() < 0) return;
    country = SelectedText(m_pCountry);
  }
  // Drops the leading "*." of the mask, so "*.ini" gives "ini"; a mask of just those two
  // characters gives an empty extension.
  const std::string extension = m_strMask.size() > 2 ? m_strMask.substr(2) : std::string();
  for (const std::string& name : FilesWithExtension(m_strFolder, extension))
    if (!ScanFile(kind, name, country)) break;
}

// Handles one file for the scan kind; true means go on with the next file. Entry 1 of the section
// is the name in the country list and entry 2 the region.
bool CCfgSelectRegionDlg::ScanFile(int kind, const std::string& name, const std::string& country) {
  const CTransponderFile file(platform::JoinPath(m_strFolder, name));
  const std::string first = file.GetText(m_strSection.c_str(), "1");
  switch (kind) {
    case SCAN_FIRST_NAMES: {
      if (first.empty()) return true;
      // This is the file in use according to the settings. Country and region are taken together
      // or not at all: without an entry 2 both stay as they were, and if the country is still
      // empty after the scan, OnInitDialog falls back to the locale.
      if (!m_strIniFile.empty() && m_strIniFile == name) {
        const std::string region = file.GetText(m_strSection.c_str(), "2");
        if (!region.empty()) {
          m_strCountry = first;
          m_strRegion = region;
        }
      }
      // Each name is listed once and carries the name of the first file that had it. The cable
      // code later opens and stores exactly that file; terrestrial looks its file up by country
      // and region instead.
      if (FindExact(m_pCountry, Utf8(first)) < 0) InsertSorted(m_pCountry, Utf8(first), Utf8(name));
      return true;
    }
    case SCAN_REGIONS: {
      const std::string region = file.GetText(m_strSection.c_str(), "2");
      if (first == country && !region.empty()) InsertSorted(m_pRegion, Utf8(region));
      return true;
    }
    case SCAN_FILE_OF_PAIR:
      if (first != m_strCountry || file.GetText(m_strSection.c_str(), "2") != m_strRegion)
        return true;
      // The first file matching both texts wins and ends the scan. If none matches, m_strIniFile
      // keeps its earlier value.
      m_strIniFile = name;
      return false;
    default:
      return false;
  }
}

void CCfgSelectRegionDlg::LoadSymbolRates(const std::string& path) {
  m_SymbolRates.clear();
  const CTransponderFile file(path);
  const std::string& stored = glbSettings->CableSymbModIdx;
  // The entries are numbered from 1, and the number itself becomes the key. Entries with fewer
  // than three fields are skipped without renumbering: if entry 2 is incomplete, the vector holds
  // keys "1" and "3", so an index must never be used as a key.
  for (int n = 1; n <= file.GetSymbolRateCount(); ++n) {
    const std::string key = std::to_string(n);
    const std::vector<std::string> fields =
        SplitTransponderFields(file.GetText(kSymbolRates, key.c_str()));
    if (fields.size() < 3) continue;
    SymbolRateEntry entry;
    entry.rate = RateOfField(fields[0]);
    entry.modulation = std::atoi(fields[1].c_str());
    entry.key = key;
    // A stored selection overrides the file: its own default, a third field of "1", counts only
    // while CableSymbModIdx is empty.
    entry.checked = (stored.empty() ? fields[2] == "1" : KeyListed(stored, key)) ? 1 : 0;
    m_SymbolRates.push_back(entry);
  }
}

void CCfgSelectRegionDlg::ShowSymbolRates() {
  const int selection = m_pCountry->currentIndex();
  if (selection < 0) return;
  const QString fileName = m_pCountry->itemData(selection).toString();
  if (fileName.isEmpty()) return;
  LoadSymbolRates(platform::JoinPath(m_strFolder, fileName.toStdString()));
  // Clearing and filling can change the current row, and OnSelChangeSymbolRate would then tick a
  // box while the list is only half built.
  const QSignalBlocker quiet(m_pSymbolRates);
  m_pSymbolRates->clear();
  for (size_t i = 0; i < m_SymbolRates.size(); ++i) {
    const SymbolRateEntry& entry = m_SymbolRates[i];
    char text[64];
    // The rate is divided back as a whole number before it is printed, so a field of "6900", held
    // as 6900000, reads "6900.000 - QAM 64" for modulation 2.
    std::snprintf(text, sizeof text, "%.3f - %s",
                  static_cast<double>(static_cast<unsigned>(entry.rate) / 1000u),
                  GetQamText(entry.modulation));
    auto* item = new QListWidgetItem(QString::fromLatin1(text), m_pSymbolRates);
    // Ties the row to its place in m_SymbolRates, from which ApplyCable gets the key.
    item->setData(Qt::UserRole, static_cast<int>(i));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
  }
}

const char* CCfgSelectRegionDlg::GetQamText(int modulation) {
  switch (modulation) {
    case 0: return "QAM 16";
    case 1: return "QAM 32";
    case 3: return "QAM 128";
    case 4: return "QAM 256";
    // Covers 2 as well as any value outside the table.
    default: return "QAM 64";
  }
}

void CCfgSelectRegionDlg::OnSelChangeCountry() {
  // Override cursors form a stack, so each one set needs its restore; an early return added in
  // between would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_pCountry->setEnabled(false);
  m_pRegion->setEnabled(false);
  if (m_nNetworkType == kCable)
    ShowSymbolRates();
  else
    ScanRegionFiles(SCAN_REGIONS);
  m_pCountry->setEnabled(true);
  m_pRegion->setEnabled(true);
  // The scan has rebuilt the list, so the first region of the new country is selected; with no
  // regions the index stays -1 and ApplyTerrestrial does not look for a file.
  m_pRegion->setCurrentIndex(0);
  QApplication::restoreOverrideCursor();
}

void CCfgSelectRegionDlg::OnSelChangeSymbolRate() {
  QListWidgetItem* selected = m_pSymbolRates->currentItem();
  if (!selected) return;
  // One checked box anywhere is enough to leave the list alone. Only when none is checked does the
  // newly selected row get its box ticked.
  for (int i = 0; i < m_pSymbolRates->count(); ++i)
    if (m_pSymbolRates->item(i)->checkState() == Qt::Checked) return;
  selected->setCheckState(Qt::Checked);
}

// Copies the choices into the settings object. For a network type other than cable or terrestrial
// nothing is stored.
void CCfgSelectRegionDlg::ApplyRegion() {
  if (!glbSettings) return;
  if (m_nNetworkType == kTerrestrial)
    ApplyTerrestrial();
  else if (m_nNetworkType == kCable)
    ApplyCable();
}

void CCfgSelectRegionDlg::ApplyTerrestrial() {
  CBDASettings& settings = *glbSettings;
  // Both texts are copied before the file scan because ScanRegionFiles clears m_pRegion. The scan
  // then compares against these members, not against the lists.
  if (m_pCountry->currentIndex() >= 0) m_strCountry = SelectedText(m_pCountry);
  if (m_pRegion->currentIndex() >= 0) m_strRegion = SelectedText(m_pRegion);
  if (m_pCountry->currentIndex() >= 0 && m_pRegion->currentIndex() >= 0 &&
      !m_strCountry.empty() && !m_strRegion.empty())
    ScanRegionFiles(SCAN_FILE_OF_PAIR);
  settings.ActiveAntennaPower = m_pAntennaPower->isChecked() ? 1 : 0;
  settings.SetDVBTAntPwr(settings.GetDevicePtr(1), settings.ActiveAntennaPower);
  // This is the file just found for the pair, or the previous name when the selection was
  // incomplete or nothing matched.
  settings.IniFileName = m_strIniFile;
}

void CCfgSelectRegionDlg::ApplyCable() {
  CBDASettings& settings = *glbSettings;
  const int selection = m_pCountry->currentIndex();
  if (selection < 0) return;
  const QString fileName = m_pCountry->itemData(selection).toString();
  if (fileName.isEmpty()) return;
  settings.IniFileName = fileName.toStdString();
  std::string keys;
  for (int i = 0; i < m_pSymbolRates->count(); ++i) {
    const QListWidgetItem* item = m_pSymbolRates->item(i);
    const int index = item->data(Qt::UserRole).toInt();
    if (item->checkState() != Qt::Checked || index < 0 ||
        index >= static_cast<int>(m_SymbolRates.size()))
      continue;
    // Every key is followed by a comma, including the last: checked entries 1 and 3 give "1,3,".
    // With no box checked the string is empty, and the next LoadSymbolRates goes back to the
    // defaults in the file.
    keys += m_SymbolRates[static_cast<size_t>(index)].key + ",";
  }
  settings.CableSymbModIdx = keys;
}
