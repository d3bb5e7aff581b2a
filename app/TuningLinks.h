// What the tuning asks of the main window, met by the objects that own each part: the GUI queue
// and the dispatcher, the window (its refusals and info forwarders), the OSD of the display, the
// periodic checks' switches, and the window's bars, teletext window and channel tree.
//
// GUI thread, except PostCommandToGui (any thread).
#pragma once

#include "app/TuningCommands.h"

class CCommandDispatcher;
class CFrameDisplay;
class CPeriodicChecks;
class IFrameWindow;
class IMainFrame;

// The window's teletext window while it is open, else null.
class ITeletextOwner {
 public:
  virtual CDVBVideoTextDlg* TeletextDialog() = 0;

 protected:
  ~ITeletextOwner() = default;
};

class CTuningLinks final : public ITuningHost {
 public:
  CTuningLinks(IFrameWindow& window, IMainFrame& frame, ITeletextOwner& teletext,
               CCommandDispatcher& commands, CFrameDisplay& display, CPeriodicChecks& checks)
      : m_window(window), m_frame(frame), m_teletext(teletext), m_commands(commands),
        m_display(display), m_checks(checks) {}

  // The window's bars and the tree pane's channel tree, once made.
  void SetWindowParts(IButtonBar* leftBar, CWindowBar* windowBar, CChannelTree* tree) {
    m_pLeftBar = leftBar;
    m_pWindowBar = windowBar;
    m_pTree = tree;
  }

  bool OnGuiThread() override;
  void PostCommandToGui(std::function<void()> work) override;
  void RunAsCommand(const std::function<void()>& work) override;
  void Attention(const char* textKey) override;
  void ExecCommand(UINT command) override;
  CChannelTree* ChannelTree() override { return m_pTree; }
  IButtonBar* LeftBar() override { return m_pLeftBar; }
  CWindowBar* WindowBar() override { return m_pWindowBar; }
  CDVBVideoTextDlg* TeletextWindow() override { return m_teletext.TeletextDialog(); }
  void ShowOsd(QWidget* window, DWORD milliseconds) override;
  void HoldOsdForTuning() override;
  void ReleaseOsdAfterTuning() override;
  void SetEpgInfoValid(BOOL valid) override;
  void SetInfoChannel(const ChannelInfo& info) override;
  void EnableLockCheck(BOOL on) override;
  void EnableDriverStatus(BOOL on) override;

 private:
  IFrameWindow& m_window;
  IMainFrame& m_frame;
  ITeletextOwner& m_teletext;
  CCommandDispatcher& m_commands;
  CFrameDisplay& m_display;
  CPeriodicChecks& m_checks;
  IButtonBar* m_pLeftBar = nullptr;
  CWindowBar* m_pWindowBar = nullptr;
  CChannelTree* m_pTree = nullptr;
};
