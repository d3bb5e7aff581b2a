// The dispatcher: every command code of the buttons, the key maps, the registered command
// message and the frame's own code reaches its handler here.
#include <QApplication>
#include <QCursor>

#include "app/LeftBar.h"
#include "app/MainFrame.h"
#include "app/TelvanaApp.h"
#include "app/TelvanaDoc.h"
#include "app/VideoWnd.h"
#include "app/WindowBar.h"
#include "camdlg/CamDlg.h"
#include "channels/ChannelDialogs.h"
#include "channels/ChannelTree.h"
#include "channels/SearchSelectionDlg.h"
#include "channels/TreeItem.h"
#include "epg/EpgFiles.h"
#include "epg/EpgViewDlg.h"
#include "foundation/Trace.h"
#include "graph/PlayGraph.h"
#include "scheduler/TaskSummary.h"
#include "settings/ParamDevice.h"
#include "settings/SoundMixerApi.h"
#include "settings/controls/WinXPButton.h"
#include "teletext/DVBVideoTextDlg.h"

namespace {

// Recording, or a recording paused: the playback controls leave the graph alone.
bool IsRecordingOrPaused(CFilterGraph* graph) {
  return graph && (graph->IsRecording() || graph->IsPaused());
}

}  // namespace

void CMainFrame::ExecCommand(UINT command) { (void)DispatchCommand(command); }

int CMainFrame::DispatchCommand(UINT code) {
  int result = 0;
  RunAsCommand([&] { result = DispatchOne(code); });
  return result;
}

void CMainFrame::RunAsCommand(const std::function<void()>& work) {
  ++m_nCommandDepth;
  work();
  if (--m_nCommandDepth == 0 && m_bCloseAfterCommand) {
    m_bCloseAfterCommand = false;
    (void)PostToGui([this] { close(); });
  }
}

int CMainFrame::DispatchOne(UINT code) {
  const UINT command = code & 0xFFFF;
  CFilterGraph* graph = glbSettings->GetCurrentGraph(FALSE);
  switch (command) {
    case CMD_WNDONLYONOFF: CmdWndOnlyOnOff(); break;
    case CMD_TELETEXT_ON: CmdTeletextOn(); break;
    case CMD_TELETEXT_OFF: CmdTeletextOff(); break;
    case CMD_H264ONOFF:
      SetTreeFilter(&CBDASettings::ShowH264, CLeftBar::IDC_H264, glbSettings->ShowH264 != 1, TRUE);
      break;
    case CMD_SEARCHDLG_FIRSTSTART:
    case CMD_SEARCHDLG: (void)CmdSearchDlg(); break;
    case CMD_INFOONOFF: CmdInfoOnOff(); break;
    case CMD_FULLONOFF: CmdFullOnOff(); break;
    case CMD_DOCKONOFF: CmdDockOnOff(); break;
    case CMD_RADIOONOFF:
      return DispatchCommand(glbSettings->ShowRadio ? UINT(CMD_RADIOOFF) : UINT(CMD_RADIOON));
    case CMD_TVONOFF:
      return DispatchCommand(glbSettings->ShowTV ? UINT(CMD_TVOFF) : UINT(CMD_TVON));
    case CMD_TOGGLERADIOTV: CmdToggleRadioTv(); break;
    case CMD_DIGITALSEARCH: CmdKindSearch(TRUE); break;
    case CMD_ANALOGSEARCH: CmdKindSearch(FALSE); break;
    case CMD_EPG_GUID_ON: CmdEpgOn(CEpgViewDlg::TYPE_GUIDE); break;
    case CMD_EPG_PAPER_ON: CmdEpgOn(CEpgViewDlg::TYPE_PAPER); break;
    case CMD_PLAYDLG: CmdPlayDlg(); break;
    case CMD_PLAYPAUSE:
    case CMD_PLAYPLAY:
    case CMD_PLAYSTOP:
    case CMD_PAUSEONOFF: CmdPlayControl(command); break;
    case CMD_SEEKFW: CmdSeekFw(); break;
    case CMD_SEEKRW: CmdSeekRw(); break;
    case CMD_RECORDSTART: {
      std::string file;
      if (graph) (void)CmdRecordStart(graph, file, 0, FALSE);
      break;
    }
    case CMD_RECORDSTOP: CmdRecordStop(graph); break;
    case CMD_RECORDONOFF:
      return DispatchCommand(graph && graph->IsRecording() ? UINT(CMD_RECORDSTOP)
                                                           : UINT(CMD_RECORDSTART));
    case CMD_TOGGLEMUTE: {
      ISoundMixer* mixer = glbSettings->GetSoundMixer();
      return DispatchCommand(mixer && mixer->GetMute() ? UINT(CMD_MUTEOFF) : UINT(CMD_MUTEON));
    }
    case CMD_MUTEON: CmdMuteOn(); break;
    case CMD_MUTEOFF: CmdMuteOff(); break;
    case CMD_VOLUMEUP:
    case CMD_VOLUMEUP_BUTTON: CmdVolume(+5); break;
    case CMD_VOLUMEDOWN:
    case CMD_VOLUMEDOWN_BUTTON: CmdVolume(-5); break;
    case CMD_INFOON: CmdInfoOn(); break;
    case CMD_INFOOFF: CmdInfoOff(); break;
    case CMD_TREEON: CmdTreeOn(); break;
    case CMD_TREEOFF: CmdTreeOff(); break;
    case CMD_TOGGLEEXPAND:
    case CMD_COLLAPSETREEITEM:
    case CMD_EXPANDTREEITEM:
    case CMD_SELNEXTITEM:
    case CMD_SELPREVITEM:
    case CMD_SELLASTITEM: CmdTreeCommand(command); break;
    case CMD_SETCURRITEM: CmdSetCurrItem(TRUE, nullptr); break;
    case CMD_SETNEXTITEM:
    case CMD_SETPREVITEM:
    case CMD_SETLASTITEM:
      CmdTreeCommand(command - (UINT(CMD_SETNEXTITEM) - UINT(CMD_SELNEXTITEM)));
      CmdSetCurrItem(FALSE, nullptr);
      break;
    case CMD_VIDEOON:
      if (m_videoWnd[0]) m_videoWnd[0]->show();
      break;
    case CMD_VIDEOOFF:
      if (m_videoWnd[0]) m_videoWnd[0]->hide();
      break;
    case CMD_DOLBYONOFF:
      // AC-3 heard now: back to MPEG audio; any other sound: AC-3.
      ChangeDolby(TRUE,
                  graph && graph->GetAudioFormat() == AUDIO_FORMAT_AC3_RENDERED ? FALSE : TRUE);
      break;
    case CMD_TIMESHIFT: CmdTimeShift(); break;
    case CMD_CAMDLGONOFF: CmdCamDlgOnOff(); break;
    case CMD_STOPALLRECORDINGS:
      if (m_pApp) m_pApp->StopAllRecordings();
      break;
    case CMD_STOPPIP:
      if (m_pApp) m_pApp->StopPipMode();
      break;
    case CMD_PIPA:
    case CMD_PIPB:
    case CMD_PIPC:
    case CMD_PIPD:
      if (m_pApp)
        (void)m_pApp->ToggleGraph(int(command - CMD_PIPA) + 1, GRAPH_PLAY, TRUE, nullptr, 0);
      break;
    case CMD_HIDEPIP:
      if (m_pApp) {
        int allRendered = 0;
        BOOL on = m_pApp->HasOtherPipGraph(allRendered) && allRendered ? FALSE : TRUE;
        m_pApp->SetOtherPipVideoRender(on);
      }
      break;
    case CMD_ZOOM_PAN_SCAN:
      // A toggle request: the next picture-size check applies the cut mode.
      glbSettings->CutMode = glbSettings->CutMode | 0x10000;
      if (graph) graph->RequestAspectReset();
      break;
    case CMD_CIRESET: CmdCIReset(); break;
    case CMD_TVON:
    case CMD_TVOFF:
      SetTreeFilter(&CBDASettings::ShowTV, kTvButton, command == CMD_TVON, TRUE);
      break;
    case CMD_RADIOON:
    case CMD_RADIOOFF:
      SetTreeFilter(&CBDASettings::ShowRadio, kRadio, command == CMD_RADIOON, TRUE);
      break;
    case CMD_HEARTON:
    case CMD_HEARTOFF:
      SetTreeFilter(&CBDASettings::ShowHeart, kHeart, command == CMD_HEARTON, TRUE);
      break;
    case CMD_KEYON:
    case CMD_KEYOFF:
      SetTreeFilter(&CBDASettings::ShowKey, CLeftBar::IDC_KEY, command == CMD_KEYON, TRUE);
      break;
    case CMD_TREEONOFF: CmdTreeOnOff(); break;
    case CMD_ANALOGON:
    case CMD_ANALOGOFF:
      SetTreeFilter(&CBDASettings::ShowAnalogTV, CLeftBar::IDC_ANALOG, command == CMD_ANALOGON,
                    TRUE);
      break;
    case CMD_PLAYFILESON:
    case CMD_PLAYFILESOFF:
      SetTreeFilter(&CBDASettings::ShowPlayFiles, CLeftBar::IDC_PLAYFILES,
                    command == CMD_PLAYFILESON, TRUE);
      break;
    case CMD_NETWORKON:
    case CMD_NETWORKOFF:
      SetTreeFilter(&CBDASettings::ShowNetwork, CLeftBar::IDC_NETWORK, command == CMD_NETWORKON,
                    TRUE);
      break;
    case CMD_VIDEORENDERONOFF: CmdVideoRender(3); break;
    case CMD_HEARTONOFF:
      return DispatchCommand(glbSettings->ShowHeart ? UINT(CMD_HEARTOFF) : UINT(CMD_HEARTON));
    case CMD_KEYONOFF:
      return DispatchCommand(glbSettings->ShowKey == 1 ? UINT(CMD_KEYOFF) : UINT(CMD_KEYON));
    case CMD_ANALOGONOFF:
      return DispatchCommand(glbSettings->ShowAnalogTV ? UINT(CMD_ANALOGOFF) : UINT(CMD_ANALOGON));
    case CMD_PLAYFILESONOFF:
      return DispatchCommand(glbSettings->ShowPlayFiles ? UINT(CMD_PLAYFILESOFF)
                                                        : UINT(CMD_PLAYFILESON));
    case CMD_NETWORKONOFF:
      return DispatchCommand(glbSettings->ShowNetwork ? UINT(CMD_NETWORKOFF) : UINT(CMD_NETWORKON));
    case CMD_ONLYONTOPONOFF:
      return DispatchCommand(glbSettings->WndOnlyOnTop == 1 ? UINT(CMD_ONLYONTOPOFF)
                                                            : UINT(CMD_ONLYONTOPON));
    case CMD_ONLYONTOPON: CmdOnlyOnTopOn(); break;
    case CMD_ONLYONTOPOFF: CmdOnlyOnTopOff(); break;
    case CMD_MAINONTOPONOFF:
      return DispatchCommand(glbSettings->WndMainOnTop == 1 ? UINT(CMD_MAINONTOPOFF)
                                                            : UINT(CMD_MAINONTOPON));
    case CMD_MAINONTOPON: CmdMainOnTopOn(); break;
    case CMD_MAINONTOPOFF: CmdMainOnTopOff(); break;
    case CMD_POWEROFF:
      // As the window system's close: after the command's caller has returned.
      (void)PostToGui([this] { close(); });
      break;
    case CMD_MOUSECONTROLON:
      m_nLayoutId = 7;
      (void)glbSettings->SetCursor(Qt::CrossCursor);
      break;
    case CMD_MOUSECONTROLOFF:
      m_nLayoutId = 1;
      (void)glbSettings->SetCursor(Qt::ArrowCursor);
      break;
    case CMD_MOUSEUP:
    case CMD_MOUSEDOWN:
    case CMD_MOUSELEFT:
    case CMD_MOUSERIGHT:
    case CMD_MOUSELBCLICK:
      if (m_pMouse) m_pMouse->Execute(CMouseEvent::ActionOfCommand(WORD(command)));
      break;
    case CMD_STARTUPDONE: break;
    case CMD_EPGBUTTONON:
    case CMD_EPGBUTTONOFF:
      (void)ShowButton(m_pLeftBar, CLeftBar::IDC_EPG, command == CMD_EPGBUTTONON);
      break;
    case CMD_EPGWRITEFILES:
      if (IEpgHelper* epg = glbSettings->GetEpgHelper()) epg->StartWriteEPGFiles();
      break;
    case CMD_EPGREFRESHITEM: CmdEpgRefreshItem(); break;
    case CMD_EPGCANCELUPDATE:
      if (m_pEpgView && m_pEpgView->isVisible() && m_pEpgView->IsUpdateRunning())
        m_pEpgView->CancelUpdate();
      break;
    case CMD_RESTARTTV: {
      TraceMsg("Info: CMainFrame: the TV starts again");
      (void)glbSettings->OpenAllHardware();
      int result = 0;
      if (auto* app = dynamic_cast<CTelvanaApp*>(m_pApp)) (void)app->StartNormalMode(result);
      break;
    }
    case CMD_STOPTV:
      TraceMsg("Info: CMainFrame: the TV stops");
      if (m_pApp) m_pApp->FreeAll_Graph();
      glbSettings->CloseAllHardware();
      break;
    case CMD_POWER: CmdStartMhp(); break;
    case CMD_AUTOEPGUPDATE: StartAutoEPGUpdate(); break;
    case CMD_STANDBY: CmdStandby(); break;
    case CMD_SHUTDOWN: CmdShutdown(); break;
    case CMD_HIBERNATE: CmdHibernate(); break;
    case CMD_TASKSUMMARY: {
      CTaskSummary summary(this);
      (void)summary.DoModal();
      break;
    }
    case CMD_ITEMPROPERTIES: {
      auto* tree = dynamic_cast<CChannelTree*>(m_pTreeView);
      CTreeItem* item = tree ? tree->GetCurrTreeItem() : nullptr;
      if (graph && item) item->ItemDlg(this);
      break;
    }
    case CMD_PARAMETERDLG: ShowParameterDlg(this); break;
    case ID_APP_ABOUT: OnAppAbout(); break;
    default:
      if (command >= CMD_RENDERA && command <= CMD_RENDERD) {
        BOOL on = TRUE;
        if (m_pApp) m_pApp->SetPipVideoRender(int(command - CMD_RENDERA) + 1, on, TRUE);
        break;
      }
      if (command >= CMD_ACCEPTED_FIRST && command <= CMD_ACCEPTED_LAST) break;
      if (command >= CMD_0 && command <= CMD_9) {
        OnDigit(int(command - CMD_0));
        break;
      }
      TraceMsg("Info: ExecCommand unknown!");
      TraceMsg("Info: ExecCommand return -1 !");
      return -1;
  }
  UpdateSleepBlock();
  return 0;
}

BOOL CMainFrame::PostCommand(UINT command, int64_t argument) {
  return PostFrameMessage(glbSettings->m_uMsgExecCmd, command, argument);
}

// ----- Tree filters and tree commands -----

void CMainFrame::SetTreeFilter(RelaxedValue<int> CBDASettings::*setting, UINT button, BOOL on,
                               BOOL refresh) {
  glbSettings->*setting = on ? 1 : 0;
  if (m_pLeftBar) m_pLeftBar->SetButtonState(button, on);
  if (refresh && m_pApp) m_pApp->UpdateTreeView(glbSettings->GetCurrentGraph(FALSE));
}

void CMainFrame::CmdToggleRadioTv() {
  // Afterwards exactly one of the two is on.
  if (glbSettings->ShowRadio == glbSettings->ShowTV) {
    CmdRadioOff(FALSE);
    CmdTVOn(TRUE);
    return;
  }
  const BOOL radio = glbSettings->ShowRadio ? FALSE : TRUE;
  const BOOL tv = glbSettings->ShowTV ? FALSE : TRUE;
  SetTreeFilter(&CBDASettings::ShowRadio, kRadio, radio, FALSE);
  SetTreeFilter(&CBDASettings::ShowTV, kTvButton, tv, TRUE);
}

void CMainFrame::CmdTreeCommand(UINT command) {
  auto* tree = dynamic_cast<CChannelTree*>(m_pTreeView);
  if (!tree) return;
  switch (command) {
    case CMD_TOGGLEEXPAND: (void)tree->ToggleVisibleItem(); break;
    case CMD_COLLAPSETREEITEM: (void)tree->CollapseVisibleItem(); break;
    case CMD_EXPANDTREEITEM: (void)tree->ExpandVisibleItem(); break;
    case CMD_SELNEXTITEM:
    case CMD_SELPREVITEM:
      if (command == CMD_SELNEXTITEM ? tree->SelNextVisibleItem() : tree->SelPrevVisibleItem())
        (void)ShowItemInParameterDlg(tree->GetCurrSelTreeItem());
      break;
    case CMD_SELLASTITEM: (void)tree->SelLastVisibleItem(); break;
    default: break;
  }
}

// ----- Playback -----

void CMainFrame::CmdPlayControl(UINT command) {
  CFilterGraph* graph = glbSettings->GetCurrentGraph(FALSE);
  if (!graph) return;
  switch (command) {
    case CMD_PLAYPAUSE:
      if (IsRecordingOrPaused(graph))
        TraceMsg("CmdPlayPause:: Do Nothing!");
      else
        (void)graph->PauseGraph();
      break;
    case CMD_PLAYPLAY:
      if (IsRecordingOrPaused(graph))
        TraceMsg("CmdPlayPlay:: Do Nothing!");
      else
        (void)graph->StartGraph();
      break;
    case CMD_PLAYSTOP: (void)graph->StopGraph(); break;
    case CMD_PAUSEONOFF:
      if (IsRecordingOrPaused(graph)) break;
      CmdPlayControl(graph->IsRunning() ? UINT(CMD_PLAYPAUSE) : UINT(CMD_PLAYPLAY));
      break;
    default: break;
  }
}

void CMainFrame::CmdPlayDlg() {
  CFilterGraph* graph = glbSettings->GetCurrentGraph(FALSE);
  if (graph && (graph->IsTimeShift() || graph->IsRecording())) {
    Attention("IDS_MB_RECORDACTIVE");
    return;
  }
  std::string path;
  if (!ChooseMediaFile(path)) return;
  if (CParamDevice* device = glbSettings->GetDevicePtr(glbSettings->LastPIP)) {
    std::snprintf(device->m_szPlayFile, sizeof device->m_szPlayFile, "%.255s", path.c_str());
  }
  if (!m_pApp || !m_pApp->UpdateGraph(GRAPH_PLAY, ChannelInfo{})) {
    ExecCommand(CMD_SETCURRITEM);
    return;
  }
  CFilterGraph* play = glbSettings->GetCurrentGraph(FALSE);
  if (play) AddToMediaFolders(path, *play);
  // The graph knows what the file holds; its extension alone does not (an audio file, or a
  // video file whose extension is written in capitals).
  ExecCommand(play && !play->HasVideo() && play->HasAudio() ? UINT(CMD_VIDEOOFF)
                                                            : UINT(CMD_VIDEOON));
}

// ----- Sound -----

void CMainFrame::RefreshVolumeDisplay() {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer || !m_pWindowBar) return;
  BYTE left = 0, right = 0;
  mixer->GetVolume(left, right);
  m_pWindowBar->UpdateVolumeTips(left);
  m_pWindowBar->SetButtonState(CWindowBar::IDC_MUTE, mixer->GetMute());
}

void CMainFrame::CmdVolume(int step) {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer) return;
  BYTE left = 0, right = 0;
  mixer->GetVolume(left, right);
  const int volume = std::clamp(int(left) + step, 0, 100);
  mixer->SetVolume(DWORD(volume));
  if (mixer->GetMute()) (void)mixer->SetMute(FALSE);
  RefreshVolumeDisplay();
}

void CMainFrame::CmdMuteOn() {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer) return;
  (void)mixer->SetMute(TRUE);
  RefreshVolumeDisplay();
}

void CMainFrame::CmdMuteOff() {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer) return;
  (void)mixer->SetMute(FALSE);
  RefreshVolumeDisplay();
  // Our sound is on: the other instances go quiet.
  if (glbSettings->MuteAllApps) (void)glbSettings->BroadcastAllAppMuteOn();
}

// ----- Pictures -----

void CMainFrame::CmdVideoRender(int request) {
  CFilterGraph* graph = glbSettings->GetCurrentGraph(FALSE);
  if (!graph) return;
  BOOL on = request == 4;
  if (request == 3) on = m_nVideoRenderState == VIDEO_RENDER_ON ? FALSE : TRUE;
  if (graph->IsH264Service())
    (void)graph->SwitchH264RenderPin(on);
  else
    (void)graph->SwitchVideoRenderPin(on);
  m_nVideoRenderState = on ? VIDEO_RENDER_ON : VIDEO_RENDER_OFF;
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_VIDEORENDER, on);
}

// ----- Dialogs and windows -----

BOOL CMainFrame::ScanWithReceiversFree(BOOL digital, const std::function<BOOL()>& scan) {
  // The receivers' CI and the remote control rest while a digital scan tunes them.
  if (digital) {
    (void)glbSettings->CloseCI();
    glbSettings->CloseIR();
  }
  const BOOL ran = scan();
  if (digital) {
    glbSettings->OpenIR();
    (void)glbSettings->OpenCI();
  }
  return ran;
}

void CMainFrame::CmdKindSearch(BOOL digital) {
  m_LockCheck.Enable(FALSE);
  (void)ScanWithReceiversFree(digital, [this, digital] {
    return RunChannelSearchOf(this, digital ? CSearchSelectionDlg::CHOICE_DIGITAL
                                            : CSearchSelectionDlg::CHOICE_ANALOG);
  });
  if (m_pTreeView) m_pTreeView->RefreshVisibleTree(FALSE);
  CmdSetCurrItem(TRUE, nullptr);
  m_LockCheck.Enable(TRUE);
}

BOOL CMainFrame::CmdSearchDlg() {
  // Refused (with its message box) while any slot records.
  m_LockCheck.Enable(FALSE);
  const BOOL ran = ScanWithReceiversFree(glbSettings->HasDigitalDevice(),
                                         [this] { return RunChannelSearch(this); });
  if (ran) {
    CmdHeartOff(TRUE);
    CmdSetCurrItem(TRUE, nullptr);
  }
  m_LockCheck.Enable(TRUE);
  return ran;
}

void CMainFrame::CmdCamDlgOnOff() {
  if (!m_pCamDlg) return;
  auto* dialog = static_cast<QDialog*>(m_pCamDlg.get());
  const bool show = !dialog->isEnabled();
  dialog->setEnabled(show);
  dialog->setVisible(show);
}

void CMainFrame::CmdCIReset() {
  if (!m_pCamDlg) return;
  const BDAAPI_HANDLE handle = CCamDlg::GetDeviceHandle();
  if (handle == BDAAPI_INVALID_HANDLE) return;
  if (m_pLeftBar) m_pLeftBar->SetButtonState(CLeftBar::IDC_CAM, FALSE);  // its first pictures
  (void)m_pCamDlg->CloseCI(handle);
  (void)m_pCamDlg->OpenCI(handle);
}

void CMainFrame::CmdEpgOn(int type) {
  if (m_pEpgView) return;
  m_pEpgView = new CEpgViewDlg(type, this);
  m_pEpgView->setAttribute(Qt::WA_DeleteOnClose);
  if (!m_pEpgView->Create()) {
    TraceErr("CMainFrame::CmdEpgOn: the guide window cannot be made");
    m_pEpgView->deleteLater();
    return;
  }
  m_pEpgView->show();
}

void CMainFrame::CmdEpgRefreshItem() {
  CFilterGraph* graph = glbSettings->GetCurrentGraph(FALSE);
  auto* tree = dynamic_cast<CChannelTree*>(m_pTreeView);
  CTreeItem* item = tree ? tree->GetCurrTreeItem() : nullptr;
  if (!graph || !item) return;
  (void)ShowButton(m_pLeftBar, CLeftBar::IDC_EPG, FALSE);
  graph->StopTeletextAndEPG();
  DeleteEPGFiles(glbSettings->m_strEpgPath, {item->GetKey()});
  graph->StartTeletextAndEPG();
}
