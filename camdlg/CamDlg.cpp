// The CAM dialog's window and page, on the GUI thread.
#include "camdlg/CamDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "camdlg/CiPinDlg.h"
#include "driver/DVBComnIF.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "platform/browser/BrowserView.h"
#include "platform/core/Path.h"
#include "platform/threads/HandOver.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

namespace {

// Builds the CAM window once, hidden, and feeds its page. Page calls from other threads pass
// through RunScripts and PostToGui into QueueCalls on the GUI thread, where they wait in
// m_queuedCalls until the page timer finds the page loaded and ResetPage has put it in its first
// state; after that they run as they arrive, in order. Closing the window only hides it, so the
// page and its state last as long as the dialog. Create has to run before the window is shown or
// the page is used.
constexpr int kPageTimerMs = 300;
constexpr const char* kPageFile = "ZorbDVBCI.html";
// The page's first state, once it has loaded.
const char* const kResetCalls[] = {
    "Hide2ndButton()",  "clearMenu()",
    "setSlotStatus(0,'Please wait...',true)", "setSlotStatus(1,'Please wait...',true)",
    "highlightSlot(0,false)", "highlightSlot(1,false)"};

}  // namespace

std::atomic<CCamDlg*> CCamDlg::m_pCamDlg{nullptr};

// Each name has four letters because OnBeforeNavigate2 compares the first five characters of an
// address, colon included; a new scheme needs a branch there as well.
std::vector<std::string> CCamDlg::PageSchemes() { return {"tcam", "tcmu", "tcen", "tcan"}; }

CCamDlg::CCamDlg(CProgramServices& services, QWidget* parent)
    : QDialog(parent), m_services(services), m_controls(this) {
  m_pCamDlg = this;
  // With several base classes the ICamDlg part has its own address, so the pointer is converted
  // before it is stored.
  m_services.m_pCamDlg = static_cast<ICamDlg*>(this);
  RegisterCIHostFront();
}

CCamDlg::~CCamDlg() {
  // Nothing of the descrambling thread or the CI worker may run into a dialog that goes, and
  // the thread may still use the settings' pointer: it ends before the pointers are cleared,
  // and the CI worker cannot start it again meanwhile.
  {
    std::lock_guard<std::mutex> guard(m_descLock);
    m_bClosing = true;
  }
  StopDescramblingThread();
  // A descrambling thread that the stop gave up may still be in Run: wait for it here.
  StopAndWait(388);
  // The exchange takes the handle out in one step. After a successful CloseCI of that handle it is
  // already invalid, and nothing is closed twice.
  BDAAPI_HANDLE handle = m_hCI.exchange(BDAAPI_INVALID_HANDLE);
  if (handle != BDAAPI_INVALID_HANDLE) bdaapiCloseCI(handle);
  CCamDlg* self = this;
  // Clears the pointer only if it still names this dialog, so another dialog's registration
  // survives. The exchange needs a local variable because it writes the value it found there when
  // the comparison fails.
  m_pCamDlg.compare_exchange_strong(self, nullptr);
  ICamDlg* registered = this;
  m_services.m_pCamDlg.compare_exchange_strong(registered, nullptr);
}

BOOL CCamDlg::Create() {
  setWindowTitle("Common Interface");
  m_pBrowser = new platform::BrowserView(this);
  m_pBrowser->SetBeforeNavigate(
      [this](const std::string& url, BOOL* cancel) { OnBeforeNavigate2(url, cancel); });
  auto* close = new QPushButton("&Close", this);
  // Qt makes a push button inside a dialog an auto-default one, so Enter could press Close and
  // hide the window; both properties are switched off.
  close->setDefault(false);
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, [this] { accept(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pBrowser, 1);
  layout->addLayout(buttons);
  m_controls.Add(IDC_CAM_BROWSER, m_pBrowser);
  m_controls.Add(IDOK, close);

  // The lowest byte is red and the third is blue, the reverse of a style sheet's order. The
  // fallback 0xE0FFFF gives ff, ff, e0 and so #ffffe0; the zero padding keeps a byte such as 5 two
  // digits wide.
  DWORD bgr = glbSettings ? DWORD(glbSettings->ColorToolTip) : 0xE0FFFF;
  setStyleSheet(QString("QToolTip { background-color: #%1%2%3; }")
                    .arg(bgr & 0xFF, 2, 16, QChar('0'))
                    .arg((bgr >> 8) & 0xFF, 2, 16, QChar('0'))
                    .arg((bgr >> 16) & 0xFF, 2, 16, QChar('0')));
  glbLangMaster.LocalizeDialog("DLG_IDD_CAM", &m_controls, &m_toolTips);
  resize(520, 440);
  setEnabled(false);
  hide();

  m_pBrowser->Navigate(PagePath(), 0, "", "", "");
  m_pPageTimer = new QTimer(this);
  m_pPageTimer->setInterval(kPageTimerMs);
  connect(m_pPageTimer, &QTimer::timeout, this, [this] { OnPageTimer(); });
  m_pPageTimer->start();
  return TRUE;
}

// The program's HTML folder (the data folder's copy), else the one beside the program.
std::string CCamDlg::PagePath() const {
  std::string folder = glbSettings ? glbSettings->m_strHtmlPath : std::string();
  if (folder.empty()) {
    std::string base;
    CLangMaster::GetModulePathAndName(folder, base);
    folder = platform::JoinPath(folder, "HTML");
  }
  return platform::JoinPath(folder, kPageFile);
}

// Polls until the browser reports the page complete, then stops itself, so the reset runs once.
// There is no time limit: until then page calls stay queued.
void CCamDlg::OnPageTimer() {
  if (m_pBrowser->GetReadyState() != platform::BrowserView::kReadyStateComplete) return;
  m_pPageTimer->stop();
  ResetPage();
}

// The order matters: the first state goes in before the waiting calls, which would otherwise be
// overwritten by 'Please wait...'. The slot status is asked for last, when the page can already
// show the answer.
void CCamDlg::ResetPage() {
  for (const char* call : kResetCalls) m_pBrowser->ExecScript(call, nullptr);
  m_bPageReady = TRUE;
  FlushCalls();
  CallCIGetSlotStatus();
}

// Queued even when the caller is on the GUI thread, so work never runs inside the caller and keeps
// the order in which it was posted.
void CCamDlg::PostToGui(std::function<void()> work) {
  QMetaObject::invokeMethod(this, platform::HandedOver(std::move(work)), Qt::QueuedConnection);
}

// An empty batch is useful too: it still ends the page's wait cursor.
void CCamDlg::RunScripts(std::vector<std::string> calls) {
  calls.push_back("EndWaitCursor()");
  PostToGui([this, calls = std::move(calls)]() mutable { QueueCalls(std::move(calls)); });
}

void CCamDlg::QueueCalls(std::vector<std::string> calls) {
  for (auto& call : calls) m_queuedCalls.push_back(std::move(call));
  if (m_queuedCalls.size() > kMaxQueuedCalls) {
    // Only a page that never loads lets calls pile up.
    TraceErr("CCamDlg: the page is not loaded, %zu page calls dropped",
             m_queuedCalls.size() - kMaxQueuedCalls);
    // Drops the oldest calls and keeps the newest: with 4100 queued, the first 4 go and 4096 stay.
    m_queuedCalls.erase(m_queuedCalls.begin(),
                        m_queuedCalls.end() - static_cast<long>(kMaxQueuedCalls));
  }
  if (m_bPageReady) FlushCalls();
}

// A call the page refuses is traced and removed like the others, so it cannot hold up those behind
// it.
void CCamDlg::FlushCalls() {
  while (!m_queuedCalls.empty()) {
    if (!m_pBrowser->ExecScript(m_queuedCalls.front().c_str(), nullptr))
      TraceErr("CCamDlg: the page did not take %.60s", m_queuedCalls.front().c_str());
    m_queuedCalls.pop_front();
  }
}

void CCamDlg::OnExecCommand(UINT command) {
  if (command == CMD_BEGIN_WAIT || command == CMD_END_WAIT)
    PostToGui([this, command] {
      // Goes straight to QueueCalls, because RunScripts would append "EndWaitCursor()" and end the
      // wait at once.
      QueueCalls({command == CMD_BEGIN_WAIT ? "BeginWaitCursor()" : "EndWaitCursor()"});
    });
}

void CCamDlg::ShowForMenu() {
  if (isVisible()) return;
  show();
  setEnabled(true);
  raise();
  activateWindow();
}

void CCamDlg::accept() { reject(); }

void CCamDlg::reject() {
  setEnabled(false);
  hide();
}

void CCamDlg::closeEvent(QCloseEvent* event) {
  // Refusing the event keeps Qt from closing the window itself; reject then hides it.
  event->ignore();
  reject();
}

// A visible PIN dialog takes the keys first; without one, digits are ignored and the other keys
// handled here hide the window. A digit becomes its character by its distance from CMD_DIGIT_0:
// 1007 gives '7'.
void CCamDlg::OnIRCommand(UINT command) {
  CCiPinDlg* pin = m_pPinDlg;
  const bool pinShown = pin && pin->isVisible();
  if (command >= CMD_DIGIT_0 && command <= CMD_DIGIT_9) {
    if (pinShown) pin->AppendText(std::string(1, static_cast<char>('0' + command - CMD_DIGIT_0)));
  } else if (command == CMD_OK) {
    if (pinShown)
      pin->accept();
    else
      reject();
  } else if (command == CMD_CANCEL || command == CMD_CLOSE) {
    if (pinShown)
      pin->reject();
    else
      reject();
  }
}

void CCamDlg::OpenPinDialog(bool blind, int expectedLength) {
  DismissPinDialog();
  auto* pin = new CCiPinDlg(this, blind, expectedLength);
  m_pPinDlg = pin;
  connect(pin, &QDialog::finished, this, [this, pin](int result) {
    // A newer PIN dialog may already be in m_pPinDlg when this one finishes; the comparison keeps
    // it from being forgotten.
    if (m_pPinDlg == pin) m_pPinDlg = nullptr;
    if (result == QDialog::Accepted && isVisible()) reject();
    // The dialog is still emitting its finished signal here, so its deletion is left to the event
    // loop.
    pin->deleteLater();
  });
  // Window-modal and without a wait: the GUI thread goes on, the answer comes from the dialog.
  pin->open();
}

void CCamDlg::DismissPinDialog() {
  if (CCiPinDlg* pin = m_pPinDlg) pin->Dismiss();
}
