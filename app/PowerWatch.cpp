/*
 * Stops the graphs before the machine sleeps and starts them again afterwards, tracked in
 * m_nPowerState. Start subscribes to the sleep notices, and OnPrepareForSleep turns them into
 * PowerSaveBegin or PowerSaveEnd, setting the state a query would have left. The block inhibitor
 * does not follow recordings or settings by itself: UpdateSleepBlock has to be called when they
 * change.
 */
#include "app/PowerWatch.h"

#include "app/GraphSlots.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/Trace.h"
#include "settings/BDASettings.h"

LONG CPowerWatch::PowerSaveQuery() {
  TraceMsg("CMainFrame::PowerSaveQuery()");
  if (!IsWinNT() || RefusesSuspend()) {
    TraceMsg("WM_POWERBROADCAST Ignore PowerSave!");
    m_nPowerState = 0;
    return kQueryDeny;
  }
  m_nPowerState = 1;
  return TRUE;
}

LONG CPowerWatch::PowerSaveBegin() {
  TraceMsg("CMainFrame::PowerSaveBegin()");
  // Without an accepted query the graphs keep running and the state stays, so PowerSaveEnd will
  // not start them.
  if (m_nPowerState != 1) return 0;
  RunGraphs(false);
  m_nPowerState = 2;
  return 0;
}

LONG CPowerWatch::PowerSaveEnd() {
  TraceMsg("CMainFrame::PowerSaveEnd()");
  glbSettings->DisableScreenSaver();
  // State 2 means PowerSaveBegin stopped the graphs; after a refused suspend (0) nothing is
  // started. The state returns to -1 either way.
  if (m_nPowerState == 2) RunGraphs(true);
  m_nPowerState = -1;
  return 0;
}

void CPowerWatch::RunGraphs(bool run) {
  for (int pip = 1; pip <= 4 && m_pSlots; ++pip) {
    CFilterGraph* graph = m_pSlots->GetPipGraph(pip);
    if (!graph) continue;
    if (run)
      (void)graph->StartGraph();
    else
      (void)graph->StopGraph();
  }
}

bool CPowerWatch::RefusesSuspend() const {
  return glbSettings->DisablePS == 1 || (m_pSlots && m_pSlots->IsAnyGraphRecording());
}

void CPowerWatch::TakeSleepDelay() {
  const platform::PowerResult delay =
      platform::TakeInhibitor(platform::InhibitWhat::Sleep, platform::InhibitMode::Delay,
                              "Stopping the pictures", m_SleepDelay);
  if (!delay.ok) TraceErr("CMainFrame: sleep delay inhibitor: %s", delay.error.c_str());
}

void CPowerWatch::UpdateSleepBlock() {
  if (!m_bWatchingSleep) return;
  // Held exactly while a suspend query would be refused.
  const bool refuse = RefusesSuspend();
  // When the inhibitor already matches, a repeated call neither takes nor releases it again.
  if (refuse == m_SleepBlock.Held()) return;
  if (!refuse) {
    m_SleepBlock.Release();
    return;
  }
  const platform::PowerResult r =
      platform::TakeInhibitor(platform::InhibitWhat::Sleep, platform::InhibitMode::Block,
                              "Recording or power saving off", m_SleepBlock);
  if (!r.ok) TraceErr("CMainFrame: sleep block inhibitor: %s", r.error.c_str());
}

void CPowerWatch::Start() {
  const platform::PowerResult watch =
      platform::WatchSleep([this](bool beforeSleep) { OnPrepareForSleep(beforeSleep); });
  if (!watch.ok) {
    TraceErr("CMainFrame: sleep notices: %s", watch.error.c_str());
    return;
  }
  m_bWatchingSleep = true;
  TakeSleepDelay();
  UpdateSleepBlock();
}

void CPowerWatch::Stop() {
  if (!m_bWatchingSleep) return;
  (void)platform::WatchSleep({});
  m_bWatchingSleep = false;
  m_SleepBlock.Release();
  m_SleepDelay.Release();
}

void CPowerWatch::OnPrepareForSleep(bool beforeSleep) {
  if (beforeSleep) {
    // No query comes: the sleep itself counts as an accepted one unless we block it (then
    // someone overrode the block and the graphs stay as they are).
    m_nPowerState = m_SleepBlock.Held() ? 0 : 1;
    (void)PowerSaveBegin();
    // Released after the graphs have stopped, since logind may go on with the sleep from here.
    m_SleepDelay.Release();
    return;
  }
  (void)PowerSaveEnd();
  // The delay was given up before the sleep, so the next one needs a new inhibitor.
  TakeSleepDelay();
  UpdateSleepBlock();
}
