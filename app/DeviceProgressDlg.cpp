/*
 * Runs a modal wait with a progress bar: first a configurable start-up delay, then, for USB
 * devices, a poll that reloads the device list until a receiver opens or the poll time runs out.
 * The constructor sets up both timeouts, DoModal starts the timer, and OnTimer does the work on
 * its ticks. The two phases run one after the other through the enabled flags of their timeouts.
 * The first outcome stored in the shared result ends the wait, and DoModal hands it to the caller.
 */
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/DeviceDlg.h"
#include "driver/BdaApi.h"
#include "foundation/LangMaster.h"
#include "foundation/TickTimeout.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "platform/devices/Devices.h"
#include "platform/ui/ToolTipControl.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "settings/pages/PageControls.h"

struct CDeviceProgressDlg::Impl {
  BOOL isUSB = FALSE;
  QProgressBar* progress = nullptr;
  QLabel* text = nullptr;
  QTimer* timer = nullptr;
  CTickTimeout startUpDelay;
  CTickTimeout usbPoll;
  // Stays 0 while the wait runs. A nonzero value makes later timer ticks return at once and takes
  // precedence over the dialog's own answer in DoModal.
  int result = 0;
};

namespace {

constexpr int kProgressStep = 5;

// A USB receiver that opens; it is closed again at once.
bool UsbReceiverOpens() {
  // A receiver plugged in meanwhile is found only when the receivers are read again.
  platform::ReloadDevices();
  const uint32_t count = bdaapiGetDeviceCount(DEVICE_FAMILY_USB2);
  TraceMsg("CDeviceProgressDlg::OnTimer() %i USB-Devices found.", int(count));
  for (uint32_t i = 0; i < count; ++i) {
    BDAAPI_HANDLE handle = bdaapiOpen(DEVICE_FAMILY_USB2, i);
    // A receiver that is listed but does not open is skipped, so one busy device does not hide a
    // usable one after it.
    if (handle == BDAAPI_INVALID_HANDLE) continue;
    bdaapiClose(handle);
    return true;
  }
  return false;
}

}  // namespace

CDeviceProgressDlg::CDeviceProgressDlg(BOOL isUSB)
    : QDialog(nullptr), m_impl(std::make_unique<Impl>()), m_controls(this) {
  m_impl->isUSB = isUSB;
  m_impl->progress = new QProgressBar(this);
  m_impl->progress->setRange(0, 100);
  m_impl->text = new QLabel(this);
  m_impl->text->setMinimumWidth(280);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_impl->text);
  layout->addWidget(m_impl->progress);
  m_controls.Add(IDC_DEVPROG_BAR, m_impl->progress);
  m_controls.Add(IDC_DEVPROG_TEXT, m_impl->text);
  m_impl->timer = new QTimer(this);
  m_impl->timer->setInterval(kTimerMs);
  connect(m_impl->timer, &QTimer::timeout, this, &CDeviceProgressDlg::OnTimer);

  auto* toolTips = new platform::ToolTipControl;
  toolTips->setParent(this);
  SetToolTipColor(this);
  (void)glbLangMaster.LocalizeDialog("DLG_IDD_DEVICE_PROGRESS", &m_controls, toolTips);
  m_impl->progress->setValue(0);
  const int delay = glbSettings ? int(glbSettings->StartUpDelayMS) : 0;
  TraceMsg("\nStartUpDelay: %i (ms)", delay);
  m_impl->startUpDelay.SetTimeout(kDelayStepMs);
  // A negative setting counts as no delay; cast straight to DWORD it would become a wait of many
  // days.
  m_impl->startUpDelay.SetTimeout2(DWORD(std::max(delay, 0)));
  m_impl->startUpDelay.Enable(TRUE);
  m_impl->usbPoll.SetTimeout(kUsbPollStepMs);
  m_impl->usbPoll.SetTimeout2(kUsbPollTotalMs);
  m_impl->text->setText(QString::fromStdString(glbLangMaster.LocalizeString("IDS_DEV_PROGRESS_DX")));
}

CDeviceProgressDlg::~CDeviceProgressDlg() = default;

int CDeviceProgressDlg::DoModal() {
  m_impl->timer->start();
  const int answer = CfgRunDialog(this);
  m_impl->timer->stop();
  if (m_impl->result) return m_impl->result;
  // Reached when the dialog closed without OnTimer deciding, for instance because the user
  // dismissed it.
  return answer == QDialog::Accepted ? CFG_IDOK : CFG_IDCANCEL;
}

int CDeviceProgressDlg::GetProgress() const { return m_impl->progress->value(); }

BOOL CDeviceProgressDlg::IsPolling() const { return m_impl->usbPoll.IsEnabled(); }

int CDeviceProgressDlg::GetResult() const { return m_impl->result; }

void CDeviceProgressDlg::OnTimer() {
  Impl& d = *m_impl;
  if (d.result) return;
  auto finish = [&](int result) {
    d.timer->stop();
    d.result = result;
    done(result == CFG_IDOK ? QDialog::Accepted : QDialog::Rejected);
  };
  int position = d.progress->value();
  if (d.startUpDelay.IsEnabled() && d.startUpDelay.IsElapsed()) {
    TraceBeep();
    if (d.startUpDelay.IsElapsed2()) {
      d.startUpDelay.Enable(FALSE);
      if (!d.isUSB) return finish(CFG_IDOK);
      d.text->setText(QString::fromStdString(glbLangMaster.LocalizeString("IDS_DEV_PROGRESS_USB")));
      d.usbPoll.Enable(TRUE);
    }
    d.startUpDelay.Restart();
    position += kProgressStep;
  }
  // The devices are tried before the total time is checked, so a receiver that appears in the last
  // step still counts as success.
  if (d.usbPoll.IsEnabled() && d.usbPoll.IsElapsed()) {
    if (UsbReceiverOpens()) return finish(CFG_IDOK);
    if (d.usbPoll.IsElapsed2()) return finish(CFG_IDCANCEL);
    d.usbPoll.Restart();
    position += kProgressStep;
  }
  // The bar shows activity, not a share of the time: it climbs to 95, and the next step would give
  // 100, so it starts again at 5.
  d.progress->setValue(position < 100 ? position : kProgressStep);
}
