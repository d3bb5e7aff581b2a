/*
 * Lets the user, or a device code from the command line, choose one or two receivers and stores
 * copies of their records in the global settings. The hidden master list holds every receiver
 * found; the first and second lists are filtered from it and borrow pointers to records that
 * m_records owns. Set-up fills the master list first, then the first list, then tries the device
 * code. OnOK and OnExit both leave through Finish, whose stored result DoModal returns.
 */
#include "app/DeviceDlg.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <cstring>

#include "app/StartChecks.h"
#include "app/TelvanaApp.h"
#include "foundation/CmdLineParams.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "graph/AnalogGraph.h"
#include "graph/DigitalGraph.h"
#include "platform/devices/Devices.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/ipc/ProcessIdentity.h"
#include "platform/shell/DesktopEntry.h"
#include "platform/ui/ToolTipControl.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/FileNameValid.h"
#include "settings/ParamDevice.h"
#include "settings/ShellFolder.h"
#include "ui/ComboBoxSuper.h"
#include "settings/pages/PageControls.h"
#include "ui_DeviceDlg.h"

namespace {

constexpr int kColumnWidth = 100;
constexpr int kPanelWidth = 170;  // the form's shortcut panel is 10 narrower
constexpr DWORD kInUseColor = 0x00C0C0C0;  // light grey
constexpr int kMaxShortcutName = 32;
constexpr const char* kUnnamedShortcut = "Telvana Unnamed";
constexpr const char* kShortcutComment = "Telvana device dependent shortcut.";

// A record can have a digital and an analog half; one half in use is enough to block the whole
// receiver.
BOOL InUse(const CParamDevice& record) {
  return record.m_Digital.bInUse == 1 || record.m_Analog.bInUse == 1 ? TRUE : FALSE;
}

// The record's category and index as a device code names them: the entry without hardware
// (flags 8 only) is category 0, index 0, which selects it again.
void CodeOf(const CParamDevice& record, int& category, int& index) {
  // The flags are compared as a whole, not tested for one bit: a record with further flags keeps
  // its own type and index.
  if (record.m_dwFlags == CParamDevice::FLAG_PLAY) {
    category = 0;
    index = 0;
    return;
  }
  category = record.GetDeviceType();
  index = record.GetDeviceIndex();
}

// "a.b.c.d" with four numbers 0..255, else empty.
std::string DottedAddress(const std::string& text) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char rest = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) != 4 || a > 255 ||
      b > 255 || c > 255 || d > 255)
    return {};
  char out[16];
  std::snprintf(out, sizeof(out), "%u.%u.%u.%u", a, b, c, d);
  return out;
}

}  // namespace

CDeviceDlg::CDeviceDlg(CTelvanaApp* app) : QDialog(nullptr), m_pApp(app), m_controls(this) {
  // The form object is only needed here: its widgets are children of the dialog, so the pointers
  // copied below stay valid after it is gone.
  Ui::DeviceDlg ui;
  ui.setupUi(this);
  m_pRadioFirst = ui.radioFirst;
  m_pRadioSecond = ui.radioSecond;
  m_pFirst = ui.first;
  m_pSecond = ui.second;
  m_pMaster = ui.master;
  m_pServerIP = ui.serverIP;
  m_pOk = ui.ok;
  m_pExit = ui.exit;
  m_pShow = ui.show;
  m_pHide = ui.hide;
  m_pShortcutPanel = ui.shortcutPanel;
  m_pShortcutName = ui.shortcutName;
  m_pCreateShortcut = ui.createShortcut;
  m_pFileNote = ui.fileNote;
  // Made after the form's controls, so it comes last in the tab order and a visible one does
  // not take the first focus from the receiver choice.
  m_pUseDefault = new QPushButton(this);
  ui.fileRow->addWidget(m_pUseDefault);

  // The table maps resource ids to widgets; LocalizeDialog gets it for the texts, and OnInitDialog
  // finds the network row through it.
  m_controls.Add(IDC_DEVICE_FIRST, m_pFirst);
  m_controls.Add(IDC_DEVICE_SECOND, m_pSecond);
  m_controls.Add(IDC_DEVICE_MASTER, m_pMaster);
  m_controls.Add(IDC_DEVICE_RADIO_FIRST, m_pRadioFirst);
  m_controls.Add(IDC_DEVICE_RADIO_SECOND, m_pRadioSecond);
  m_controls.Add(IDC_DEVICE_LAN_LABEL, ui.lanLabel);
  m_controls.Add(IDC_DEVICE_SERVER_IP, m_pServerIP);
  m_controls.Add(IDC_DEVICE_SERVER_LIST, ui.servers);
  m_controls.Add(IDC_DEVICE_SHORTCUT_GROUP, m_pShortcutPanel);
  m_controls.Add(IDC_DEVICE_SHORTCUT_LABEL, ui.nameLabel);
  m_controls.Add(IDC_DEVICE_SHORTCUT_NAME, m_pShortcutName);
  m_controls.Add(IDC_DEVICE_CREATE_SHORTCUT, m_pCreateShortcut);
  m_controls.Add(IDOK, m_pOk);
  m_controls.Add(IDC_DEVICE_EXIT, m_pExit);
  m_controls.Add(IDCANCEL, m_pShow);
  m_controls.Add(IDC_DEVICE_HIDE_PANEL, m_pHide);

  connect(m_pOk, &QPushButton::clicked, this, &CDeviceDlg::OnOK);
  connect(m_pExit, &QPushButton::clicked, this, &CDeviceDlg::OnExit);
  connect(m_pShow, &QPushButton::clicked, this, &CDeviceDlg::OnShowShortcutPanel);
  connect(m_pHide, &QPushButton::clicked, this, &CDeviceDlg::OnHideShortcutPanel);
  connect(m_pCreateShortcut, &QPushButton::clicked, this, &CDeviceDlg::OnCreateShortcut);
  connect(m_pUseDefault, &QPushButton::clicked, this, &CDeviceDlg::OnUseDefaultReceivers);
  // clicked comes from the user, not from setChecked, so ListReceivers can set the radio button
  // without refilling a list through these slots.
  connect(m_pRadioFirst, &QRadioButton::clicked, this, &CDeviceDlg::OnRadioFirst);
  connect(m_pRadioSecond, &QRadioButton::clicked, this, &CDeviceDlg::OnRadioSecond);
  // activated is likewise sent for a user's choice only. Code that calls setCurrentIndex must call
  // UpdateButtons itself.
  connect(m_pFirst, qOverload<int>(&QComboBox::activated), this,
          [this](int) { UpdateButtons(m_pFirst); });
  connect(m_pSecond, qOverload<int>(&QComboBox::activated), this,
          [this](int) { UpdateButtons(m_pSecond); });
}

CDeviceDlg::~CDeviceDlg() = default;

int CDeviceDlg::DoModal() {
  // A result other than 0 means the set-up has already decided, by a confirmed device code or a
  // failed USB wait, and the dialog is never shown.
  if (const int decided = OnInitDialog()) return decided;
  if (m_nResult) return m_nResult;
  const int answer = CfgRunDialog(this);
  if (m_nResult) return m_nResult;
  // A test hook may end the dialog without its buttons.
  return answer == QDialog::Accepted ? CFG_IDOK : CFG_IDCANCEL;
}

void CDeviceDlg::Finish(int result) {
  // The result is stored before done() ends the modal loop, because DoModal looks at it first.
  // done() does not pass through reject(), which would only beep.
  m_nResult = result;
  done(result == CFG_IDOK ? QDialog::Accepted : QDialog::Rejected);
}

int CDeviceDlg::OnInitDialog() {
  auto* toolTips = new platform::ToolTipControl;
  // The dialog becomes the parent and so deletes the tool tip control.
  toolTips->setParent(this);
  SetToolTipColor(this);
  (void)glbLangMaster.LocalizeDialog("DLG_IDD_DEVICE", &m_controls, toolTips);
  m_pExit->show();
  m_pShortcutPanel->hide();
  m_pHide->hide();
  m_pShow->show();
  for (CComboBoxSuper* combo : {m_pMaster, m_pFirst, m_pSecond}) {
    combo->SetColumnCount(1);
    combo->SetColumnWidth(0, kColumnWidth);
  }
  m_pServerIP->setText(QString::fromStdString(glbSettings->ServerIP));

  CCmdLineParams code;
  bool preselect = false;
  // The command line is asked twice. The first answer supplies the receivers to select; a second
  // one, asked with FALSE, marks the start as a scheduled recording.
  if (m_pApp && m_pApp->GetCmdLineDeviceIndex(code, TRUE)) {
    preselect = true;
    CCmdLineParams job;
    if (m_pApp->GetCmdLineDeviceIndex(job, FALSE)) {
      glbSettings->m_bIsTimerRecord = 1;
      TraceMsg("CDeviceDlg:: m_bIsTimerRecord = TRUE!");
      // Only a code with a single receiver waits here; with two, the start goes straight on to the
      // lists.
      if (code.GetDeviceCount() == 1) {
        CDeviceProgressDlg wait(code.GetDeviceType(0) == DEVICE_FAMILY_USB2);
        if (wait.DoModal() != CFG_IDOK) {
          TraceErr("Error: The USB-Device was not found or could not open!");
          (void)WriteLogLine(1, "Error: The USB-Device was not found or could not open!");
          // The start ends here: nothing is listed and nothing chosen.
          return CFG_IDCANCEL;
        }
      }
    }
  }

  ListReceivers();

  // The lists must be filled by now, since SelectDevices searches them. When it fails, the dialog
  // is shown so that the user can choose.
  if (preselect && SelectDevices(code)) {
    OnOK();
    return CFG_IDOK;
  }
  for (UINT id : {IDC_DEVICE_LAN_LABEL, IDC_DEVICE_SERVER_IP, IDC_DEVICE_SERVER_LIST})
    if (QWidget* w = m_controls.Find(id)) w->hide();
  // Enabled before UpdateButtons, which leaves the buttons as they are when the first list has no
  // record.
  m_pOk->setEnabled(true);
  UpdateButtons(m_pFirst);
  return 0;
}

void CDeviceDlg::ShowReceiversFileNote() {
  // The file matters to the virtual receivers alone; with another backend the problem stays empty
  // and the note hidden.
  const std::string problem = platform::SelectedDeviceBackend() == platform::DeviceBackendKind::Virtual
                                  ? platform::ReceiversIniProblem()
                                  : std::string();
  if (!problem.empty()) {
    TraceErr("CDeviceDlg: the receivers file cannot be used: %s", problem.c_str());
    m_pFileNote->setText(QString::fromStdString(
        FormatLangText(glbLangMaster.LocalizeString("IDS_RECEIVERS_UNREADABLE"), "s",
                       "The receiver file cannot be read: %s", problem.c_str())));
    m_pUseDefault->setText(
        QString::fromStdString(glbLangMaster.LocalizeString("IDS_RECEIVERS_USE_DEFAULT")));
  }
  // Set on every call, so that listing again after a successful replacement hides the note and its
  // button.
  m_pFileNote->setVisible(!problem.empty());
  m_pUseDefault->setVisible(!problem.empty());
}

void CDeviceDlg::OnUseDefaultReceivers() {
  std::string kept;
  // On failure the note and the lists stay as they were, and the user can try again.
  if (!platform::ReplaceReceiversIniWithDefault(&kept)) {
    CfgBeep();
    return;
  }
  TraceMsg("CDeviceDlg: the default receivers replace the damaged file, kept as %s", kept.c_str());
  ListReceivers();
  UpdateButtons(m_pFirst);
}

// The order matters: FillMasterList drops the old records and empties all three lists, and
// FillDeviceCombo then copies its entries from the new master list. Callers follow with
// UpdateButtons, as selecting an entry here does not trigger it.
void CDeviceDlg::ListReceivers() {
  ShowReceiversFileNote();
  FillMasterList();
  m_pRadioFirst->setChecked(true);
  FillDeviceCombo(m_pFirst);
  m_pSecond->clear();
  if (m_pFirst->count() > 0) m_pFirst->setCurrentIndex(0);
}

void CDeviceDlg::ClearDeviceCombo() {
  // The visible combos only borrow the records.
  m_pFirst->clear();
  m_pSecond->clear();
  m_pMaster->clear();
  m_records.clear();
}

void CDeviceDlg::FillMasterList() {
  ClearDeviceCombo();
  std::vector<CDigitalGraph::DeviceEntry> entries;
  (void)CDigitalGraph::EnumDigitalDevices(entries);
  for (CDigitalGraph::DeviceEntry& entry : entries) {
    // The list takes the plain pointer before the owner is moved into m_records. Moving a
    // unique_ptr, or growing the vector, does not move the record itself, so the pointer stays
    // good until ClearDeviceCombo.
    m_pMaster->addItem(QString::fromStdString(entry.text));
    (void)m_pMaster->SetItemPtr(m_pMaster->count() - 1, entry.device.get());
    m_records.push_back(std::move(entry.device));
  }
  (void)CAnalogGraph::EnumAnalogDevices();
}

CParamDevice* CDeviceDlg::Record(const CComboBoxSuper* combo, int entry) {
  // The cast relies on the lists holding nothing but CParamDevice pointers; callers check for
  // null, as a list may have no current entry.
  return static_cast<CParamDevice*>(combo->GetItemPtr(entry));
}

CComboBoxSuper* CDeviceDlg::OtherCombo(const CComboBoxSuper* combo) const {
  return combo == m_pFirst ? m_pSecond : m_pFirst;
}

// Rebuilds one of the two visible lists from the master list, leaving out what the other list has
// chosen and what lies on a different network. The target becomes the enabled list and the other
// one is disabled.
void CDeviceDlg::FillDeviceCombo(CComboBoxSuper* target) {
  target->clear();
  const QString noHardware = QString::fromStdString(glbLangMaster.LocalizeString("IDS_USE_NOHARDWARE"));
  // A second receiver must be on the network of the first.
  int network = 0;
  // When the first list is itself the target it has just been cleared, so there is no chosen
  // record and no network limit.
  if (const CParamDevice* chosen = Record(m_pFirst, m_pFirst->currentIndex())) {
    const int type = chosen->m_Digital.nNetworkType;
    // Only types 1 to 3 restrict the choice. With a first receiver of type 2, entries of type 1
    // and 3 are skipped below, while those of type 0 stay.
    if (type >= 1 && type <= 3) network = type;
  }
  const CComboBoxSuper* other = OtherCombo(target);
  const QString taken = other->currentIndex() >= 0 ? other->currentText() : QString();
  for (int i = 0; i < m_pMaster->count(); ++i) {
    const QString text = m_pMaster->itemText(i);
    // Receivers are compared by their text. The entry without hardware is exempt and may be chosen
    // in both lists.
    if (!taken.isNull() && text == taken && text != noHardware) continue;
    CParamDevice* record = Record(m_pMaster, i);
    const int type = record ? record->m_Digital.nNetworkType : 0;
    if (network && type >= 1 && type <= 3 && type != network) continue;
    target->addItem(text);
    (void)target->SetItemPtr(target->count() - 1, record);
    (void)target->SetItemColor(target->count() - 1, record && InUse(*record) ? kInUseColor : 0);
  }
  target->setEnabled(true);
  OtherCombo(target)->setEnabled(false);
}

void CDeviceDlg::OnRadioFirst() {
  FillDeviceCombo(m_pFirst);
  // The second choice depended on the previous first one and its network, so it is dropped.
  m_pSecond->clear();
}

void CDeviceDlg::OnRadioSecond() { FillDeviceCombo(m_pSecond); }

void CDeviceDlg::UpdateButtons(CComboBoxSuper* combo) {
  const CParamDevice* record = Record(combo, combo->currentIndex());
  // With nothing chosen, both buttons keep their state.
  if (!record) return;
  const bool free = !InUse(*record);
  m_pOk->setEnabled(free);
  m_pCreateShortcut->setEnabled(free);
}

BOOL CDeviceDlg::SelectDevice(int category, int index, CComboBoxSuper* combo) {
  for (int i = 0; i < combo->count(); ++i) {
    const CParamDevice* record = Record(combo, i);
    if (!record) continue;
    // The counterpart of CodeOf: 0 and 0 stand for the entry without hardware, recognised by its
    // flags; other pairs must match type and index. The first match wins.
    const bool match = category == 0 && index == 0
                           ? record->m_dwFlags == CParamDevice::FLAG_PLAY
                           : record->GetDeviceType() == category && record->GetDeviceIndex() == index;
    if (match) {
      combo->setCurrentIndex(i);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CDeviceDlg::SelectDevices(CCmdLineParams& params) {
  const int count = params.GetDeviceCount();
  if (count != 1 && count != 2) {
    TraceErr("CDeviceDlg::SelectDevices() Inavlid Device Count.");
    return FALSE;
  }
  BOOL result = FALSE;
  for (int i = 0; i < count; ++i) {
    CComboBoxSuper* combo = i == 0 ? m_pFirst : m_pSecond;
    // Each list is filled just before its selection. The second is therefore filtered by the first
    // receiver, which the previous round has already chosen.
    FillDeviceCombo(combo);
    int category = params.GetDeviceType(i);
    int index = params.GetDeviceIndex(i);
    // A pair of -1 also asks for the entry without hardware; a single negative number is refused
    // without a search.
    if (category == -1 && index == -1) {
      category = 0;
      index = 0;
    } else if (category < 0 || index < 0) {
      result = FALSE;
      continue;
    }
    result = SelectDevice(category, index, combo);
    if (!result) TraceErr("CDeviceDlg::SelectDevices() Error: Device not found!");
  }
  return result;
}

void CDeviceDlg::AddSelectedDevice(CComboBoxSuper* combo) {
  const int position = combo->currentIndex();
  const CParamDevice* selected = Record(combo, position);
  if (!selected) return;
  // The settings get a copy, because OnOK destroys the listed records right afterwards.
  auto record = std::make_unique<CParamDevice>();
  record->Copy(*selected);
  // The index is the position in this filtered list, not in the master list. A record with both
  // flags gets it in both halves.
  if (record->m_dwFlags & CParamDevice::FLAG_DIGITAL) record->m_Digital.nListIndex = position;
  if (record->m_dwFlags & CParamDevice::FLAG_ANALOG) record->m_Analog.nListIndex = position;
  // The reference is taken before the move, which leaves record null. Its use afterwards requires
  // that the settings keep the object alive.
  const CParamDevice& added = *record;
  glbSettings->AddDevice(std::move(record));
  SetCodecDefaults(added);
}

void CDeviceDlg::OnOK() {
  // Both choices must be copied before ClearDeviceCombo empties the lists. The first receiver goes
  // in first, so its type decides the codec defaults; an empty second list adds nothing.
  AddSelectedDevice(m_pFirst);
  AddSelectedDevice(m_pSecond);
  ClearDeviceCombo();
  // No server search runs, so the address field always counts.
  const std::string address = DottedAddress(m_pServerIP->text().trimmed().toStdString());
  glbSettings->ServerIP = address.empty() ? "0.0.0.0" : address;
  (void)glbSettings->SetTypeLAN(glbSettings->TypeLAN);
  Finish(CFG_IDOK);
}

void CDeviceDlg::OnExit() {
  ClearDeviceCombo();
  Finish(CFG_IDCANCEL);
}

// QDialog turns Escape into reject(); not calling the base class keeps the dialog open.
void CDeviceDlg::reject() { CfgBeep(); }

void CDeviceDlg::closeEvent(QCloseEvent* event) {
  event->ignore();
  CfgBeep();
}

// Fills only choices that are 0 and keeps the others. Every default is above 0, so after one full
// pass further calls return early, including the one for a second receiver.
void CDeviceDlg::SetCodecDefaults(const CParamDevice& device) {
  CBDASettings& s = *glbSettings;
  // The checks ask the registry; only a choice still unset needs them, and after the first
  // start none is.
  if (s.TypeDecoder != 0 && s.TypeSplitter != 0 && s.TypeEncoder != 0 && s.TypeDemuxer != 0 &&
      s.TypeH264Decoder != 0)
    return;
  const bool hybrid = device.GetDeviceType() == DEVICE_FAMILY_DORNEX;
  const BOOL oem = CheckDecoderCyberLinkOem();
  const BOOL pdvd7 = CheckDecoderCyberLinkPDVD7();
  const BOOL h264Oem = CheckH264DecoderOem();
  const BOOL h264General = CheckH264DecoderGeneral();
  // The order of the tests is the preference: with both CyberLink checks true the decoder is 2,
  // with only the second true 1, with neither 3. A hybrid receiver gets 3 whatever is installed.
  if (s.TypeDecoder == 0) s.TypeDecoder = hybrid ? 3 : oem ? 2 : pdvd7 ? 1 : 3;
  if (s.TypeSplitter == 0)
    s.TypeSplitter = hybrid ? 2 : (oem || pdvd7 || h264Oem || h264General) ? 1 : 2;
  if (s.TypeEncoder == 0) s.TypeEncoder = 2;
  if (s.TypeDemuxer == 0) s.TypeDemuxer = hybrid ? 1 : h264Oem ? 2 : 1;
  if (s.TypeH264Decoder == 0) s.TypeH264Decoder = h264Oem ? 2 : h264General ? 1 : 3;
}

BOOL CDeviceDlg::IsShortcutPanelShown() const { return m_pShortcutPanel->isVisible(); }

void CDeviceDlg::OnShowShortcutPanel() {
  m_pShow->hide();
  m_pHide->show();
  // The size is read before the panel appears, as activating the layout may already widen the
  // dialog. A width of 500 thus becomes 670, not more.
  const QSize size = this->size();
  m_pShortcutPanel->show();
  layout()->activate();  // the new minimum width, before the window grows
  resize(size.width() + kPanelWidth, size.height());
}

void CDeviceDlg::OnHideShortcutPanel() {
  m_pHide->hide();
  m_pShow->show();
  const QSize size = this->size();
  m_pShortcutPanel->hide();
  // With the panel hidden, the layout must first give up its larger minimum width, or the dialog
  // could not shrink by the full amount.
  layout()->activate();
  resize(size.width() - kPanelWidth, size.height());
}

// Two receivers with category 2 and indexes 0 and 1 give "02", "0200" and "0201", so "0202000201".
// The entry without hardware alone gives "010000". Without a choice the caller's string is left
// untouched.
BOOL CDeviceDlg::BuildDeviceCode(std::string& code) const {
  std::vector<const CParamDevice*> chosen;
  for (const CComboBoxSuper* combo : {m_pFirst, m_pSecond})
    if (const CParamDevice* record = Record(combo, combo->currentIndex())) chosen.push_back(record);
  if (chosen.empty()) return FALSE;
  char part[8];
  std::snprintf(part, sizeof(part), "%02x", unsigned(chosen.size()));
  code = part;
  for (const CParamDevice* record : chosen) {
    int category = 0, index = 0;
    CodeOf(*record, category, index);
    // The masks hold each number to two digits, so a part is at most four characters and fits the
    // buffer.
    std::snprintf(part, sizeof(part), "%02x%02x", unsigned(category) & 0xFF,
                  unsigned(index) & 0xFF);
    code += part;
  }
  return TRUE;
}

BOOL CDeviceDlg::GetDesktopDirectory(std::string& folder) {
  switch (ReadUserShellFolder("Desktop", folder)) {
    // Of the two failures only the missing value is traced here.
    case ShellFolderResult::NoValue:
      TraceErr("CDeviceDlg::GetDesktopDirectory() Registry value not found!");
      return FALSE;
    case ShellFolderResult::NoHome:
      return FALSE;
    case ShellFolderResult::Ok:
      break;
  }
  return TRUE;
}

void CDeviceDlg::OnCreateShortcut() {
  QString name = m_pShortcutName->text().trimmed();
  if (name.isEmpty()) name = kUnnamedShortcut;
  // The limit counts QString characters; as UTF-8 the name can take more than 32 bytes.
  if (name.size() > kMaxShortcutName) name = name.left(kMaxShortcutName);
  const std::string display = name.toStdString();

  std::string desktop, code;
  const std::string program = platform::OwnProgramPath();
  // Evaluation stops at the first failure, and each failure leads to the same warning at the end:
  // no desktop folder, no program path or no receiver chosen.
  BOOL ok = GetDesktopDirectory(desktop) && !program.empty() && BuildDeviceCode(code);
  if (ok) {
    // The file name is made safe; the desktop shows the name as typed.
    std::string fileName = display;
    MakeFileNameValid(fileName);
    platform::DesktopEntry entry{display, kShortcutComment, program, {code}, {}};
    // The folder already ends in "/", so the name is simply appended. The result is an error
    // number for strerror, with 0 for success.
    const int error = platform::WriteDesktopEntry(desktop + fileName + ".desktop", entry);
    if (error) TraceErr("Save failed! (%s)", std::strerror(error));
    ok = error == 0;
  }
  CfgMessageBox({this,
                 glbLangMaster.LocalizeString(ok ? "IDS_CREATE_SHORTCUT_OK"
                                                 : "IDS_CREATE_SHORTCUT_FAIL"),
                 glbLangMaster.LocalizeString("IDS_APPNAME"), CfgButtons::Ok,
                 ok ? CfgIcon::Information : CfgIcon::Warning});
}
