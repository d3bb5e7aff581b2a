// The window procedure: the registered messages other threads and programs post to the frame,
// the remote-control and keyboard keys, the tray icon and its menu, and power (sleep inhibitors
// and logind's sleep notices).
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>

#include "app/LeftBar.h"
#include "app/MainFrame.h"
#include "app/VideoWnd.h"
#include "app/WindowBar.h"
#include "camdlg/CamDlg.h"
#include "channels/PlaySearchDlg.h"
#include "epg/EpgViewDlg.h"
#include "foundation/LangMaster.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "graph/PlayGraph.h"
#include "platform/threads/TickClock.h"
#include "remote/RemoteSubsystem.h"
#include "scheduler/TaskItem.h"
#include "seams/CommandCodes.h"
#include "seams/ProgramInfo.h"
#include "settings/DeviceRemovalWatch.h"
#include "settings/ProgramServices.h"
#include "settings/SoundMixerApi.h"
#include "ui/WinXPButton.h"
#include "settings/pages/RemoteKeyEvent.h"
#include "settings/pages/VirtualKeyNameTable.h"
#include "teletext/DVBVideoTextDlg.h"

namespace {

// Keys within 500 / count ms of the last accepted one are dropped.
constexpr DWORD kRepeatWindowMs = 500;
// A key-down later than this after the one before starts a new count.
constexpr DWORD kKeyPauseMs = 180;

// The one key filter of the frame and its video windows: every key press and release goes to
// the frame's key intake and no further.
class CFrameKeyFilter : public QObject {
 public:
  explicit CFrameKeyFilter(CMainFrame* frame) : m_frame(frame) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
      return QObject::eventFilter(watched, event);
    m_frame->OnKeyEvent(*static_cast<QKeyEvent*>(event));
    return true;
  }

 private:
  CMainFrame* m_frame;
};

}  // namespace

void CMainFrame::InitInput() {
  m_pMouse = std::make_unique<CMouseEvent>();
  // Keys of the frame's controls reach the frame by propagation (or a forwarded copy); the
  // video windows are windows of their own and get the same filter.
  m_pKeyFilter = std::make_unique<CFrameKeyFilter>(this);
  installEventFilter(m_pKeyFilter.get());
  for (CVideoWnd* window : m_videoWnd)
    if (window) window->installEventFilter(m_pKeyFilter.get());
  if (m_pTrayIcon)
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { OnTrayNotify(int(reason)); });
  StartPowerWatch();
  // The guide window's links: plan a recording, the settings, the job check of a timed update,
  // the tuning of its update.
  EpgWindowHooks hooks = GetEpgWindowHooks();
  hooks.planRecording = [this](const EpgRecordRequest& request) {
    CTaskItem item;
    item.m_wYear = WORD(request.year);
    item.m_wMonth = WORD(request.month);
    item.m_wDay = WORD(request.day);
    item.m_wHour = WORD(request.hour);
    item.m_wMinute = WORD(request.minute);
    item.m_dwDuration = DWORD(std::max(0, request.durationMinutes));
    item.m_strServiceKey = request.key;
    item.m_strFile = request.file;
    (void)CmdTaskDlg(nullptr, 0, &item);
  };
  hooks.showSettings = [this](int page) { return CmdCfgDlg(page); };
  hooks.checkNextTimer = [this] { return CheckNextTimerAfterGuideUpdate(); };
  hooks.tuneService = [this](const std::string& key, BOOL withStreams) {
    return TuneGuideService(key, withStreams);
  };
  SetEpgWindowHooks(std::move(hooks));
  // The bars' buttons without a command of their own: teletext, sleep timer, settings and a
  // new job at the left; minimise and maximise or restore in the window bar, which stand in for
  // the window manager's buttons of the frameless window.
  if (m_pLeftBar)
    m_pLeftBar->SetButtonAction([this](UINT id) {
      if (id == CLeftBar::IDC_TELETEXT) {
        if (m_pTeletext)
          CfgBeep();
        else
          (void)ExecCommand(CMD_TELETEXT_ON);
      }
      if (id == CLeftBar::IDC_SLEEP) CmdSleepTimer();
      if (id == CLeftBar::IDC_SETTINGS) (void)CmdCfgDlg(0);
      if (id == CLeftBar::IDC_TIMER) (void)CmdTaskDlg(this, 0, nullptr);
    });
  if (m_pWindowBar)
    m_pWindowBar->SetButtonAction([this](UINT id) {
      if (id == CWindowBar::IDC_MINIMIZE) OnSysCommand(SC_MINIMIZE);
      if (id == CWindowBar::IDC_MAXIMIZE) OnSysCommand(isMaximized() ? SC_RESTORE : SC_MAXIMIZE);
    });
}

// ----- Posting -----

BOOL CMainFrame::PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) {
  // Queued to the GUI thread; one sender's messages keep their order.
  return PostToGui([this, message, wParam, lParam] { SendFrameMessage(message, wParam, lParam); });
}

BOOL CMainFrame::PostStartTimerRecord(const CCmdLineParams& job) {
  // The job travels as a copy: the sender's record may change before the GUI thread runs.
  return PostCommandToGui([this, job] { StartTimerRecord(job); });
}

// ----- The window procedure -----

void CMainFrame::SendFrameMessage(UINT message, uint64_t wParam, int64_t lParam) {
  OnFrameMessage(message, wParam, lParam);
  // A recording may have started or stopped: suspend follows.
  UpdateSleepBlock();
}

void CMainFrame::OnFrameMessage(UINT message, uint64_t wParam, int64_t lParam) {
  const CBDASettings& s = *glbSettings;
  if (message == 0) {
    QueueUnhandled(message, "message");
    return;
  }
  if (message == s.m_uMsgRemote) {
    const DWORD key = RemoteKeyOfMessage(lParam);
    QWidget* page = m_keyPages[KEYPAGE_REMOTE];
    if (glbSettings->IsStateFlag(STATE_SETTINGS_DLG, 0) && page) {
      // The key page learns the key; the dispatcher does not see it.
      QCoreApplication::postEvent(page, new CRemoteKeyEvent(wParam, int64_t(key)));
      return;
    }
    OnIRCommand(key, RepeatOfMessage(wParam));
    return;
  }
  // Registered ids are unique; the first that matches takes the message.
  if (message == s.m_uMsgPlayFileEnd) {
    OnPlayFileEnd(wParam, lParam);
  } else if (message == s.m_uMsgExecCmd) {
    OnExecCmdMessage(wParam, lParam);
  } else if (message == s.m_uMsgNotifyIcon) {
    OnTrayNotify(int(lParam));
  } else if (message == s.m_uMsgRButtonUp) {
    OnRightClick(UINT(wParam));
  } else if (message == s.m_uMsgResetSleepTimer) {
    SleepTimerOff();
  } else if (message == s.m_uMsgCloseApp || message == s.m_uMsgInstance) {
    (void)PostToGui([this] { close(); });
  } else if (message == s.m_uMsgAllAppMuteOn) {
    // The instance messages drop our own request; whatever arrives is another instance's.
    CmdMuteOn();
  } else if (message == MixerControlChangeMessage()) {
    OnMixerChange(wParam, lParam);
  } else if (message == CDeviceRemovalWatch::MessageId()) {
    OnDeviceRemoved(wParam);
  } else if (message == CRemoteCtrl::DeviceChangeMessageId()) {
    HandleDeviceChangeUSBIR(wParam);
  } else {
    QueueUnhandled(message, "message");
  }
}

CFilterGraph* CMainFrame::GraphOfRef(int64_t ref) {
  return m_pApp ? ResolveGraphRef(m_pApp->GetPipGraph(GraphRefSlot(ref)), ref) : nullptr;
}

void CMainFrame::OnExecCmdMessage(uint64_t wParam, int64_t lParam) {
  const UINT command = UINT(wParam) & 0xFFFF;
  switch (command) {
    case CMD_RECORDSTOP: {
      // The graph named may be gone meanwhile: then there is nothing to stop.
      if (CFilterGraph* graph = GraphOfRef(lParam)) CmdRecordStop(graph);
      break;
    }
    case CMD_STOPALLRECORDINGS:
      if (m_pApp) m_pApp->StopAllRecordings();
      break;
    case CMD_GRAPHSTATUS: OnGraphStatus(UnpackGraphStatus(lParam)); break;
    case CMD_OSDDELAYED: OnOsdDelayed(lParam); break;
    case CMD_OSDINFO: OnOsdInfo(lParam); break;
    case CMD_CAMSTATE: SetCamState(int(lParam)); break;
    case CMD_INFOREPAINT:
      if (m_pInfoView && m_pInfoView->GetWidget()) m_pInfoView->GetWidget()->update();
      break;
    case CMD_UPDATETREEVIEW:
      if (m_pApp) m_pApp->UpdateTreeView(CurrentGraph());
      break;
    case CMD_MEDIARESCAN: (void)OpenPlaySearchDlg(m_services, this); break;
    case CMD_VIDEORENDERSTATE:
      if (lParam == VIDEO_RENDER_ON || lParam == VIDEO_RENDER_OFF) {
        m_nVideoRenderState = int(lParam);
        if (m_pLeftBar)
          m_pLeftBar->SetButtonState(CLeftBar::IDC_VIDEORENDER, lParam == VIDEO_RENDER_ON);
      }
      break;
    default: (void)DispatchCommand(command);
  }
}

void CMainFrame::OnRightClick(UINT button) {
  struct Pair {
    UINT button;
    UINT command;
  };
  static constexpr Pair kRightClicks[] = {
      {CLeftBar::IDC_CLOSE, CMD_HIBERNATE},     {CLeftBar::IDC_EPG, CMD_EPGREFRESHITEM},
      {CLeftBar::IDC_TIMER, CMD_TASKSUMMARY},   {CLeftBar::IDC_SEARCH, CMD_ITEMPROPERTIES},
      {CLeftBar::IDC_CAM, CMD_CIRESET},         {CWindowBar::IDC_STOP_PIP, CMD_HIDEPIP},
      {CWindowBar::IDC_PIP_A, CMD_RENDERA},     {CWindowBar::IDC_PIP_D, CMD_RENDERD},
      {CWindowBar::IDC_PIP_B, CMD_RENDERA + 1}, {CWindowBar::IDC_PIP_C, CMD_RENDERA + 2}};
  for (const Pair& pair : kRightClicks)
    if (pair.button == button) {
      (void)DispatchCommand(pair.command);
      return;
    }
  if (button == CLeftBar::IDC_SLEEP) {
    SleepTimerOff();
    return;
  }
  TraceErr("Error:: Unknown m_uMsgRButtonUp!");
}

void CMainFrame::OnPlayFileEnd(uint64_t wParam, int64_t lParam) {
  CFilterGraph* graph = GraphOfRef(lParam);
  if (!graph) {
    TraceMsg("MsgPlayFileEnd:: pFilterGraph==NULL!!!");
    return;
  }
  (void)graph->StopGraph();
  TraceMsg("Info: MsgPlayFileEnd!");
  if (!wParam) return;
  auto* play = dynamic_cast<CPlayGraph*>(m_services.GetCurrentGraph(FALSE));
  if (!play) return;
  PROGRAM_INFO info{};
  play->GetPlayInfo(&info);
  SetInfoProgram(&info);
  PlayNextFile();
}

void CMainFrame::OnMixerChange(uint64_t wParam, int64_t lParam) {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer || !m_pWindowBar) return;
  switch (mixer->MatchControlChange(wParam, lParam)) {
    case MIXER_CHANGE_VOLUME: {
      BYTE left = 0, right = 0;
      mixer->GetVolume(left, right);
      m_pWindowBar->UpdateVolumeTips(left);
      break;
    }
    case MIXER_CHANGE_MUTE:
      m_pWindowBar->SetButtonState(CWindowBar::IDC_MUTE, mixer->GetMute());
      break;
    case MIXER_CHANGE_NONE: break;
  }
}

void CMainFrame::OnDeviceRemoved(uint64_t receiver) {
  // The receiver this program was started for is gone: its recordings end with what they
  // have, and the program closes (a recording would otherwise keep it open, dead).
  TraceErr("CMainFrame: receiver %llu was removed, the program closes",
           static_cast<unsigned long long>(receiver));
  if (m_pApp) m_pApp->StopAllRecordings();
  (void)PostToGui([this] { close(); });
}

void CMainFrame::HandleDeviceChangeUSBIR(uint64_t event) {
  if (event != CRemoteCtrl::DEVICE_ARRIVAL && event != CRemoteCtrl::DEVICE_REMOVE_COMPLETE) return;
  if (!glbSettings->GetDevicePtr(1)) return;
  TraceMsg("CMainFrame::HandleDeviceChangeUSBIR: Closing/Opening IR");
  glbSettings->CloseIR();
  glbSettings->OpenIR();
}

// ----- Keys -----

int CMainFrame::GetLayoutID() {
  if (m_nLayoutId == 7) return m_nLayoutId;  // mouse mode
  CFilterGraph* graph = CurrentGraph();
  if (!graph) return m_nLayoutId;
  int layout = 1;
  if (graph->GetTypeGraph() == GRAPH_PLAY)
    layout = 2;
  else if (m_pCamDlg && static_cast<QDialog*>(m_pCamDlg.get())->isVisible())
    layout = 3;
  else if (m_pEpgView && m_pEpgView->isVisible())
    layout = 5;
  if (m_pTeletext) layout = 4;
  m_nLayoutId = layout;
  return layout;
}

void CMainFrame::OnKeyCommand(BOOL remote, DWORD key, int repeat) {
  const char* who = remote ? "OnIRCommand" : "OnKeyboardCommand";
  DWORD& lastTick = remote ? m_dwLastRemoteTick : m_dwLastKeyTick;
  const DWORD now = platform::TickCount();
  if (repeat != 0) {
    if (now - lastTick <= kRepeatWindowMs / DWORD(repeat)) return;
  } else if (m_pMouse) {
    m_pMouse->ResetStep();
  }
  lastTick = now;
  const int layout = GetLayoutID();
  const CTransTable& table = remote ? static_cast<const CTransTable&>(glbRemoteTransTable)
                                    : static_cast<const CTransTable&>(glbKeyboardTransTable);
  const KeyLookup found = table.LookupKey(layout, key, repeat);
  switch (found.result) {
    case KeyLookup::NO_LAYOUT: TraceMsg("CMainFrame::%s()pRCLayout = NULL", who); return;
    case KeyLookup::NO_ENTRY: return;
    case KeyLookup::REPEAT_DROPPED:
      TraceMsg("CMainFrame::%s() Return weil Repeat for Commando: %s", who,
               found.entry ? found.entry->m_strText.c_str() : "");
      return;
    case KeyLookup::COMMAND: break;
  }
  switch (layout) {
    case 1:
    case 2:
    case 7: (void)DispatchCommand(found.command); return;
    // Keyboard keys reach the dispatcher only; the dialogs read their own keys.
    case 3:
      if (remote && m_pCamDlg) m_pCamDlg->OnIRCommand(found.command);
      if (remote) return;
      break;
    case 4:
      if (remote && m_pTeletext) m_pTeletext->OnIRCommand(found.command);
      if (remote) return;
      break;
    case 5:
      if (remote && m_pEpgView) m_pEpgView->OnIRCommand(found.command);
      if (remote) return;
      break;
    default: break;
  }
  TraceMsg("CMainFrame::%s() UnknowCmd: %d", who, layout);
  TraceBeep();
}

void CMainFrame::OnIRCommand(DWORD keyCode, int repeat) { OnKeyCommand(TRUE, keyCode, repeat); }

void CMainFrame::OnKeyboardCommand(WORD virtualKey, int count) {
  OnKeyCommand(FALSE, virtualKey, count);
}

void CMainFrame::OnKeyEvent(const QKeyEvent& event) {
  if (event.type() == QEvent::KeyRelease) {
    // Qt reports a release for every auto-repeat as well: only the real one ends the count.
    if (!event.isAutoRepeat()) m_nKeyRepeat = 0;
    return;
  }
  if (event.type() != QEvent::KeyPress) return;
  CFilterGraph* graph = event.key() == Qt::Key_Escape ? CurrentGraph() : nullptr;
  if (graph && graph->IsFullScreen()) {
    // The picture covers the screen and every control: Escape is the way back.
    CmdFullOnOff();
    return;
  }
  const DWORD now = platform::TickCount();
  if (now - m_dwLastKeyDownTick > kKeyPauseMs) m_nKeyRepeat = 0;
  const WORD key = VirtualKeyFromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
  if (key) OnKeyboardCommand(key, m_nKeyRepeat);
  ++m_nKeyRepeat;
  m_dwLastKeyDownTick = now;
}

void CMainFrame::ForwardKey(QKeyEvent* event) {
  if (event) OnKeyEvent(*event);
}

// ----- Tray -----

void CMainFrame::OnTrayNotify(int reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick: (void)DispatchCommand(CMD_DOCKONOFF); break;
    case QSystemTrayIcon::Context: {
      std::unique_ptr<QMenu> menu = BuildTrayMenu();
      QAction* chosen = menu->exec(QCursor::pos());
      OnTrayMenuChoice(chosen ? chosen->data().toInt() : 0);
      break;
    }
    default: break;
  }
}

std::unique_ptr<QMenu> CMainFrame::BuildTrayMenu() {
  auto menu = std::make_unique<QMenu>();
  auto add = [&menu](int id, const char* key, bool checked) {
    QAction* action = menu->addAction(QString::fromStdString(glbLangMaster.LocalizeString(key)));
    action->setData(id);
    if (checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    return action;
  };
  CFilterGraph* graph = CurrentGraph();
  (void)add(kTrayDock, "IDS_MENU_DOCK_ON_WND", false);
  menu->addSeparator();
  (void)add(kTrayControls, "IDS_MENU_CONTROLS", glbSettings->ControlsVisible != 0);
  (void)add(kTrayOnTop, "IDS_WINDOW_ONTOP", glbSettings->WndOnlyOnTop != 0);
  (void)add(kTrayFullScreen, "IDS_MENU_FULLSCREEN", graph && graph->IsFullScreen());
  int allRendered = 0;
  add(kTrayShowHidePip, "IDS_SHOW_HIDE_PIP", false)
      ->setEnabled(m_pApp && m_pApp->HasOtherPipGraph(allRendered));
  // The frame's one menu carries its menu command: the modeless channel parameter dialog.
  (void)add(kTrayParameters, "IDS_MENU_PARAMETERS", false);
  menu->addSeparator();
  (void)add(kTrayClose, "IDS_CLOSEAPP", false);
  return menu;
}

void CMainFrame::OnTrayMenuChoice(int id) {
  switch (id) {
    case kTrayDock: (void)DispatchCommand(CMD_DOCKONOFF); break;
    case kTrayControls:
      glbSettings->ControlsVisible = glbSettings->ControlsVisible ? 0 : 1;
      setVisible(glbSettings->ControlsVisible != 0);
      break;
    case kTrayOnTop: (void)DispatchCommand(CMD_ONLYONTOPONOFF); break;
    case kTrayShowHidePip: (void)DispatchCommand(CMD_HIDEPIP); break;
    case kTrayClose: close(); break;
    case kTrayFullScreen: (void)DispatchCommand(CMD_FULLONOFF); break;
    case kTrayParameters: (void)DispatchCommand(CMD_PARAMETERDLG); break;
    default: break;  // closed without a choice
  }
}

// ----- Power -----

LONG CMainFrame::PowerSaveQuery() {
  TraceMsg("CMainFrame::PowerSaveQuery()");
  if (!IsWinNT() || glbSettings->DisablePS == 1 || (m_pApp && m_pApp->IsAnyGraphRecording())) {
    TraceMsg("WM_POWERBROADCAST Ignore PowerSave!");
    m_nPowerState = 0;
    return kQueryDeny;
  }
  m_nPowerState = 1;
  return TRUE;
}

LONG CMainFrame::PowerSaveBegin() {
  TraceMsg("CMainFrame::PowerSaveBegin()");
  if (m_nPowerState != 1) return 0;
  for (int pip = 1; pip <= 4 && m_pApp; ++pip)
    if (CFilterGraph* graph = m_pApp->GetPipGraph(pip)) (void)graph->StopGraph();
  m_nPowerState = 2;
  return 0;
}

LONG CMainFrame::PowerSaveEnd() {
  TraceMsg("CMainFrame::PowerSaveEnd()");
  glbSettings->DisableScreenSaver();
  if (m_nPowerState == 2)
    for (int pip = 1; pip <= 4 && m_pApp; ++pip)
      if (CFilterGraph* graph = m_pApp->GetPipGraph(pip)) (void)graph->StartGraph();
  m_nPowerState = -1;
  return 0;
}

void CMainFrame::UpdateSleepBlock() {
  if (!m_bWatchingSleep) return;
  // Held exactly while a suspend query would be refused.
  const bool refuse = glbSettings->DisablePS == 1 || (m_pApp && m_pApp->IsAnyGraphRecording());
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

void CMainFrame::StartPowerWatch() {
  const platform::PowerResult watch =
      platform::WatchSleep([this](bool beforeSleep) { OnPrepareForSleep(beforeSleep); });
  if (!watch.ok) {
    TraceErr("CMainFrame: sleep notices: %s", watch.error.c_str());
    return;
  }
  m_bWatchingSleep = true;
  const platform::PowerResult delay =
      platform::TakeInhibitor(platform::InhibitWhat::Sleep, platform::InhibitMode::Delay,
                              "Stopping the pictures", m_SleepDelay);
  if (!delay.ok) TraceErr("CMainFrame: sleep delay inhibitor: %s", delay.error.c_str());
  UpdateSleepBlock();
}

void CMainFrame::StopPowerWatch() {
  if (!m_bWatchingSleep) return;
  (void)platform::WatchSleep({});
  m_bWatchingSleep = false;
  m_SleepBlock.Release();
  m_SleepDelay.Release();
}

void CMainFrame::OnPrepareForSleep(bool beforeSleep) {
  if (beforeSleep) {
    // No query comes: the sleep itself counts as an accepted one unless we block it (then
    // someone overrode the block and the graphs stay as they are).
    m_nPowerState = m_SleepBlock.Held() ? 0 : 1;
    (void)PowerSaveBegin();
    m_SleepDelay.Release();
    return;
  }
  (void)PowerSaveEnd();
  const platform::PowerResult delay =
      platform::TakeInhibitor(platform::InhibitWhat::Sleep, platform::InhibitMode::Delay,
                              "Stopping the pictures", m_SleepDelay);
  if (!delay.ok) TraceErr("CMainFrame: sleep delay inhibitor: %s", delay.error.c_str());
  UpdateSleepBlock();
}
