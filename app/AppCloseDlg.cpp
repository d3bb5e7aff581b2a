/*
 * Keeps a close deadline as a tick value and shows the seconds that remain until it. Start sets
 * the deadline, Step compares it with the current tick and either refreshes the text or reports
 * the close, and Stop or a cancel clears it. The three state fields change only under m_lock,
 * while work on the window goes through OnGuiThread, so the window may lag slightly behind the
 * state.
 */
#include "app/AppCloseDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "platform/threads/HandOver.h"
#include "platform/threads/TickClock.h"
#include "resources/lang/TelvanaResource.h"

namespace {
// The window's fixed texts: it is not translated.
constexpr const char* kCaption = "Appliaktion End";
constexpr const char* kCancel = "Abbrechen";
constexpr const char* kCountdownFormat = "Die Applikation wird in\n%1\nSekunden geschlossen";
}  // namespace

CAppCloseDlg::CAppCloseDlg(QWidget* frame, std::function<void()> onCancel)
    : QDialog(nullptr), m_pFrame(frame), m_onCancel(std::move(onCancel)), m_controls(this) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  m_pText = new QLabel(this);
  m_pText->setAlignment(Qt::AlignCenter);
  m_pText->setMinimumWidth(220);
  auto* cancel = new QPushButton(kCancel, this);
  cancel->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &CAppCloseDlg::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pText);
  layout->addLayout(buttons);
  m_controls.Add(IDC_APP_CLOSE_TEXT, m_pText);
  m_controls.Add(IDCANCEL, cancel);
  m_controls.SetCaption(kCaption);
  SetCountdown(int(CLOSE_COUNTDOWN_MS / 1000));
}

void CAppCloseDlg::SetCountdown(int seconds) {
  m_pText->setText(QString(kCountdownFormat).arg(seconds));
}

// From a worker the work runs later, after the caller has gone on, so what is passed in must carry
// its own values, as the copied seconds in Step do.
void CAppCloseDlg::OnGuiThread(std::function<void()> work) {
  if (QThread::currentThread() == thread())
    work();
  else
    QMetaObject::invokeMethod(this, platform::HandedOver(std::move(work)), Qt::QueuedConnection);
}

void CAppCloseDlg::CentreAndShow() {
  // The size must be final before the centre is worked out from rect().
  adjustSize();
  if (m_pFrame) {
    QRect place = rect();
    place.moveCenter(m_pFrame->frameGeometry().center());
    move(place.topLeft());
  }
  show();
  raise();
}

BOOL CAppCloseDlg::Start(uint32_t now) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A running count-down keeps its deadline; a second Start does not extend it.
    if (m_bVisible) return FALSE;
    m_bVisible = true;
    m_bCancelled = false;
    m_dwDeadline = now + CLOSE_COUNTDOWN_MS;
    // The sum can wrap to exactly 0: at tick 4294957296 adding 10000 gives 0, and the count-down
    // would count as not running. One millisecond more avoids that.
    if (m_dwDeadline == 0) m_dwDeadline = 1;  // 0 means no deadline
  }
  OnGuiThread([this] {
    SetCountdown(int(CLOSE_COUNTDOWN_MS / 1000));
    CentreAndShow();
  });
  return TRUE;
}

CAppCloseDlg::CountdownState CAppCloseDlg::Step(uint32_t now) {
  int seconds = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bVisible || m_bCancelled || m_dwDeadline == 0) return CountdownState::Idle;
    if (platform::TickReached(now, m_dwDeadline)) {
      // Cleared under the same lock as the test, so the next Step finds Idle and Close is not
      // reported twice.
      m_bVisible = false;
      m_dwDeadline = 0;
      OnGuiThread([this] { hide(); });
      return CountdownState::Close;
    }
    // The signed difference stays right when the tick counter wraps: deadline 500 at tick
    // 4294966796 leaves 1000 ms, shown as 1. Parts of a second are dropped, so the last second
    // shows 0.
    seconds = int(int32_t(m_dwDeadline - now) / 1000);
  }
  OnGuiThread([this, seconds] { SetCountdown(seconds); });
  return CountdownState::Counting;
}

BOOL CAppCloseDlg::IsRunning() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bVisible && !m_bCancelled && m_dwDeadline != 0;
}

int CAppCloseDlg::SecondsLeft(uint32_t now) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_dwDeadline == 0) return 0;
  const int32_t left = int32_t(m_dwDeadline - now);
  return left <= 0 ? 0 : int(left / 1000);
}

void CAppCloseDlg::Stop() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bVisible = false;
    m_dwDeadline = 0;
    // Start clears this mark again, so a stopped window can be used for another count-down.
    m_bCancelled = true;
  }
  OnGuiThread([this] { hide(); });
}

// No lock is held while the cancel routine runs, so it may call Stop itself; the second Stop
// merely sets the same values again.
void CAppCloseDlg::reject() {
  // The frame's routine first (it switches the sleep timer off), then the count-down ends.
  if (m_onCancel) m_onCancel();
  Stop();
  QDialog::reject();
}
