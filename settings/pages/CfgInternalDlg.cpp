/*
 * Offers a column of switches that write to the settings at the click, and buttons that load, save
 * and export the channel list. The switches are driven by one table, which the constructor,
 * OnInitDialog and OnSwitch all walk. Load and save remember the chosen file through SetListFile,
 * but only after the tree has read or written it; export leaves the remembered file alone.
 */
#include "settings/pages/CfgInternalDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "foundation/ui/CfgPrompt.h"

namespace {

struct Switch {
  UINT id;
  const char* text;
  // A pointer to the settings member, so one loop can read or write any switch without a case for
  // each.
  RelaxedValue<int> CBDASettings::*setting;
};

// A new row here is enough to get a check box that is made, loaded and stored. Its id must be
// unique, since OnSwitch finds the setting by it.
const Switch kSwitches[] = {
    {CCfgInternalDlg::IDC_MOUSE, "Maus Steuerung", &CBDASettings::MouseControl},
    {CCfgInternalDlg::IDC_ENCODER, "Encoder Settings", &CBDASettings::EncoderControl},
    {CCfgInternalDlg::IDC_EXPANDED_MENU, "Expanded Kontext Menu", &CBDASettings::ExpandedMenu},
    {CCfgInternalDlg::IDC_RENAME_DIRECT, "Rename file direct", &CBDASettings::RenameFileDirect},
    {CCfgInternalDlg::IDC_NODES_MEDIA, "Show Nodes (Media)", &CBDASettings::ShowNodesMedia},
    {CCfgInternalDlg::IDC_SCAN_STATE, "Show Scan State", &CBDASettings::ShowScanState},
};

constexpr const char* kListFilter = "BDA list (*.bda)";

IBDATreeView* Tree(CProgramServices& services) { return services.GetTreeView(); }

}  // namespace

CCfgInternalDlg::CCfgInternalDlg(CProgramServices& services, QWidget* parent)
    : CCfgPage(IDD_CFG_INTERNAL, parent), m_services(services) {
  auto* frame = new QGroupBox(this);
  auto* grid = new QGridLayout(frame);
  int row = 0;
  for (const Switch& s : kSwitches) {
    auto* box = new QCheckBox(s.text, frame);
    grid->addWidget(box, row++, 0);
    m_controls.Add(s.id, box);
    const UINT id = s.id;
    connect(box, &QCheckBox::clicked, this, [this, id] { OnSwitch(id); });
  }
  struct Button {
    UINT id;
    const char* text;
    void (CCfgInternalDlg::*handler)();
  };
  const Button buttons[] = {{IDC_LOAD_LIST, "Load List", &CCfgInternalDlg::OnBnClickedLoadList},
                            {IDC_SAVE_LIST, "Save List", &CCfgInternalDlg::OnBnClickedSaveList},
                            {IDC_EXPORT_LIST, "Export List",
                             &CCfgInternalDlg::OnBnClickedExportList}};
  // Starts again at the top, because the buttons fill column 1 beside the switches in column 0.
  row = 0;
  for (const Button& b : buttons) {
    auto* button = new QPushButton(b.text, frame);
    grid->addWidget(button, row++, 1);
    m_controls.Add(b.id, button);
    connect(button, &QPushButton::clicked, this, b.handler);
  }
  // The switches take rows 0 to 5, so the stretch goes to the empty row 6 and pushes the controls
  // to the top.
  grid->setRowStretch(int(std::size(kSwitches)), 1);
  (new QVBoxLayout(this))->addWidget(frame);
}

BOOL CCfgInternalDlg::OnInitDialog() {
  for (const Switch& s : kSwitches) {
    auto* box = qobject_cast<QCheckBox*>(Control(s.id));
    if (!box) {
      TraceErr("Error: CtrlID not found!");
      continue;
    }
    // Without settings the boxes are shown unchecked.
    SetChecked(box, glbSettings && (glbSettings->*s.setting) != 0);
  }
  return TRUE;
}

// Qt has already changed the box when clicked arrives, so isChecked gives the new state. An id
// that is not in the table changes nothing.
void CCfgInternalDlg::OnSwitch(UINT id) {
  auto* box = qobject_cast<QCheckBox*>(Control(id));
  if (!box || !glbSettings) return;
  for (const Switch& s : kSwitches)
    if (s.id == id) glbSettings->*s.setting = box->isChecked() ? 1 : 0;
}

// Stores the path in absolute form, so it does not depend on the working directory later:
// "lists/a.bda" chosen while in /home becomes "/home/lists/a.bda". If that fails, the path is
// stored as given. SetListFile and ListPath get the same text.
void CCfgInternalDlg::SetListFile(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  const std::string text = error ? path : full.string();
  glbSettings->SetListFile(text.c_str());
  glbSettings->ListPath = text;
}

void CCfgInternalDlg::OnBnClickedLoadList() {
  const std::string path = CfgChooseFile({this, false, kListFilter, "bda"});
  // A cancelled file choice gives an empty path, which is treated like a missing tree: the handler
  // ends without a change.
  IBDATreeView* tree = path.empty() ? nullptr : Tree(m_services);
  if (!tree) return;
  // The shown trees are replaced only by a list that was read whole: a bad file must not
  // leave an empty list behind (which "always save" would then write at exit).
  std::unique_ptr<IChannelList> list = tree->ReadListFile(path);
  if (!list) {
    TraceErr("CCfgInternalDlg::OnBnClickedLoadList() cannot read %s", path.c_str());
    CfgMessageBox({this,
                   FormatLangText(glbLangMaster.LocalizeString("IDS_LOAD_LIST_FAILED"), "s",
                                  "The channel list file %s could not be read.", path.c_str()),
                   "Load channel list", CfgButtons::Ok, CfgIcon::Warning});
    return;
  }
  // Ownership of the list passes to the tree. The path is stored after that, so the settings do
  // not name a file that was not loaded.
  tree->ReplaceTrees(std::move(list));
  SetListFile(path);
}

void CCfgInternalDlg::OnBnClickedSaveList() {
  const std::string path = CfgChooseFile({this, true, kListFilter, "bda"});
  IBDATreeView* tree = path.empty() ? nullptr : Tree(m_services);
  if (!tree) return;
  // If writing fails, the settings go on naming the earlier file.
  if (tree->SaveListFile(path))
    SetListFile(path);
  else
    TraceErr("CCfgInternalDlg::OnBnClickedSaveList() cannot write %s", path.c_str());
}

void CCfgInternalDlg::OnBnClickedExportList() {
  const std::string path = CfgChooseFile({this, true, "ASCI channel list (*.acl)", "acl"});
  IBDATreeView* tree = path.empty() ? nullptr : Tree(m_services);
  if (!tree) return;
  // Only 1 means success; any other result is reported as a failure. SetListFile is not called,
  // because the exported .acl file is not the list that the program works with.
  if (tree->ExportChannellsit(path) == 1)
    CfgMessageBox({this, "Export of the channel list success.", "Export channel list",
                   CfgButtons::Ok, CfgIcon::Information});
  else
    CfgMessageBox({this, "Export of the channel list failed.", "Export channel list",
                   CfgButtons::Ok, CfgIcon::Warning});
}
