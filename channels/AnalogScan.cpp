/*
 * Searches for analog channels with a signal and adds them to the channel tree. OnInitDialog gets
 * the analog graph and wraps it in a Target; OnBnClickedEnterChannel starts a TuneThread on one
 * channel or on the full range, or asks a running one to stop. The thread tunes through the Target
 * and posts its start, progress and end to the dialog, so the controls and m_found change on the
 * GUI thread. m_nStopRequest carries the user's wish the other way. The channels found stay in
 * m_found until accept merges them into the tree.
 */
#include "channels/AnalogScan.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "channels/ChannelDialogs.h"
#include "channels/ChannelScanTree.h"
#include "channels/ChannelTree.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "foundation/WorkerThread.h"
#include "foundation/ui/CfgPrompt.h"
#include "platform/threads/HandOver.h"
#include "platform/threads/Wait.h"
#include "resources/lang/TelvanaResource.h"
#include "graph/FilterGraph.h"
#include "seams/GraphKinds.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"
#include "settings/pages/PageControls.h"

namespace {

constexpr const char* kSection = "DLG_IDD_SEARCH_ANALOG";
constexpr DWORD kThreadStopMs = 3000;
constexpr DWORD kChannelPauseMs = 50;

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The analog graph found when the dialog was set up. Shared by the dialog and its thread; each
// use takes the slot lock and finds the graph only while the slot still holds it.
class CAnalogSearch::Target {
 public:
  Target(CProgramServices& services, int pip, int64_t ref)
      : m_services(services), m_pip(pip), m_ref(ref) {}
  // FALSE when the graph is gone or the tuner failed.
  BOOL Tune(int channel, BOOL* signal) const {
    // PutChannel reports success as 0, and StoreAutoTune below does the same.
    return Use([&](IAnalogGraphControl& graph) { return graph.PutChannel(channel, signal) == 0; });
  }
  BOOL StoreAutoTune() const {
    return Use([](IAnalogGraphControl& graph) { return graph.StoreAutoTune() == 0; });
  }

 private:
  template <class Action>
  BOOL Use(Action&& action) const {
    // The action gets the graph by reference for the length of the call and must not keep it, as
    // the slot may drop the graph afterwards.
    return UseSlotGraph(m_services, m_pip, m_ref, [&](CFilterGraph& graph) {
      auto* control = dynamic_cast<IAnalogGraphControl*>(&graph);
      return control && action(*control) ? TRUE : FALSE;
    });
  }

  CProgramServices& m_services;
  int m_pip;
  int64_t m_ref;
};

// One run over the channels; posts every change of the controls to the dialog.
class CAnalogSearch::TuneThread : public CWorkerThread {
 public:
  // Both ends belong to the run. The shared Target stays alive for as long as the thread holds it.
  TuneThread(CAnalogSearch& dialog, std::shared_ptr<Target> target, int first, int last)
      : m_dialog(dialog), m_target(std::move(target)), m_first(first), m_last(last) {}
  // The wait has to be here and not in the base class: Run uses members of this class, which are
  // gone by the time the base destructor runs.
  ~TuneThread() override { StopAndWait(kThreadStopMs); }

  int Run() override {
    // The posted functions capture copies of this pointer and of the values, not the thread
    // object, which may be deleted before the dialog gets round to them.
    CAnalogSearch* dialog = &m_dialog;
    const int last = m_last;
    QMetaObject::invokeMethod(
        dialog, platform::HandedOver([dialog, last] { dialog->RunStarted(last); }),
        Qt::QueuedConnection);
    std::vector<int> found;
    for (int channel = m_first; channel <= m_last; ++channel) {
      // Two ways to stop: the thread itself is being ended, or the user pressed the button or
      // Cancel. A channel already being tuned is finished first.
      if (!IsRunning() || m_dialog.m_nStopRequest != STOP_NONE) break;
      QMetaObject::invokeMethod(dialog, platform::HandedOver([dialog, channel] {
        dialog->setCursor(Qt::WaitCursor);
        dialog->SetChannel(channel);
      }), Qt::QueuedConnection);
      BOOL signal = FALSE;
      // A failed tuning counts like a channel without a signal, and the run goes on.
      if (m_target->Tune(channel, &signal) && signal) found.push_back(channel);
      QMetaObject::invokeMethod(dialog, platform::HandedOver([dialog, channel] {
        dialog->unsetCursor();
        // The bar runs from 0 to last + 1: with channels 1 to 99 it shows 2 after the first
        // channel and 100 of 100 after the last.
        dialog->m_pProgress->setValue(channel + 1);
      }), Qt::QueuedConnection);
      if (!IsRunning()) break;
      platform::Sleep(kChannelPauseMs);  // a stop request ends it early
    }
    // Posted however the loop ended, so a stopped run still delivers what it had found. Queued
    // calls keep their order, so this one arrives after the last progress step.
    QMetaObject::invokeMethod(
        dialog, platform::HandedOver([dialog, found] { dialog->RunEnded(found); }),
        Qt::QueuedConnection);
    return 0;
  }

 private:
  CAnalogSearch& m_dialog;
  std::shared_ptr<Target> m_target;
  int m_first;
  int m_last;
};

CAnalogSearch::CAnalogSearch(CProgramServices& services, CAnalogItem* item, QWidget* parent)
    : QDialog(parent), m_services(services), m_pItem(item), m_controls(this) {
  // The work item serves to set up the tuner input; the channels of a run are tuned through the
  // Target.
  m_WorkItem.SetServices(&services);
  if (item) {
    m_WorkItem.Copy(*item);
    m_WorkItem.SetChannel(item->GetChannel());
    m_WorkItem.SetTunerInputValue(item->GetTunerInput());
  }
  BuildControls();
}

CAnalogSearch::~CAnalogSearch() {
  // Also when the window goes for another reason than OK or Cancel (the program closes).
  m_nStopRequest = STOP_RUN;
  // The thread holds a reference to this dialog and reads its stop request, so it has to end
  // before the members go.
  m_pThread.reset();
}

void CAnalogSearch::BuildControls() {
  setWindowTitle("Analog Channel Search");
  m_pChannelLabel = new QLabel("Channel Index", this);
  m_pChannel = new QLineEdit(this);
  m_pChannel->setMaximumWidth(80);
  const SpinButtons spin = MakeSpinButtons(this);
  m_pSpin = spin.widget;
  m_pTune = new QPushButton("Tune", this);
  m_pAll = new QCheckBox("All Channels", this);
  m_pDeleteOld = new QCheckBox("Delete all old items", this);
  m_pResult = new QLabel(this);
  m_pResult->setMinimumWidth(220);
  m_pProgress = new QProgressBar(this);
  m_pOk = new QPushButton("OK", this);
  m_pCancel = new QPushButton("Cancel", this);

  auto* grid = new QGridLayout;
  grid->addWidget(m_pChannelLabel, 0, 0);
  grid->addWidget(m_pChannel, 0, 1);
  grid->addWidget(m_pSpin, 0, 2);
  grid->addWidget(m_pTune, 0, 3);
  grid->addWidget(m_pAll, 1, 0, 1, 4);
  grid->addWidget(m_pDeleteOld, 2, 0, 1, 4);
  grid->addWidget(m_pResult, 3, 0, 1, 4);
  grid->addWidget(m_pProgress, 4, 0, 1, 4);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_pOk);
  buttons->addWidget(m_pCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // The spin buttons change the number and tune it in one go.
  connect(spin.up, &QToolButton::clicked, this, [this] { OnSpin(1); });
  connect(spin.down, &QToolButton::clicked, this, [this] { OnSpin(-1); });
  connect(m_pTune, &QPushButton::clicked, this, [this] { OnBnClickedEnterChannel(); });
  connect(m_pAll, &QCheckBox::clicked, this, [this] { OnAllChannels(); });
  connect(m_pDeleteOld, &QCheckBox::clicked, this, [this] { OnDeleteOld(); });
  connect(m_pOk, &QPushButton::clicked, this, [this] { accept(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { reject(); });

  const std::pair<UINT, QWidget*> controls[] = {
      {IDOK, m_pOk},          {IDCANCEL, m_pCancel},           {IDC_ASCAN_SPIN, m_pSpin},
      {IDC_ASCAN_CHANNEL, m_pChannel}, {IDC_ASCAN_TUNE, m_pTune}, {IDC_ASCAN_DELETE_OLD, m_pDeleteOld},
      {IDC_ASCAN_ALL, m_pAll}, {IDC_ASCAN_RESULT, m_pResult},   {IDC_ASCAN_CHANNEL_LABEL, m_pChannelLabel},
      {IDC_ASCAN_PROGRESS, m_pProgress},
  };
  for (const auto& [id, control] : controls) m_controls.Add(id, control);
}

int CAnalogSearch::DoModal() {
  // The result is not needed: without a graph the dialog still opens, but there is no Target and
  // the Tune button does nothing.
  OnInitDialog();
  const int result = CfgRunDialog(this);
  // Stops a run that outlasted the dialog, so that nothing is tuned after the return.
  m_nStopRequest = STOP_RUN;
  m_pThread.reset();
  return result;
}

BOOL CAnalogSearch::OnInitDialog() {
  // A repeated call sets nothing up again and just tells whether the first one found a graph.
  if (m_bInitialised) return m_pTarget ? TRUE : FALSE;
  m_bInitialised = true;
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog(kSection, &m_controls, &m_toolTips);
  // Done before the graph is looked for, so the controls are in their idle state on the early
  // returns too.
  UpdateControlStates();
  ITelvanaApp* app = glbSettings ? m_services.GetApp() : nullptr;
  if (!app) return FALSE;
  ChannelInfo none;
  std::memset(&none, 0, sizeof none);
  app->UpdateGraph(GRAPH_ANALOG, none);
  CFilterGraph* graph = CurrentSlotGraph(m_services);
  // Checked after UpdateGraph, because the slot may still hold no graph, an unbuilt one or one of
  // another kind.
  if (!graph || !graph->IsBuilt() || graph->GetTypeGraph() != GRAPH_ANALOG) {
    TraceErr("CAnalogSearch::OnInitDialog() no analog graph");
    return FALSE;
  }
  // Remembers slot and graph reference instead of the pointer, so that later uses can tell whether
  // the slot still holds this graph.
  m_pTarget = std::make_shared<Target>(m_services, int(glbSettings->LastPIP), graph->GetGraphRef());
  // Any value but 0 means antenna. The same input goes to the tree with the channels found.
  m_nInput = glbSettings->TunerInput != 0 ? CAnalogItem::INPUT_ANTENNA : CAnalogItem::INPUT_CABLE;
  // Forced, since SetTunerInput gives no range when it finds the input already set.
  m_WorkItem.SetTunerInput(m_nInput, TRUE, nullptr, &m_nLowest, &m_nHighest);
  // Needs the range from the step before, as SetChannel clamps to it.
  SetChannel(m_pItem ? m_pItem->GetChannel() : m_nLowest);
  UpdateControlStates();
  return TRUE;
}

// An empty field reads as 0.
int CAnalogSearch::Channel() const { return std::atoi(m_pChannel->text().toStdString().c_str()); }

void CAnalogSearch::SetChannel(int channel) {
  // std::clamp must not get an upper bound below the lower one; a range of 5 to 3 is treated as 5
  // to 5.
  channel = std::clamp(channel, m_nLowest, std::max(m_nLowest, m_nHighest));
  m_pChannel->setText(QString::number(channel));
}

BOOL CAnalogSearch::IsScanning() const { return m_pThread && m_pThread->IsRunning() ? TRUE : FALSE; }

// Puts the controls back to idle, which undoes what RunStarted disabled. The members hold the
// state and the controls follow them; setChecked emits no clicked signal, so OnAllChannels is not
// called again from here.
void CAnalogSearch::UpdateControlStates() {
  m_pAll->setEnabled(true);
  m_pAll->setChecked(m_bAllChannels);
  for (QWidget* control : std::initializer_list<QWidget*>{m_pChannelLabel, m_pChannel, m_pSpin}) {
    control->show();
    control->setEnabled(!m_bAllChannels);
  }
  m_pOk->setEnabled(true);
  m_pTune->setEnabled(true);
  m_pProgress->hide();
  m_pResult->setText(Utf8(m_strResult));
  m_pTune->setText(Utf8(glbLangMaster.LocalizeString("IDS_START_SCAN")));
}

void CAnalogSearch::OnSpin(int delta) {
  SetChannel(Channel() + delta);
  OnBnClickedEnterChannel();
}

void CAnalogSearch::OnBnClickedEnterChannel() {
  if (!m_pTarget) return;
  // The same button starts and stops. Stopping just leaves the request; the thread sees it before
  // its next channel, and RunEnded then resets the controls.
  if (m_pThread && m_pThread->IsRunning()) {
    m_nStopRequest = STOP_RUN;
    return;
  }
  m_pThread.reset();  // the last run's thread has ended
  // A single channel is a run whose first and last channel are the same.
  const int first = m_bAllChannels ? m_nLowest : Channel();
  const int last = m_bAllChannels ? m_nHighest : Channel();
  // Has to be cleared before the start, or the new thread would see the old request and end before
  // its first channel.
  m_nStopRequest = STOP_NONE;
  m_pThread = std::make_unique<TuneThread>(*this, m_pTarget, first, last);
  if (!m_pThread->Start(THREAD_PRIORITY_LOWEST)) {
    TraceErr(" CAnalogSearch::OnBnClickedEnterChannel():: Start Search Thread Failed");
    // Dropped again, so that the next click can make a new attempt.
    m_pThread.reset();
  }
}

void CAnalogSearch::RunStarted(int last) {
  m_strResult = glbLangMaster.LocalizeString("IDS_PLEASE_WAIT");
  m_pResult->setText(Utf8(m_strResult));
  m_pTune->setText(Utf8(glbLangMaster.LocalizeString("IDS_STOP_SCAN")));
  // Results do not add up over several runs: accept merges those of the latest one.
  m_found.clear();
  // The Tune button is left out on purpose of the list, since it now stops the run.
  for (QWidget* control :
       std::initializer_list<QWidget*>{m_pAll, m_pChannelLabel, m_pChannel, m_pSpin, m_pOk})
    control->setEnabled(false);
  m_pProgress->setRange(0, last + 1);
  m_pProgress->setValue(0);
  m_pProgress->show();
}

void CAnalogSearch::RunEnded(std::vector<int> found) {
  TraceMsg("CleanUpThread begin");
  m_found = std::move(found);
  m_strResult = FormatLangText(glbLangMaster.LocalizeString("IDS_ANALOG_CHANNEL_FOUND"), "d",
                               "%d channels found", int(m_found.size()));
  unsetCursor();
  UpdateControlStates();
  // Read before the request is cleared, because the decision to close comes last.
  const bool cancel = m_nStopRequest == STOP_AND_CANCEL;
  m_nStopRequest = STOP_NONE;
  TraceMsg("CleanUpThread end");
  // Calls the base class directly. The thread may not have quite ended yet, and the dialog's own
  // reject would then just leave another request and stay open.
  if (cancel) QDialog::reject();
}

void CAnalogSearch::OnAllChannels() {
  // The member is switched and then written to the box, which also enables or disables the channel
  // field and the spin buttons.
  m_bAllChannels = !m_bAllChannels;
  UpdateControlStates();
}

// Takes effect in accept; until then the tree keeps its items.
void CAnalogSearch::OnDeleteOld() { m_bDeleteOld = !m_bDeleteOld; }

void CAnalogSearch::accept() {
  // During a run m_found is still empty, so OK is turned down with a beep.
  if (IsScanning()) {
    CfgBeep();
    return;
  }
  CChannelTree* tree = ScanTree(m_services);
  // Deleting comes before merging, or the channels just found would go with the old ones.
  if (m_bDeleteOld) {
    if (tree)
      DeleteAllAnalog(*tree);
    else
      TraceErr("Error CAnalogSearch::DeleteAllOld");
  }
  for (int channel : m_found)
    if (tree) MergeAnalogChannel(*tree, channel, m_nInput);
  // Saved after the merge, so that the stored document contains the new channels.
  if (ITelvanaDoc* document = m_services.GetDocument()) document->SaveModified();
  // The outcome is not used: the dialog closes even if the graph has gone in the meantime.
  if (m_pTarget) m_pTarget->StoreAutoTune();
  if (tree) tree->RefreshVisibleTree(TRUE);
  QDialog::accept();
}

void CAnalogSearch::reject() {
  if (IsScanning()) {
    // The dialog stays open for now, as the thread still posts to it. RunEnded reads this request
    // and closes it.
    m_nStopRequest = STOP_AND_CANCEL;  // the run's end cancels the dialog
    return;
  }
  QDialog::reject();
}
