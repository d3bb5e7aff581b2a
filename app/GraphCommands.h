// The main window's commands on the graphs themselves: playback of the current graph and the
// choice of a file to play, its picture (rendering on or off, the cut mode), the picture-in-
// picture slots, all recordings stopped, the TV stopped and started again around the MHP
// browser, the current item's properties, and a play file's end.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "app/ButtonBar.h"
#include "app/FrameWindow.h"
#include "platform/core/Types.h"

class CChannelTree;
class CCommandDispatcher;
class CCommandTable;
class CFilterGraph;
class CGraphSlots;
class CProgramServices;
class CTuningCommands;

class CGraphCommands {
 public:
  // graphSlots may be null; everything must outlive the commands.
  CGraphCommands(IFrameWindow& window, CCommandDispatcher& commands, CTuningCommands& tuning,
                 CProgramServices& services, CGraphSlots* graphSlots)
      : m_window(window), m_commands(commands), m_tuning(tuning), m_services(services),
        m_pSlots(graphSlots) {}
  CGraphCommands(const CGraphCommands&) = delete;
  CGraphCommands& operator=(const CGraphCommands&) = delete;

  // The left bar (its video render button) and the tree pane's channel tree, once made.
  void SetWindowParts(IButtonBar* leftBar, CChannelTree* tree) {
    m_pLeftBar = leftBar;
    m_pTree = tree;
  }
  // 120 to 124, 196, 200 to 209, 220, 323, 1043, 1044 and 1057.
  void RegisterCommands(CCommandTable& table);

  // 121 to 124: pause, play, stop, pause or play; the playback leaves a recording alone.
  void CmdPlayControl(UINT command);
  // 120: a file chosen and played in the current slot; refused while it records or time-shifts.
  void CmdPlayDlg();
  // Request 3 toggles the current graph's picture, 4 switches it on, 5 off.
  void CmdVideoRender(int request);
  // 1060: VIDEO_RENDER_ON or VIDEO_RENDER_OFF, the video render button follows; else ignored.
  void SetVideoRenderState(int state);
  // The slots' request: the graph's picture on or off; for the current graph the state too.
  void SetVideoRenderState(CFilterGraph* graph, int state);
  int GetVideoRenderState() const { return m_nVideoRenderState; }
  // The message of a play file's end: the graph named stops; with playNext the next file.
  void OnPlayFileEnd(uint64_t playNext, int64_t graphRef);
  // The graph a message names (slot and generation); null when it is gone.
  CFilterGraph* GraphOfRef(int64_t ref);

 private:
  void CmdHidePip();
  void CmdRestartTv();
  void CmdStopTv();
  void CmdItemProperties(CFilterGraph* graph);
  CFilterGraph* CurrentGraph();

  IFrameWindow& m_window;
  CCommandDispatcher& m_commands;
  CTuningCommands& m_tuning;
  CProgramServices& m_services;
  CGraphSlots* m_pSlots;
  IButtonBar* m_pLeftBar = nullptr;
  CChannelTree* m_pTree = nullptr;
  int m_nVideoRenderState = 4;  // VIDEO_RENDER_ON
};
