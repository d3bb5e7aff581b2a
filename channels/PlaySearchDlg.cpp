/*
 * Runs the media rescan in a window driven by two one-shot timers. Showing the window starts the
 * first; when it expires, the whole scan runs in that one call on the GUI thread. The time it took
 * then sets the second timer, which stops the animation and closes the window.
 */
#include "channels/PlaySearchDlg.h"

#include <QLabel>
#include <QVBoxLayout>

#include "channels/ChannelTree.h"
#include "channels/MediaLibrary.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"
#include "settings/pages/PageControls.h"

namespace {

constexpr const char* kSection = "DLG_IDD_PLAYSEARCH";
constexpr UINT kAnimation = 129;
// The start timer lets the dialog paint before the scan.
constexpr int kStartDelayMs = 2;

}  // namespace

CPlaySearchDlg::CPlaySearchDlg(CProgramServices& services, QWidget* parent, CChannelTree* tree)
    : QDialog(parent),
      m_services(services),
      m_pTree(tree ? tree
                   : dynamic_cast<CChannelTree*>(glbSettings ? services.GetTreeView() : nullptr)),
      m_controls(this) {
  // Closing deletes the object, so it has to be made with new, as OpenPlaySearchDlg does.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Media files");
  auto* text = new QLabel("Searching the media folders...", this);
  text->setAlignment(Qt::AlignCenter);
  m_pAnimationHost = new QWidget(this);
  m_pAnimationHost->setFixedSize(200, 80);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pAnimationHost, 0, Qt::AlignHCenter);
  layout->addWidget(text);
  m_controls.Add(IDC_PLAYSEARCH_ANIMATE, m_pAnimationHost);
  m_controls.Add(IDC_PLAYSEARCH_TEXT, text);
  m_startTimer.setSingleShot(true);
  m_startTimer.setInterval(kStartDelayMs);
  connect(&m_startTimer, &QTimer::timeout, this, [this] { OnStartTimer(); });
  m_closeTimer.setSingleShot(true);
  connect(&m_closeTimer, &QTimer::timeout, this, [this] {
    m_animate.Stop();
    accept();
  });
  // Comes last, because localizing works on the controls registered above and the animation needs
  // its host widget.
  OnInitDialog();
}

void CPlaySearchDlg::OnInitDialog() {
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog(kSection, &m_controls, &m_toolTips);
  m_animate.SetTransparent(TRUE);
  m_animate.Create(m_pAnimationHost, kAnimation, this);
  if (!glbSettings || !m_services.GetMainWnd()) TraceErr("CPlaySearchDlg::OnInitDialog() WND_TV is invalid!");
}

void CPlaySearchDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown more than once; the scan runs only for the first time.
  if (!m_bStarted) m_startTimer.start();
}

void CPlaySearchDlg::OnStartTimer() {
  if (m_bStarted) return;
  // Set before the scan, which handles pending events, so that nothing can start a second scan
  // inside it.
  m_bStarted = true;
  QElapsedTimer clock;
  clock.start();
  m_animate.Play();
  if (m_pTree) {
    // Emptied first, so that the scan does not add to the old nodes; the favourite marks come
    // after it, when the folders exist again.
    m_pTree->EmptyPlayRoots();
    CMediaLibrary(m_pTree).ScanAll();
    m_pTree->InitFavoriteNodes();
  }
  if (IMainFrame* frame = glbSettings ? m_services.GetMainWnd() : nullptr)
    frame->SendFrameMessage(glbSettings->m_uMsgExecCmd, kCmdUpdateTreeView, 0);
  FinishScan(clock.elapsed());
}

void CPlaySearchDlg::FinishScan(qint64 elapsedMs) {
  // A scan of 1200 ms leaves 1800 ms to wait; one of 4500 ms gives 0, and the dialog closes on the
  // next pass of the event loop.
  m_closeTimer.start(int(std::max<qint64>(0, kMinShowMs - elapsedMs)));
}

CPlaySearchDlg* OpenPlaySearchDlg(CProgramServices& services, QWidget* parent) {
  auto* dialog = new CPlaySearchDlg(services, parent);
  dialog->show();
  return dialog;
}
