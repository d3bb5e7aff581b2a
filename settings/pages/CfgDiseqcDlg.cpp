/*
 * Edits up to four LNB rows, each tying a switch position to a satellite, and rebuilds the LNB map
 * from them on ApplyLnbs. Set-up copies the map into m_Lnb, fills the satellite lists from the
 * transponder files and shows the rows the mode uses. While the user works, the widgets, m_nMode
 * and m_bEnabled hold the state; m_Lnb catches up only in UpdateLnb, which runs before a test and
 * before the map is rebuilt. The rows' lists hold the same satellites in the same order, and the
 * check for duplicates depends on that.
 */
#include "settings/pages/CfgDiseqcDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <vector>

#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "platform/core/Path.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/TransponderFile.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/pages/PageControls.h"
#include "ui_CfgDiseqcDlg.h"

namespace {

constexpr const char* kSection = "DLG_IDD_CFG_DISEQC_DLG";
// Stands in the list of an unused row, so the row shows no satellite.
const QString kFiller = QStringLiteral("        ");
constexpr int kModeNone = 0;
constexpr int kModeToneBurst = 1;
constexpr int kModeDiseqc = 2;

// The function-local static is initialised on first use, so a factory may be registered at any
// point of program start.
LnbTestDlgFactory& TestDlgFactory() {
  static LnbTestDlgFactory factory = nullptr;
  return factory;
}

// "LNB<row + 1>_<position>", the key of a row's record in the LNB map.
std::string RowKey(int row, WORD position) {
  // Row 0 at position 192 gives "LNB1_192". LoadLnbs finds the row again from the first four
  // characters.
  char key[32];
  std::snprintf(key, sizeof key, "LNB%d_%d", row + 1, static_cast<int>(position));
  return key;
}

// The satellite as the row lists show it with ShowDegrees: the blanks make a sorted list
// ascend by the degrees shown.
QString DegreesText(const std::string& name, WORD position) {
  double degrees = position / 10.0;
  // Positions count tenths of a degree eastwards. 192 becomes "(  19.2° E)", while 3300 is 330.0,
  // over 180, and becomes "(  30.0° W)"; 1800 is still east.
  const bool west = degrees > 180.0;
  if (west) degrees = 360.0 - degrees;
  const char* format = degrees < 10.0    ? "(    %.01f° %s) %s"
                       : degrees < 100.0 ? "(  %.01f° %s) %s"
                                         : "(%.01f° %s) %s";
  // The 32 extra bytes hold the degrees, the signs and the terminating zero. The degree sign takes
  // two bytes in UTF-8, which is why the result is read with fromUtf8.
  std::vector<char> text(name.size() + 32);
  std::snprintf(text.data(), text.size(), format, degrees, west ? "W" : "E", name.c_str());
  return QString::fromUtf8(text.data());
}

// Keeps the eastward count for west satellites too, so 3300 shows as 330.0°.
QString PlainText(const std::string& name, WORD position) {
  std::vector<char> text(name.size() + 32);
  std::snprintf(text.data(), text.size(), "%s (%.01f°)", name.c_str(), position / 10.0);
  return QString::fromUtf8(text.data());
}

}  // namespace

// The order matters: setupUi creates the widgets, BindControls stores their pointers in m_rows,
// Connect uses those rows, and OnInitDialog localises and fills the registered controls.
CCfgDiseqcDlg::CCfgDiseqcDlg(CProgramServices& services, QWidget* parent, const std::string& folder)
    : QWidget(parent), m_services(services), m_ui(std::make_unique<Ui::CfgDiseqcDlg>()), m_controls(this) {
  m_ui->setupUi(this);
  BindControls();
  Connect();
  OnInitDialog(folder);
}

// Defined here because unique_ptr needs the complete Ui::CfgDiseqcDlg to delete it, and the header
// only declares that type.
CCfgDiseqcDlg::~CCfgDiseqcDlg() = default;

void CCfgDiseqcDlg::SetLnbTestDlgFactory(LnbTestDlgFactory factory) {
  TestDlgFactory() = factory;
}

void CCfgDiseqcDlg::BindControls() {
  Ui::CfgDiseqcDlg& ui = *m_ui;
  m_rows[0] = {ui.lnb1Use, ui.lnb1Name, ui.lnb1Input, ui.toneBurstA, ui.lnb1Sat, ui.lnb1Test};
  m_rows[1] = {ui.lnb2Use, ui.lnb2Name, ui.lnb2Input, ui.toneBurstB, ui.lnb2Sat, ui.lnb2Test};
  // Tone burst switches between two LNBs, so rows 3 and 4 have no such label; code that walks a
  // row's widgets must allow for the null.
  m_rows[2] = {ui.lnb3Use, ui.lnb3Name, ui.lnb3Input, nullptr, ui.lnb3Sat, ui.lnb3Test};
  m_rows[3] = {ui.lnb4Use, ui.lnb4Name, ui.lnb4Input, nullptr, ui.lnb4Sat, ui.lnb4Test};
  const struct {
    UINT id;
    QWidget* control;
  } controls[] = {
      {IDC_DISEQC_MODE_GROUP, ui.modeGroup},     {IDC_DISEQC_POSITION_GROUP, ui.positionGroup},
      {IDC_DISEQC_SENDING_GROUP, ui.sendingGroup}, {IDC_DISEQC_ANTENNA_GROUP, ui.antennaGroup},
      {IDC_DISEQC_MODE_NONE, ui.modeNone},       {IDC_DISEQC_MODE_SIMPLE, ui.modeSimple},
      {IDC_DISEQC_MODE_DISEQC, ui.modeDiseqc},   {IDC_DISEQC_TONEBURST_A, ui.toneBurstA},
      {IDC_DISEQC_TONEBURST_B, ui.toneBurstB},   {IDC_DISEQC_SAT_EAST, ui.satEast},
      {IDC_DISEQC_SAT_WEST, ui.satWest},         {IDC_DISEQC_INPUTRANGE, ui.sendInputRange},
      {IDC_DISEQC_DISEQC12, ui.sendDiseqc12},    {IDC_DISEQC_REPEAT, ui.repeatList},
      {IDC_DISEQC_SHARED_ANTENNA, ui.sharedAntenna},
  };
  for (const auto& [id, control] : controls) m_controls.Add(id, control);
  static constexpr UINT kSatIds[ROWS] = {IDC_DISEQC_LNB1_SAT, IDC_DISEQC_LNB2_SAT,
                                         IDC_DISEQC_LNB3_SAT, IDC_DISEQC_LNB4_SAT};
  static constexpr UINT kTestIds[ROWS] = {IDC_DISEQC_LNB1_TEST, IDC_DISEQC_LNB2_TEST,
                                          IDC_DISEQC_LNB3_TEST, IDC_DISEQC_LNB4_TEST};
  for (int r = 0; r < ROWS; ++r) {
    // The use, name and input ids are computed, so each of these groups must be four consecutive
    // numbers. The satellite and test ids come from tables and need not be.
    m_controls.Add(IDC_DISEQC_LNB1_USE + r, m_rows[r].use);
    m_controls.Add(IDC_DISEQC_LNB1_NAME + r, m_rows[r].name);
    m_controls.Add(IDC_DISEQC_LNB1_INPUT + r, m_rows[r].input);
    m_controls.Add(kSatIds[r], m_rows[r].satellite);
    m_controls.Add(kTestIds[r], m_rows[r].test);
  }
}

void CCfgDiseqcDlg::Connect() {
  Ui::CfgDiseqcDlg& ui = *m_ui;
  // The handlers hang on clicked and activated, which Qt does not emit for changes made by code,
  // so set-up can check buttons and select entries without changing settings.
  connect(ui.modeNone, &QRadioButton::clicked, this, [this] { OnModeChosen(kModeNone); });
  connect(ui.modeSimple, &QRadioButton::clicked, this, [this] { OnModeChosen(kModeToneBurst); });
  connect(ui.modeDiseqc, &QRadioButton::clicked, this, [this] { OnModeChosen(kModeDiseqc); });
  for (int r = 0; r < ROWS; ++r) {
    connect(m_rows[r].use, &QCheckBox::clicked, this, [this, r] { EnableLnb(r); });
    connect(m_rows[r].test, &QPushButton::clicked, this, [this, r] { TestLnb(r); });
  }
  connect(ui.sendInputRange, &QRadioButton::clicked, this, [this] { OnSendingOption(0); });
  connect(ui.sendDiseqc12, &QRadioButton::clicked, this, [this] { OnSendingOption(1); });
  connect(ui.repeatList, &QComboBox::activated, this, [this](int index) { OnRepeatChosen(index); });
  connect(ui.sharedAntenna, &QCheckBox::clicked, this,
          [this](bool checked) { m_bSharedAntenna = checked ? 1 : 0; });
}

// Reads the stored records before the satellite files, because FillSatellites preselects by m_Lnb,
// and both before ShowMode, which records the starting selection of the rows in use.
void CCfgDiseqcDlg::OnInitDialog(const std::string& folder) {
  if (!glbSettings) {
    TraceError("CCfgDiseqcDlg::OnInitDialog() without settings object");
    return;
  }
  CBDASettings& settings = *glbSettings;
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog(kSection, &m_controls, &m_toolTips);
  m_ui->modeNone->setChecked(true);
  LoadLnbs();
  for (int r = 0; r < ROWS; ++r) {
    if (!IsValidOrbitalPos(m_Lnb[r].OrbitalPos)) continue;
    // The mode is a property of the whole switch but is stored with each LNB; the last row with a
    // valid position decides.
    m_nMode = m_Lnb[r].DiseqcType;
    m_rows[r].use->setChecked(true);
  }
  // ShowMode returns early on a mode outside 0 to 2, which would leave the rows not set up, so an
  // unknown one is replaced first.
  if (m_nMode < kModeNone || m_nMode > kModeDiseqc) {
    TraceError("CCfgDiseqcDlg::OnInitDialog() unknown switch mode %d taken as none", m_nMode);
    m_nMode = kModeNone;
  }
  std::string extension;
  GetTransponderFolder(settings.m_nNetworkType, m_strFolder, extension);
  // The call above is still needed when a folder is given, as it also delivers the extension for
  // the mask.
  if (!folder.empty()) m_strFolder = folder;
  m_strMask = "*." + extension;
  FillSatellites(m_strFolder, m_strMask);
  ShowMode();
  // The set-up ends here: rows the user enables later were not set up before.
  m_bInitialising = 0;

  QComboBox* repeat = m_ui->repeatList;
  for (const char* id : {"IDS_SO_REPEAT_NO", "IDS_SO_REPEAT1", "IDS_SO_REPEAT2"})
    repeat->addItem(QString::fromStdString(glbLangMaster.LocalizeString(id)));
  const int repeatIndex = settings.DiseqcRepeat;
  // A stored count beyond the three entries selects nothing instead of a wrong entry.
  repeat->setCurrentIndex(repeatIndex < repeat->count() ? repeatIndex : -1);
  const bool diseqc = settings.DiseqcMode != 0;
  // Any non-zero mode is stored as 1 before m_nInitialMode is taken below, so Cancel writes back 1
  // and not, say, 2.
  if (diseqc) settings.DiseqcMode = 1;
  (diseqc ? m_ui->sendDiseqc12 : m_ui->sendInputRange)->setChecked(true);
  repeat->setEnabled(diseqc);
  m_nInitialRepeat = settings.DiseqcRepeat;
  m_nInitialMode = settings.DiseqcMode;
  m_bSharedAntenna = settings.UseSharedAntenna;
  m_ui->sharedAntenna->setChecked(m_bSharedAntenna != 0);
}

// Fills m_Lnb from the map. If several keys start with the same row, such as "LNB1_130" and
// "LNB1_192", the one the map yields last wins.
void CCfgDiseqcDlg::LoadLnbs() {
  CBDASettings& settings = *glbSettings;
  for (const auto& [key, lnb] : settings.GetLnbMap()) {
    if (!lnb) continue;
    for (int i = 1; i <= ROWS; ++i) {
      if (key.compare(0, 4, "LNB" + std::to_string(i)) != 0) continue;
      m_Lnb[i - 1].Copy(*lnb);
      m_nMode = lnb->DiseqcType;
    }
  }
  // Each row's record goes back under the key its row and satellite give it.
  for (int r = 0; r < ROWS; ++r) {
    if (!IsValidOrbitalPos(m_Lnb[r].OrbitalPos)) continue;
    // The map gets a copy of its own, so later edits to m_Lnb do not reach the settings until
    // ApplyLnbs.
    auto copy = std::make_unique<CLnb>();
    copy->Copy(m_Lnb[r]);
    settings.SetLnbAt(RowKey(r, m_Lnb[r].OrbitalPos), std::move(copy));
  }
}

void CCfgDiseqcDlg::FillSatellites(const std::string& folder, const std::string& mask) {
  // Drops the leading "*." of the mask; a mask with nothing after it gives an empty extension.
  const std::string extension = mask.size() > 2 ? mask.substr(2) : std::string();
  const bool degrees = glbSettings->ShowDegrees != 0;
  for (const std::string& name : FilesWithExtension(folder, extension)) {
    CTransponderFile file(platform::JoinPath(folder, name));
    const std::string satellite = file.GetText(CTransponderFile::SAT_SECTION, "2");
    const WORD position = file.GetOrbitalPos();
    // A file without a satellite name or with an invalid position is left out of the lists.
    if (satellite.empty() || !IsValidOrbitalPos(position)) continue;
    // With degrees shown, satellites first go into the two sorted lists and reach the rows only
    // after all files are read. Otherwise they go to the rows directly, in file order.
    if (degrees) {
      AddSatellite(satellite, position);
      continue;
    }
    const QString text = PlainText(satellite, position);
    for (int r = 0; r < ROWS; ++r) {
      QComboBox* list = m_rows[r].satellite;
      list->addItem(text, position);
      // The entry was just appended, so count() - 1 is its index. The position, not the text,
      // decides the match with the stored record.
      if (position == m_Lnb[r].OrbitalPos) list->setCurrentIndex(list->count() - 1);
    }
  }
  if (!degrees) return;
  // East satellites from 0 degrees eastwards, then west ones from 0 degrees westwards.
  SelectRowSatellites(m_ui->satEast);
  SelectRowSatellites(m_ui->satWest);
}

void CCfgDiseqcDlg::AddSatellite(const std::string& name, WORD position) {
  const bool west = position / 10.0 > 180.0;
  InsertSorted(west ? m_ui->satWest : m_ui->satEast, DegreesText(name, position), position);
}

// Appends the whole of one sorted list to every row's list. Treating all rows alike keeps an index
// meaning the same satellite in each of them.
void CCfgDiseqcDlg::SelectRowSatellites(QComboBox* from) {
  for (int i = 0; i < from->count(); ++i) {
    const QVariant data = from->itemData(i);
    for (int r = 0; r < ROWS; ++r) {
      QComboBox* list = m_rows[r].satellite;
      list->addItem(from->itemText(i), data);
      if (data.toInt() == m_Lnb[r].OrbitalPos) list->setCurrentIndex(list->count() - 1);
    }
  }
}

int CCfgDiseqcDlg::RowsOfMode() const {
  return m_nMode == kModeDiseqc ? 4 : m_nMode == kModeToneBurst ? 2 : 1;
}

// m_bEnabled keeps its value when a smaller mode hides the row, so the row number has to be tested
// as well.
bool CCfgDiseqcDlg::RowUsed(int row) const { return m_bEnabled[row] && row < RowsOfMode(); }

// Brings records, radio buttons and rows into line with m_nMode. Called at set-up and after each
// mode change.
void CCfgDiseqcDlg::ShowMode() {
  if (m_nMode < kModeNone || m_nMode > kModeDiseqc) return;
  for (CLnb& lnb : m_Lnb) lnb.DiseqcType = m_nMode;
  m_ui->modeNone->setChecked(m_nMode == kModeNone);
  m_ui->modeSimple->setChecked(m_nMode == kModeToneBurst);
  m_ui->modeDiseqc->setChecked(m_nMode == kModeDiseqc);
  ShowRows(RowsOfMode());
  // Rows outside the mode keep their check mark and selection, so they come back unchanged if the
  // user returns to the larger mode.
  for (int r = 0; r < RowsOfMode(); ++r) EnableLnb(r);
  for (int r = 0; r < ROWS; ++r) m_rows[r].input->setVisible(m_nMode == kModeDiseqc);
  m_ui->toneBurstA->setVisible(m_nMode == kModeToneBurst);
  m_ui->toneBurstB->setVisible(m_nMode == kModeToneBurst);
}

void CCfgDiseqcDlg::ShowRows(int count) {
  for (int r = 0; r < ROWS; ++r) {
    const bool shown = r < count;
    for (QWidget* control : {static_cast<QWidget*>(m_rows[r].name),
                             static_cast<QWidget*>(m_rows[r].use),
                             static_cast<QWidget*>(m_rows[r].satellite),
                             static_cast<QWidget*>(m_rows[r].test)})
      control->setVisible(shown);
  }
}

// Brings a row into line with its check box. An unused row shows the filler entry; a used one must
// not have it, or the filler could be picked as a satellite.
void CCfgDiseqcDlg::EnableLnb(int row) {
  if (row < 0 || row >= ROWS) return;
  Row& controls = m_rows[row];
  QComboBox* list = controls.satellite;
  const bool used = controls.use->isChecked();
  for (QWidget* control : {static_cast<QWidget*>(controls.name),
                           static_cast<QWidget*>(controls.input),
                           static_cast<QWidget*>(controls.toneBurst),
                           static_cast<QWidget*>(list), static_cast<QWidget*>(controls.test)})
    if (control) control->setEnabled(used);
  const int filler = FindExact(list, kFiller);
  if (used) {
    // A row coming back from unused still has the filler selected and so gets the first satellite:
    // unchecking a row on index 5 and checking it again leaves it on index 0.
    int selection = list->currentIndex();
    if (selection == filler) selection = -1;
    if (filler >= 0) list->removeItem(filler);
    list->setCurrentIndex(selection >= 0 ? selection : 0);
    m_bEnabled[row] = 1;
    // Only rows in use during set-up count as set up before; ConfirmRowChanges later compares with
    // the selection kept here.
    if (m_bInitialising) {
      m_bWasEnabled[row] = 1;
      m_nInitialSel[row] = selection;
    }
  } else {
    // The filler goes to the end, so the indexes of the real satellites do not shift.
    if (filler < 0) list->addItem(kFiller);
    list->setCurrentIndex(FindExact(list, kFiller));
    m_bEnabled[row] = 0;
  }
  if (m_bInitialising && row == ROWS - 1) m_bInitialising = 0;
}

// Rebuilds the position, name and switch data of a record from the widgets. It clears them first,
// so each early return leaves a record without a satellite, which ApplyLnbs skips. Other fields,
// such as those changed in the test dialog, are not touched here.
void CCfgDiseqcDlg::UpdateLnb(int row) {
  CLnb& lnb = m_Lnb[row];
  lnb.OrbitalPos = CLnb::NO_ORBITAL_POS;
  lnb.LnbName.clear();
  lnb.DiseqcType = m_nMode;
  if (row >= RowsOfMode()) return;
  lnb.SetDiseqcPos(row, m_nMode);
  QComboBox* list = m_rows[row].satellite;
  const int selection = list->currentIndex();
  if (!m_rows[row].use->isChecked() || selection < 0) return;
  bool isNumber = false;
  // The filler entry carries no data, so the conversion fails and the record stays without a
  // satellite.
  const int position = list->itemData(selection).toInt(&isNumber);
  if (!isNumber || position < 0 || !IsValidOrbitalPos(static_cast<unsigned>(position))) return;
  lnb.OrbitalPos = static_cast<WORD>(position);
  lnb.LnbName = list->itemText(selection).toStdString();
}

// Asks at most once: the first row that was set up before and has been dropped or moved raises the
// question, and the answer holds for the whole page. Rows added by the user raise none.
bool CCfgDiseqcDlg::ConfirmRowChanges() {
  for (int r = 0; r < ROWS; ++r) {
    if (!m_bWasEnabled[r]) continue;
    const char* question = nullptr;
    // A row the mode no longer uses is dropped as surely as an unchecked one.
    if (!RowUsed(r))
      question = "IDS_MB_LNBCHANGE1";
    else if (m_rows[r].satellite->currentIndex() != m_nInitialSel[r])
      question = "IDS_MB_LNBCHANGE2";
    if (!question) continue;
    return CfgMessageBox({this, glbLangMaster.LocalizeString(question),
                          glbLangMaster.LocalizeString("IDS_MB_TITLE_ATTENTION"),
                          CfgButtons::YesNo, CfgIcon::Warning, true}) == CFG_IDYES;
  }
  return true;
}

bool CCfgDiseqcDlg::RowsOnDistinctSatellites() {
  for (int r = 0; r < RowsOfMode(); ++r) {
    if (!RowUsed(r)) continue;
    const int selection = m_rows[r].satellite->currentIndex();
    // Comparing indexes is enough because used rows have no filler and share one order. A used row
    // with no selection counts as a clash too.
    bool clash = selection < 0;
    for (int earlier = 0; earlier < r && !clash; ++earlier)
      clash = RowUsed(earlier) && m_rows[earlier].satellite->currentIndex() == selection;
    if (!clash) continue;
    CfgBeep();
    m_rows[r].satellite->setFocus();
    return false;
  }
  return true;
}

// Updates the records only after both checks pass. The question comes first, so a user who
// declines is not also sent to a clashing row.
BOOL CCfgDiseqcDlg::CheckLnbs() {
  if (!ConfirmRowChanges() || !RowsOnDistinctSatellites()) return FALSE;
  for (int r = 0; r < ROWS; ++r) UpdateLnb(r);
  return TRUE;
}

BOOL CCfgDiseqcDlg::ApplyLnbs() {
  if (!glbSettings) return FALSE;
  if (!CheckLnbs()) return FALSE;
  CBDASettings& settings = *glbSettings;
  settings.ClearLnbMap(FALSE);
  // Only the dummy entry outlives the rows; a row's satellite at 0.0 degrees is a row record.
  std::vector<std::string> stale;
  // The keys are collected first so that the map is not changed while the loop walks it.
  for (const auto& [key, lnb] : settings.GetLnbMap())
    if (key != CLnb::DUMMY_KEY) stale.push_back(key);
  for (const auto& key : stale) settings.RemoveLnb(key);
  for (int r = 0; r < ROWS; ++r) {
    if (!IsValidOrbitalPos(m_Lnb[r].OrbitalPos)) continue;
    auto record = std::make_unique<CLnb>();
    record->Copy(m_Lnb[r]);
    // The repeat count is one setting for the page, so every record gets the value current at this
    // moment.
    record->SetRepeat(settings.DiseqcRepeat);
    settings.SetLnbAt(RowKey(r, m_Lnb[r].OrbitalPos), std::move(record));
  }
  settings.UseSharedAntenna = m_bSharedAntenna;
  return TRUE;
}

void CCfgDiseqcDlg::TestLnb(int row) {
  if (row < 0 || row >= ROWS) return;
  // The test must run on what the row shows now, not on the record as last loaded or saved.
  UpdateLnb(row);
  LnbTestDlgFactory factory = TestDlgFactory();
  std::unique_ptr<ILnbTestDlg> dialog = factory ? factory(m_services, nullptr) : nullptr;
  if (!dialog) {
    TraceError("CCfgDiseqcDlg::TestLnb() no LNB test dialog");
    CfgBeep();
    return;
  }
  dialog->Lnb().Copy(m_Lnb[row]);
  dialog->SetName(m_Lnb[row].LnbName);
  // The dialog works on its own copy, so leaving it without accepting keeps the row's record as it
  // was.
  if (dialog->DoModal() == QDialog::Accepted) m_Lnb[row].Copy(dialog->Lnb());
}

void CCfgDiseqcDlg::OnModeChosen(int mode) {
  m_nMode = mode;
  ShowMode();
}

void CCfgDiseqcDlg::OnSendingOption(int mode) {
  // Written at once, not on OK; m_nInitialMode holds the value for undoing it. The repeat count
  // matters only for DiSEqC messages, so mode 0 disables its list.
  if (glbSettings) glbSettings->DiseqcMode = mode;
  m_ui->repeatList->setEnabled(mode != 0);
}

void CCfgDiseqcDlg::OnRepeatChosen(int index) {
  // Like the sending option, the count takes effect at once. The entries stand for 0, 1 and 2
  // repeats, so the index is the value.
  if (index >= 0 && glbSettings) glbSettings->DiseqcRepeat = index;
}
