// The main window's procedure for the registered messages other threads and programs post,
// and the dispatcher's table: the window's own commands and those of its owned objects.
#include "app/LeftBar.h"
#include "app/MainFrame.h"
#include "app/WindowBar.h"
#include "ui/WinXPButton.h"
#include "channels/ChannelDialogs.h"
#include "channels/PlaySearchDlg.h"
#include "foundation/Trace.h"
#include "remote/RemoteSubsystem.h"
#include "seams/CommandCodes.h"
#include "settings/DeviceRemovalWatch.h"
#include "settings/ProgramServices.h"
#include "settings/SoundMixerApi.h"
#include "settings/pages/RemoteKeyEvent.h"

// ----- The dispatcher's table -----

void CMainFrame::RegisterCommands() {
  CCommandTable& table = m_commands.Table();
  m_commands.SetAfterCommand([this] { m_power.UpdateSleepBlock(); });
  // The window's own.
  table.Add(CMD_WNDONLYONOFF, [this] { CmdWndOnlyOnOff(); });
  table.Add(CMD_TELETEXT_ON, [this] { CmdTeletextOn(); });
  table.Add(CMD_TELETEXT_OFF, [this] { CmdTeletextOff(); });
  table.Add(CMD_FULLONOFF, [this] { CmdFullOnOff(); });
  table.Add(CMD_DOCKONOFF, [this] { CmdDockOnOff(); });
  table.Add(CMD_INFOON, [this] { CmdInfoOn(); });
  table.Add(CMD_INFOOFF, [this] { CmdInfoOff(); });
  table.Add(CMD_TREEON, [this] { CmdTreeOn(); });
  table.Add(CMD_TREEOFF, [this] { CmdTreeOff(); });
  table.Add(CMD_VIDEOON, CMD_VIDEOOFF, [this](UINT command, CFilterGraph*) {
    CmdVideoWindow(command);
  });
  table.Add(CMD_CAMDLGONOFF, [this] { CmdCamDlgOnOff(); });
  table.Add(CMD_CIRESET, [this] { CmdCIReset(); });
  table.AddSettingToggle(CMD_ONLYONTOPONOFF, &CBDASettings::WndOnlyOnTop, CMD_ONLYONTOPOFF,
                         CMD_ONLYONTOPON, true);
  table.Add(CMD_ONLYONTOPON, [this] { CmdOnlyOnTopOn(); });
  table.Add(CMD_ONLYONTOPOFF, [this] { CmdOnlyOnTopOff(); });
  table.AddSettingToggle(CMD_MAINONTOPONOFF, &CBDASettings::WndMainOnTop, CMD_MAINONTOPOFF,
                         CMD_MAINONTOPON, true);
  table.Add(CMD_MAINONTOPON, [this] { CmdMainOnTopOn(); });
  table.Add(CMD_MAINONTOPOFF, [this] { CmdMainOnTopOff(); });
  // As the window system's close: after the command's caller has returned.
  table.Add(CMD_POWEROFF, [this] { (void)m_commands.PostToGui([this] { close(); }); });
  table.Add(CMD_PARAMETERDLG, [this] { ShowParameterDlg(m_services, this); });
  table.Add(ID_APP_ABOUT, [this] { OnAppAbout(); });
  table.AddNoAction(CMD_STARTUPDONE, CMD_STARTUPDONE);
  table.AddNoAction(CMD_ACCEPTED_FIRST, CMD_ACCEPTED_LAST);
  // Those of the owned objects.
  m_display.RegisterCommands(table);
  m_tuning.RegisterCommands(table);
  m_filters.RegisterCommands(table);
  m_scans.RegisterCommands(table);
  m_sound.RegisterCommands(table);
  m_graphs.RegisterCommands(table);
  m_guide.RegisterCommands(table);
  m_input.RegisterCommands(table);
  m_jobs.RegisterCommands(table);
  m_mhp.RegisterCommands(table);
}

void CMainFrame::ExecCommand(UINT command) { (void)m_commands.DispatchCommand(command); }

// ----- The mailbox -----

void CMainFrame::OnRegistryCallback(const CCmdLineParams* params) {
  auto* frame = glbSettings ? dynamic_cast<CMainFrame*>(glbSettings->ProgramServices().m_pMainFrame.load()) : nullptr;
  if (!frame || !params) {
    TraceMsg("CMainFrame::OnRegistryCallback()  pMainWnd = NULL");
    return;
  }
  // While the browser's launcher runs, the job waits there; its end hands it back here.
  if (frame->m_mhp.HoldJob(*params)) return;
  frame->m_jobs.OnMailboxJob(*params);
}

// ----- The window procedure -----

BOOL CMainFrame::PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) {
  // Queued to the GUI thread; one sender's messages keep their order.
  return m_commands.PostToGui(
      [this, message, wParam, lParam] { SendFrameMessage(message, wParam, lParam); });
}

void CMainFrame::SendFrameMessage(UINT message, uint64_t wParam, int64_t lParam) {
  OnFrameMessage(message, wParam, lParam);
  // A recording may have started or stopped: suspend follows.
  m_power.UpdateSleepBlock();
}

void CMainFrame::OnFrameMessage(UINT message, uint64_t wParam, int64_t lParam) {
  const CBDASettings& s = *glbSettings;
  if (message == 0) {
    m_commands.QueueUnhandled(message, "message");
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
    m_graphs.OnPlayFileEnd(wParam, lParam);
  } else if (message == s.m_uMsgExecCmd) {
    OnExecCmdMessage(wParam, lParam);
  } else if (message == s.m_uMsgNotifyIcon) {
    OnTrayNotify(int(lParam));
  } else if (message == s.m_uMsgRButtonUp) {
    OnRightClick(UINT(wParam));
  } else if (message == s.m_uMsgResetSleepTimer) {
    m_periodic.SleepTimerOff();
  } else if (message == s.m_uMsgCloseApp || message == s.m_uMsgInstance) {
    (void)m_commands.PostToGui([this] { close(); });
  } else if (message == s.m_uMsgAllAppMuteOn) {
    // The instance messages drop our own request; whatever arrives is another instance's.
    m_sound.CmdMuteOn();
  } else if (message == MixerControlChangeMessage()) {
    m_sound.OnMixerChange(wParam, lParam);
  } else if (message == CDeviceRemovalWatch::MessageId()) {
    OnDeviceRemoved(wParam);
  } else if (message == CRemoteCtrl::DeviceChangeMessageId()) {
    HandleDeviceChangeUSBIR(wParam);
  } else {
    m_commands.QueueUnhandled(message, "message");
  }
}

void CMainFrame::OnExecCmdMessage(uint64_t wParam, int64_t lParam) {
  const UINT command = UINT(wParam) & 0xFFFF;
  switch (command) {
    case CMD_RECORDSTOP: {
      // The graph named may be gone meanwhile: then there is nothing to stop.
      if (CFilterGraph* graph = m_graphs.GraphOfRef(lParam)) CmdRecordStop(graph);
      break;
    }
    case CMD_STOPALLRECORDINGS:
      if (m_pApp) m_pApp->StopAllRecordings();
      break;
    case CMD_GRAPHSTATUS: OnGraphStatus(UnpackGraphStatus(lParam)); break;
    case CMD_OSDDELAYED: m_display.OnOsdDelayed(lParam); break;
    case CMD_OSDINFO: m_display.OnOsdInfo(lParam); break;
    case CMD_CAMSTATE: SetCamState(int(lParam)); break;
    case CMD_INFOREPAINT:
      if (m_pInfoView && m_pInfoView->GetWidget()) m_pInfoView->GetWidget()->update();
      break;
    case CMD_UPDATETREEVIEW:
      if (m_pApp) m_pApp->UpdateTreeView(CurrentGraph());
      break;
    case CMD_MEDIARESCAN: (void)OpenPlaySearchDlg(m_services, this); break;
    case CMD_VIDEORENDERSTATE:
      m_graphs.SetVideoRenderState(int(lParam));
      break;
    default: (void)m_commands.DispatchCommand(command);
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
      (void)m_commands.DispatchCommand(pair.command);
      return;
    }
  if (button == CLeftBar::IDC_SLEEP) {
    m_periodic.SleepTimerOff();
    return;
  }
  TraceErr("Error:: Unknown m_uMsgRButtonUp!");
}

void CMainFrame::OnDeviceRemoved(uint64_t receiver) {
  // The receiver this program was started for is gone: its recordings end with what they
  // have, and the program closes (a recording would otherwise keep it open, dead).
  TraceErr("CMainFrame: receiver %llu was removed, the program closes",
           static_cast<unsigned long long>(receiver));
  if (m_pApp) m_pApp->StopAllRecordings();
  (void)m_commands.PostToGui([this] { close(); });
}

void CMainFrame::HandleDeviceChangeUSBIR(uint64_t event) {
  if (event != CRemoteCtrl::DEVICE_ARRIVAL && event != CRemoteCtrl::DEVICE_REMOVE_COMPLETE) return;
  if (!glbSettings->GetDevicePtr(1)) return;
  TraceMsg("CMainFrame::HandleDeviceChangeUSBIR: Closing/Opening IR");
  glbSettings->CloseIR();
  glbSettings->OpenIR();
}
