/*
 * Builds the layout page's widgets in code, fills them from glbSettings and the language master,
 * and mirrors the user's changes into plain members. The constructor creates and registers the
 * controls and connects the signals; OnInitDialog has to follow it, because only there are texts,
 * lists and stored values loaded. Nothing here writes to glbSettings, so a change lives in the
 * members until a caller reads them. The language has no such member and is read from its combo
 * box.
 */
#include "settings/pages/CfgLayoutDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/IniFile.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"

namespace {

// FillLanguages stops adding at this index, so languages 0 to 9 can be listed.
constexpr int kMaxLanguages = 10;
// The two bounds serve both as the slider's range and as the filter in OnAlphaTracked.
constexpr int kAlphaMin = 25;
constexpr int kAlphaMax = 100;

// The position in this array is the stored FontSize value: FillChoices gives entry i the item data
// i, so "IDS_FONTSIZE_BIG" stands for 3. Reordering or inserting entries would change the meaning
// of saved settings.
const char* const kFontSizeKeys[] = {"IDS_FONTSIZE_MINI", "IDS_FONTSIZE_SMALL",
                                     "IDS_FONTSIZE_MIDLE", "IDS_FONTSIZE_BIG",
                                     "IDS_FONTSIZE_BIGGEST"};

QString Text(const char* key) { return QString::fromStdString(glbLangMaster.LocalizeString(key)); }

// The flag icon of a language: [Icons] of the master file by language number, "flg_01.ico"
// when it names none.
std::string FlagFileOf(int index) {
  // The master file is loaded again on each call. Its keys count from 1 while the combo box counts
  // from 0, so index 0 reads key "1".
  CIniFile master;
  master.Load(glbLangMaster.GetMasterPath());
  std::string name = master.GetString("Icons", std::to_string(index + 1));
  return name.empty() ? "flg_01.ico" : name;
}

}  // namespace

CCfgLayoutDlg::CCfgLayoutDlg(QWidget* parent) : CCfgPage(IDD_CFG_LAYOUT_DLG, parent) {
  auto* frame = new QGroupBox(this);
  auto* languageLabel = new QLabel("Sprache", frame);
  m_pLanguage = new QComboBox(frame);
  m_pFlag = new QLabel(frame);
  auto* fontLabel = new QLabel("Textgröße", frame);
  m_pFontSize = new QComboBox(frame);
  auto* sortLabel = new QLabel("Sortierung der Senderliste:", frame);
  m_pSort = new QComboBox(frame);
  auto* osdLabel = new QLabel("On Screen Display", frame);
  m_pOsd = new QComboBox(frame);
  auto* alphaLabel = new QLabel("Transparency", frame);
  m_pAlpha = new QSlider(Qt::Horizontal, frame);
  m_pSaveList = new QCheckBox("Senderliste immer speichern", frame);
  m_pAutoPlay = new QCheckBox("Automatische Playweiterschaltung", frame);
  m_pLogFile = new QCheckBox("Logdatei schreiben", frame);
  auto* note = new QLabel(frame);
  note->setWordWrap(true);

  auto* grid = new QGridLayout(frame);
  grid->addWidget(languageLabel, 0, 0);
  grid->addWidget(m_pLanguage, 0, 1);
  grid->addWidget(m_pFlag, 0, 2);
  grid->addWidget(fontLabel, 1, 0);
  grid->addWidget(m_pFontSize, 1, 1);
  grid->addWidget(sortLabel, 2, 0);
  grid->addWidget(m_pSort, 2, 1);
  grid->addWidget(osdLabel, 3, 0);
  grid->addWidget(m_pOsd, 3, 1);
  grid->addWidget(alphaLabel, 4, 0);
  grid->addWidget(m_pAlpha, 4, 1);
  grid->addWidget(m_pSaveList, 5, 0, 1, 3);
  grid->addWidget(m_pAutoPlay, 6, 0, 1, 3);
  grid->addWidget(m_pLogFile, 7, 0, 1, 3);
  grid->addWidget(note, 8, 0, 1, 3);
  grid->setRowStretch(9, 1);
  grid->setColumnStretch(1, 1);
  (new QVBoxLayout(this))->addWidget(frame);

  // Localize hands this table to the language master, and Control() looks widgets up in it, so a
  // widget left out here cannot be reached by its id.
  m_controls.Add(IDC_CFG_LAYOUT_FRAME, frame);
  m_controls.Add(IDC_CFG_LANGUAGE_LABEL, languageLabel);
  m_controls.Add(IDC_CFG_LANGUAGE, m_pLanguage);
  m_controls.Add(IDC_CFG_FLAG, m_pFlag);
  m_controls.Add(IDC_CFG_FONTSIZE_LABEL, fontLabel);
  m_controls.Add(IDC_CFG_FONTSIZE, m_pFontSize);
  m_controls.Add(IDC_CFG_SORT_LABEL, sortLabel);
  m_controls.Add(IDC_CFG_SORT, m_pSort);
  m_controls.Add(IDC_CFG_OSD_LABEL, osdLabel);
  m_controls.Add(IDC_CFG_OSD, m_pOsd);
  m_controls.Add(IDC_CFG_ALPHA_LABEL, alphaLabel);
  m_controls.Add(IDC_CFG_ALPHA, m_pAlpha);
  m_controls.Add(IDC_CFG_SAVELIST, m_pSaveList);
  m_controls.Add(IDC_CFG_AUTOPLAY, m_pAutoPlay);
  m_controls.Add(IDC_CFG_LOGFILE, m_pLogFile);
  m_controls.Add(IDC_CFG_RESTART_NOTE, note);

  // The handlers flip the member instead of reading the box, so both must start out equal;
  // OnInitDialog sets them from the same value. Setting a box from code does not emit clicked and
  // therefore flips nothing.
  connect(m_pSaveList, &QCheckBox::clicked, this, [this] { m_bSaveList = !m_bSaveList; });
  connect(m_pLogFile, &QCheckBox::clicked, this, [this] { m_bLogFile = !m_bLogFile; });
  connect(m_pAutoPlay, &QCheckBox::clicked, this, [this] { m_bAutoPlay = !m_bAutoPlay; });
  // This signal also fires while the list is cleared or filled. Without a selection SelectedData
  // returns the member's own value, which leaves it unchanged.
  connect(m_pFontSize, &QComboBox::currentIndexChanged, this,
          [this] { m_nFontSize = SelectedData(m_pFontSize, m_nFontSize); });
  connect(m_pOsd, &QComboBox::currentIndexChanged, this,
          [this] { m_nTimeOSD = SelectedData(m_pOsd, m_nTimeOSD); });
  connect(m_pSort, &QComboBox::currentIndexChanged, this,
          [this] { m_nSortOrder = SelectedData(m_pSort, m_nSortOrder); });
  connect(m_pLanguage, &QComboBox::currentIndexChanged, this, &CCfgLayoutDlg::ShowFlag);
  connect(m_pAlpha, &QSlider::sliderMoved, this, &CCfgLayoutDlg::OnAlphaTracked);
}

BOOL CCfgLayoutDlg::OnInitDialog() {
  Localize("DLG_IDD_CFG_LAYOUT_DLG");
  const std::string log = glbSettings ? glbSettings->m_strLogFile : std::string();
  m_toolTips.AddTool(m_pLogFile,
                     FormatLangText(glbLangMaster.LocalizeString("IDS_CHECK_WRITE_LOGFILE"), "s",
                                    "%s", log.c_str()));
  SetRestartNote("IDS_CFG_RESTART");
  FillLanguages();
  // Has to come before FillChoices, which reads m_nTimeOSD, and before the widgets are set below.
  // Without settings the members keep their defaults, such as 85 for the transparency.
  if (glbSettings) {
    m_bSaveList = glbSettings->SaveListAllways != 0;
    m_bLogFile = glbSettings->LogTraces != 0;
    m_bAutoPlay = glbSettings->AutoPlayNextFile != 0;
    m_nTimeOSD = glbSettings->TimeOSD;
    m_nTransparency = glbSettings->AlphaOSD;
  }
  FillChoices();
  // The range must be set before the value: a QSlider starts with 0 to 99, so a stored 100 would
  // otherwise be cut to 99.
  m_pAlpha->setRange(kAlphaMin, kAlphaMax);
  m_pAlpha->setTickPosition(QSlider::TicksBelow);
  m_pAlpha->setTickInterval(25);
  m_pAlpha->setValue(m_nTransparency);
  SetChecked(m_pSaveList, m_bSaveList);
  SetChecked(m_pLogFile, m_bLogFile);
  SetChecked(m_pAutoPlay, m_bAutoPlay);
  return TRUE;
}

// Signals are blocked so that clearing, adding and selecting do not each call ShowFlag; one call
// at the end does it. With fewer than two languages the three controls are hidden and the list
// stays empty.
void CCfgLayoutDlg::FillLanguages() {
  m_pLanguage->blockSignals(true);
  m_pLanguage->clear();
  const bool choice = glbLangMaster.GetLanguageCount() >= 2;
  for (UINT id : {UINT(IDC_CFG_LANGUAGE_LABEL), UINT(IDC_CFG_LANGUAGE), UINT(IDC_CFG_FLAG)})
    Control(id)->setVisible(choice);
  if (choice) {
    std::string name;
    // The iteration's position is kept in the language master, not here. A row of the combo box is
    // later used as a language number, so names must go in unsorted and without gaps.
    for (int index = glbLangMaster.GetFirstLanguageName(name); index >= 0 && index < kMaxLanguages;
         index = glbLangMaster.GetNextLanguageName(name))
      m_pLanguage->addItem(QString::fromStdString(name));
    // Finish the iteration, so the next one starts from the first name.
    while (glbLangMaster.GetNextLanguageName(name) >= 0) {
    }
    m_pLanguage->setCurrentIndex(glbLangMaster.GetCurLanguage());
  }
  m_pLanguage->blockSignals(false);
  if (choice) ShowFlag();
}

void CCfgLayoutDlg::FillChoices() {
  const int fontSize = glbSettings ? int(glbSettings->FontSize) : 0;
  const int sort = glbSettings ? int(glbSettings->SortList) : 0;
  // Copied first because adding the first entry to the empty combo box selects it and fires the
  // handler. A stored 2 would be 0 by the time it is selected below.
  const int osd = m_nTimeOSD;
  m_pFontSize->clear();
  for (int i = 0; i < 5; ++i) m_pFontSize->addItem(Text(kFontSizeKeys[i]), i);
  m_pFontSize->setCurrentIndex(0);
  // Checked first because SelectByData clears the selection for an unknown value; this way an
  // unknown size keeps the first entry.
  if (m_pFontSize->findData(fontSize) >= 0) SelectByData(m_pFontSize, fontSize);
  m_nFontSize = SelectedData(m_pFontSize, 0);

  m_pOsd->clear();
  m_pOsd->addItem(Text("IDS_OFF_OSD"), 0);
  for (int choice = 1; choice <= 3; ++choice)
    m_pOsd->addItem(QString::fromStdString(FormatLangText(
                        glbLangMaster.LocalizeString("IDS_TIME_OSD"), "d", "%d s",
                        CBDASettings::GetTimeOSDSeconds(choice))),
                    choice);
  // A value outside 0 to 3 leaves no selection, and the next line then sets the member to 0, the
  // "off" entry.
  SelectByData(m_pOsd, osd);
  m_nTimeOSD = SelectedData(m_pOsd, 0);

  m_pSort->clear();
  m_pSort->addItem(Text("IDS_SORT_LIST_ALPHA"), 0);
  m_pSort->addItem(Text("IDS_SORT_LIST_PROVIDER"), 1);
  m_pSort->setCurrentIndex(0);
  if (m_pSort->findData(sort) >= 0) SelectByData(m_pSort, sort);
  m_nSortOrder = SelectedData(m_pSort, 0);
}

int CCfgLayoutDlg::GetSelectedLanguage() const { return m_pLanguage->currentIndex(); }

void CCfgLayoutDlg::ShowFlag() {
  // Cleared before the checks, so a language without a flag file shows no flag instead of the
  // previous one.
  m_pFlag->clear();
  const int index = m_pLanguage->currentIndex();
  if (index < 0) return;
  const std::string master = glbLangMaster.GetMasterPath();
  // Keeps the slash: "/a/b/x.ini" gives "/a/b/". Without a slash, npos + 1 wraps to 0 and the
  // folder is empty, which makes the flag path relative.
  const std::string programFolder = master.substr(0, master.rfind('/') + 1);
  const QString file = QString::fromStdString(programFolder + FlagFileOf(index));
  if (!QFile::exists(file)) return;
  const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
  m_pFlag->setPixmap(QIcon(file).pixmap(size, size));
}

void CCfgLayoutDlg::OnAlphaTracked(int position) {
  if (position >= kAlphaMin && position <= kAlphaMax) m_nTransparency = position;
}
