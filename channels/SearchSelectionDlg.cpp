/*
 * Leads the channel search from the main window's command to a modal scan dialog. RunChannelSearch
 * refuses while a graph is recording, picks the scan type from the devices present and asks
 * CSearchSelectionDlg only when both kinds exist. RunChannelSearchOf then supplies the item the
 * scan starts from and runs the dialog until it closes. InstallScanDialogs enters the same two
 * scan functions in the item dialog table, where they are reached through pointers.
 */
#include "channels/SearchSelectionDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "channels/AnalogItem.h"
#include "channels/AnalogScan.h"
#include "channels/ChannelDialogs.h"
#include "channels/ChannelScanDlg.h"
#include "channels/DigitalItem.h"
#include "channels/ItemDialogs.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"
#include "settings/pages/PageControls.h"

namespace {

constexpr const char* kSection = "DLG_IDD_SEARCH_SELECTION";

void RunDigitalSearch(QWidget* parent, CProgramServices& services, CTreeItem& item) {
  CDigitalSearch dialog(services, &item, parent);
  dialog.DoModal();
}

void RunAnalogSearch(QWidget* parent, CProgramServices& services, CTreeItem& item) {
  // The pointer cast gives null for an item of another kind instead of throwing.
  CAnalogSearch dialog(services, dynamic_cast<CAnalogItem*>(&item), parent);
  dialog.DoModal();
}

}  // namespace

CSearchSelectionDlg::CSearchSelectionDlg(QWidget* parent) : QDialog(parent), m_controls(this) {
  setWindowTitle("Channel Search");
  auto* text = new QLabel("Please select the channelsearch type:", this);
  m_pAnalog = new QRadioButton("Analog Search", this);
  m_pDigital = new QRadioButton("Digital Search", this);
  // setChecked does not emit clicked, so the button checked here must match the initial value of
  // m_nChoice; otherwise OK without a click would return the choice that is not shown.
  m_pDigital->setChecked(true);
  auto* ok = new QPushButton("OK", this);
  auto* cancel = new QPushButton("Cancel", this);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(m_pAnalog);
  layout->addWidget(m_pDigital);
  layout->addLayout(buttons);
  connect(m_pAnalog, &QRadioButton::clicked, this, [this] { m_nChoice = CHOICE_ANALOG; });
  connect(m_pDigital, &QRadioButton::clicked, this, [this] { m_nChoice = CHOICE_DIGITAL; });
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  m_controls.Add(IDOK, ok);
  m_controls.Add(IDCANCEL, cancel);
  m_controls.Add(IDC_SEARCHSEL_TEXT, text);
  m_controls.Add(IDC_SEARCHSEL_ANALOG, m_pAnalog);
  m_controls.Add(IDC_SEARCHSEL_DIGITAL, m_pDigital);
  SetToolTipColor(this);
  // Needs the controls registered above, since it finds the texts to translate through that table.
  glbLangMaster.LocalizeDialog(kSection, &m_controls, &m_toolTips);
}

int CSearchSelectionDlg::DoModal() { return CfgRunDialog(this); }

void CSearchSelectionDlg::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the dialog open. OK and Cancel are not affected, because accept() and
  // reject() end the dialog without a close event.
  event->ignore();
  CfgBeep();
}

void InstallScanDialogs() {
  GetItemDialogs().digitalSearch = &RunDigitalSearch;
  GetItemDialogs().analogSearch = &RunAnalogSearch;
}

BOOL RunChannelSearch(CProgramServices& services, QWidget* parent) {
  if (!glbSettings) return FALSE;
  ITelvanaApp* app = services.GetApp();
  if (app && app->IsAnyGraphRecording()) {
    CfgMessageBox({parent, glbLangMaster.LocalizeString("IDS_MB_RECORDACTIVE"),
                   glbLangMaster.LocalizeString("IDS_MB_TITLE_ATTENTION"), CfgButtons::Ok,
                   CfgIcon::Warning});
    return FALSE;
  }
  // Stands when only a digital device is present, as neither branch below applies. With both kinds
  // the user decides, and Cancel returns FALSE before any scan dialog is made.
  int choice = CSearchSelectionDlg::CHOICE_DIGITAL;
  if (!glbSettings->HasDigitalDevice()) {
    choice = CSearchSelectionDlg::CHOICE_ANALOG;
  } else if (glbSettings->HasAnalogDevice()) {
    CSearchSelectionDlg selection(parent);
    if (selection.DoModal() != QDialog::Accepted) return FALSE;
    choice = selection.GetChoice();
  }
  return RunChannelSearchOf(services, parent, choice);
}

BOOL RunChannelSearchOf(CProgramServices& services, QWidget* parent, int choice) {
  if (choice == CSearchSelectionDlg::CHOICE_DIGITAL || choice == 4) {
    // A blank item is enough here. It lives on the stack, which works because the dialog is modal
    // and ends before this block does.
    CDigitalItem item;
    RunDigitalSearch(parent, services, item);
  } else if (choice == CSearchSelectionDlg::CHOICE_ANALOG) {
    // The selected analog channel is where a single tune starts.
    IBDATreeView* tree = glbSettings ? services.GetTreeView() : nullptr;
    // Null both when nothing is selected and when the selected node is not an analog channel; the
    // scan then gets the blank item below.
    auto* selected = dynamic_cast<CAnalogItem*>(tree ? tree->GetCurrSelTreeItem() : nullptr);
    CAnalogItem item;
    RunAnalogSearch(parent, services, selected ? *selected : item);
  } else {
    TraceErr("CMainFrame::CmdSearchDlg() unknow search type!");
    return FALSE;
  }
  // TRUE tells that a scan dialog was run, not that it found channels.
  return TRUE;
}
