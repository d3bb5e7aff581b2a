/*
 * Hands each request of the tuning on to the object that owns the matching part, without state or
 * decisions of its own, so order, locking and thread rules remain with the caller and the object
 * called.
 */
#include "app/TuningLinks.h"

#include "app/CommandDispatcher.h"
#include "app/FrameDisplay.h"
#include "app/FrameWindow.h"
#include "app/PeriodicChecks.h"

bool CTuningLinks::OnGuiThread() { return m_commands.OnGuiThread(); }

// The work is moved into the dispatcher's queue and the call's result is dropped, so the tuning
// does not learn here whether it was queued.
void CTuningLinks::PostCommandToGui(std::function<void()> work) {
  (void)m_commands.PostCommandToGui(std::move(work));
}

void CTuningLinks::RunAsCommand(const std::function<void()>& work) {
  m_commands.RunAsCommand(work);
}

void CTuningLinks::Attention(const char* textKey) { m_window.Attention(textKey); }
void CTuningLinks::ExecCommand(UINT command) { m_frame.ExecCommand(command); }

void CTuningLinks::ShowOsd(QWidget* window, DWORD milliseconds) {
  m_display.ShowOsd(window, milliseconds);
}

void CTuningLinks::HoldOsdForTuning() { m_display.HoldForTuning(); }
void CTuningLinks::ReleaseOsdAfterTuning() { m_display.ReleaseAfterTuning(); }
void CTuningLinks::SetEpgInfoValid(BOOL valid) { m_frame.SetEpgInfoValid(valid); }
void CTuningLinks::SetInfoChannel(const ChannelInfo& info) { m_frame.SetInfoChannel(info); }
void CTuningLinks::EnableLockCheck(BOOL on) { m_checks.EnableLockCheck(on); }
void CTuningLinks::EnableDriverStatus(BOOL on) { m_checks.EnableDriverStatus(on); }
