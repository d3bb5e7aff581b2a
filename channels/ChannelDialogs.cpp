/*
 * Installs the makers of the tree's item dialogs and of the LNB test dialog, keeps the one
 * modeless parameter dialog fed with the selected service, and gives the channel dialogs shared
 * helpers for graphs, retuning and tuning lists. The functions keep no state of their own:
 * dialogs, tree, main window and graphs are reached through the services. glbSettings is tested
 * before the services are used, because both may already be gone at shutdown.
 */
#include "channels/ChannelDialogs.h"

#include <QComboBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <memory>
#include <string>

#include "channels/AnalogDlg.h"
#include "channels/ChannelTree.h"
#include "channels/ItemDialogs.h"
#include "channels/LnbTestDlg.h"
#include "channels/ParameterDlg.h"
#include "channels/TreeItem.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "seams/GraphKinds.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"
#include "ui/GradientProgressCtrl.h"
#include "settings/pages/CfgDiseqcDlg.h"
#include "foundation/ui/CfgPrompt.h"

namespace {

std::unique_ptr<ILnbTestDlg> MakeLnbTestDlg(CProgramServices& services, QWidget* parent) {
  return std::make_unique<CLnbTestDlg>(services, parent);
}

// Red sits in the low byte (0x00BBGGRR), so 0x0000FF is red, not blue.
constexpr DWORD kRed = 0x0000FF, kYellow = 0x00FFFF, kGreen = 0x00FF00, kDarkRed = 0x000080;

struct ListTexts {
  const char* name;  // the string keys are "IDS_<name>_<entry>"
  int count;
};

// The entries are numbered from 0, so a count of 28 needs the strings IDS_MODULATION_0 to
// IDS_MODULATION_27.
ListTexts TextsOf(TuningList list) {
  switch (list) {
    case TuningList::Modulation:
      return {"MODULATION", 28};
    case TuningList::Inversion:
      return {"INVERSION", 5};
    case TuningList::Polarisation:
      return {"POLARISATION", 6};
    case TuningList::Bandwidth:
      return {"BANDWIDTH", 6};
  }
  return {"", 0};
}

}  // namespace

void InstallChannelDialogs() {
  GetItemDialogs().parameterDlg = [](QWidget* parent, CProgramServices& services, CTreeItem& item) {
    CParameterDlg dialog(services, &item, parent);
    dialog.DoModal();
  };
  GetItemDialogs().analogDlg = [](QWidget* parent, CProgramServices& services, CTreeItem& item) {
    // An item of another class reaches the dialog as null.
    CAnalogDlg dialog(services, dynamic_cast<CAnalogItem*>(&item), parent);
    dialog.DoModal();
  };
  CCfgDiseqcDlg::SetLnbTestDlgFactory(&MakeLnbTestDlg);
  InstallScanDialogs();
}

void ShowParameterDlg(CProgramServices& services, QWidget* parent) {
  if (!glbSettings) return;
  auto* dialog = dynamic_cast<CParameterDlg*>(services.m_pParamDlg.load());
  if (!dialog) {
    dialog = new CParameterDlg(services, nullptr, parent);  // deletes itself when it closes
    dialog->Create();
    services.m_pParamDlg = dialog;
  }
  dialog->show();
  dialog->raise();
  IBDATreeView* tree = services.GetTreeView();
  // A new dialog starts without an item and an open one may show an older one, so both get the
  // selection here. A folder or an empty selection changes nothing.
  ShowItemInParameterDlg(services,
                         dynamic_cast<CTreeItem*>(tree ? tree->GetCurrSelTreeItem() : nullptr));
}

// The result also tells the tree's key handler who owns the arrow keys: it calls this before the
// move as a test and again afterwards to show the new service.
BOOL ShowItemInParameterDlg(CProgramServices& services, CTreeItem* item) {
  IParameterDlg* dialog = glbSettings ? services.m_pParamDlg.load() : nullptr;
  if (!dialog || !item || item->IsFolder()) return FALSE;
  if (item->GetItemType() != ITEM_DIGITAL && item->GetItemType() != ITEM_NETWORK) return FALSE;
  dialog->UpdateDVBParam(0, item, nullptr);
  return TRUE;
}

// TRUE means the user has already been told and the caller should just leave.
BOOL RefuseWhileRecording(QWidget* parent) {
  if (!glbSettings || (!glbSettings->IsRecording(FALSE) && !glbSettings->IsTimeShift(FALSE)))
    return FALSE;
  CfgMessageBox({parent, glbLangMaster.LocalizeString("IDS_MB_RECORDACTIVE"),
                 glbLangMaster.LocalizeString("IDS_MB_TITLE_ATTENTION"), CfgButtons::Ok,
                 CfgIcon::Warning});
  return TRUE;
}

// Takes no slot lock; work that must not overlap a change of graph goes through UseSlotGraph.
CFilterGraph* CurrentSlotGraph(CProgramServices& services) {
  ITelvanaApp* app = glbSettings ? services.GetApp() : nullptr;
  return app ? EngineGraph(app->GetPipGraph(glbSettings->LastPIP)) : nullptr;
}

CFilterGraph* CurrentTransportGraph(CProgramServices& services) {
  CFilterGraph* graph = CurrentSlotGraph(services);
  if (!graph || !graph->IsBuilt()) return nullptr;
  const int type = graph->GetTypeGraph();
  return type == GRAPH_DIGITAL || type == GRAPH_NETWORK ? graph : nullptr;
}

// The reference is resolved and the action run under one lock, so the graph cannot be exchanged in
// between. FALSE means either no matching graph or a failed action.
BOOL UseSlotGraph(CProgramServices& services, int pip, int64_t ref,
                  const std::function<BOOL(CFilterGraph&)>& action) {
  ITelvanaApp* app = glbSettings ? services.GetApp() : nullptr;
  GraphSlotLock lock(app);
  CFilterGraph* graph = app ? ResolveGraphRef(EngineGraph(app->GetPipGraph(pip)), ref) : nullptr;
  return graph && action(*graph) ? TRUE : FALSE;
}

void RequestDigitalGraph(CProgramServices& services) {
  ITelvanaApp* app = glbSettings ? services.GetApp() : nullptr;
  if (!app) return;
  ChannelInfo none;
  // Zeroing by bytes requires ChannelInfo to stay a plain struct without constructors or virtual
  // methods.
  std::memset(&none, 0, sizeof none);
  app->UpdateGraph(GRAPH_DIGITAL, none);
}

void RetunePlayingItem(CProgramServices& services) {
  IMainFrame* frame = glbSettings ? services.GetMainWnd() : nullptr;
  if (!frame) return;
  // The user may have moved the selection meanwhile: the one that was playing is selected
  // again and handed to the tuning.
  auto* tree = dynamic_cast<CChannelTree*>(services.GetTreeView());
  const std::string playing = glbSettings->LastProg;
  if (tree && !playing.empty()) (void)tree->SelectItemByKey(playing);
  frame->ExecCmdSetTreeItem(TRUE, tree ? tree->GetCurrSelTreeItem() : nullptr);
}

// Qt's parent chain owns all three widgets; the caller connects the buttons' signals.
SpinButtons MakeSpinButtons(QWidget* parent) {
  auto* widget = new QWidget(parent);
  auto* up = new QToolButton(widget);
  auto* down = new QToolButton(widget);
  up->setArrowType(Qt::UpArrow);
  down->setArrowType(Qt::DownArrow);
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(up);
  layout->addWidget(down);
  return {widget, up, down};
}

void SetUpSignalBar(CGradientProgressCtrl* bar) {
  bar->SetRange(0, 100);
  bar->SetStartColor(kRed);
  bar->SetMiddleColor(kYellow);
  bar->SetEndColor(kGreen);
  bar->SetTextColor(kDarkRed);
  bar->ShowPercent(TRUE);
}

// Filling an empty combo box makes its first entry current, so SelectTuningValue has to come
// afterwards.
void FillTuningList(QComboBox* combo, TuningList list) {
  const ListTexts texts = TextsOf(list);
  combo->clear();
  for (int i = 0; i < texts.count; ++i)
    combo->addItem(QString::fromStdString(glbLangMaster.LocalizeString(
        std::string("IDS") + "_" + texts.name + "_" + std::to_string(i))));
}

// Entry 0 stands for -1, so value 3 selects entry 4. With 28 entries the highest value is 26; 27
// would need entry 28 and clears the selection.
void SelectTuningValue(QComboBox* combo, LONG value) {
  const LONG entry = value + 1;
  combo->setCurrentIndex(entry >= 0 && entry < combo->count() ? int(entry) : -1);
}

// No selection and entry 0 both read as -1, so a value the list could not show does not come back.
LONG SelectedTuningValue(const QComboBox* combo) {
  const int entry = combo->currentIndex();
  return entry < 0 ? -1 : entry - 1;
}
