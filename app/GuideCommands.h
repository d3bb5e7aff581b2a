// The main window's guide: the guide window (one at a time, in guide or paper mode), its update
// cancelled, the guide files written, the current item's guide collected again, and the links
// the guide window calls back (planning a recording, the settings, a timed update's job check and
// its tuning), which lead to the window only while it is there.
//
// GUI thread only.
#pragma once

#include <QPointer>

#include <functional>
#include <string>

#include "app/ButtonBar.h"
#include "app/FrameWindow.h"
#include "platform/core/Types.h"

class CChannelTree;
class CCommandTable;
class CEpgViewDlg;
class CFilterGraph;
class CProgramServices;
struct EpgRecordRequest;

class CGuideCommands {
 public:
  CGuideCommands(IFrameWindow& window, CProgramServices& services)
      : m_window(window), m_services(services) {}
  // The guide window's links end with the commands.
  ~CGuideCommands() { ForgetLinks(); }
  CGuideCommands(const CGuideCommands&) = delete;
  CGuideCommands& operator=(const CGuideCommands&) = delete;

  // The left bar (its guide button) and the tree pane's channel tree, once made.
  void SetWindowParts(IButtonBar* leftBar, CChannelTree* tree) {
    m_pLeftBar = leftBar;
    m_pTree = tree;
  }
  // 118, 119, 1033, 1034 and 1036.
  void RegisterCommands(CCommandTable& table);

  // The guide window's links to the window's jobs and settings; ForgetLinks drops them.
  struct Links {
    std::function<void(const EpgRecordRequest&)> planRecording;
    std::function<BOOL(int page)> showSettings;
    std::function<int()> checkNextTimer;
    std::function<BOOL(const std::string& key, BOOL withStreams)> tuneService;
  };
  void SetLinks(Links links);
  void ForgetLinks();

  // 118 (guide) and 119 (paper): the guide window of the type, unless one is open.
  void CmdEpgOn(int type);
  // The guide window while it is open, else null.
  CEpgViewDlg* GuideWindow() const;
  BOOL IsShown() const;
  // The window's update thread runs.
  BOOL IsUpdateRunning() const;

 private:
  void CmdEpgRefreshItem(CFilterGraph* graph);
  void CmdEpgCancelUpdate();

  IFrameWindow& m_window;
  CProgramServices& m_services;
  IButtonBar* m_pLeftBar = nullptr;
  CChannelTree* m_pTree = nullptr;
  QPointer<CEpgViewDlg> m_pEpgView;
};
