// The program's live objects: the application, the main window and its panes, and the graphs of
// the picture-in-picture slots. Each object registers its pointer here when it is created and
// clears it when it is destroyed; the lower folders reach them through the seam interfaces, so
// the settings object keeps only the options.
#pragma once

#include <atomic>

#include "platform/core/Types.h"

// The objects' interfaces are in seams/MainFrameApi.h, for the files that call them.
class CBDASettings;
class IBDAInfoView;
class IBDATreeView;
class ICamDlg;
class IFilterGraph;
class IMainFrame;
class IParameterDlg;
class ITelvanaApp;
class ITelvanaDoc;
class ITelvanaView;

class CProgramServices {
 public:
  // The settings give the current picture-in-picture slot and the start-up phase; they must
  // outlive this object.
  explicit CProgramServices(const CBDASettings& settings) : m_settings(settings) {}
  CProgramServices(const CProgramServices&) = delete;
  CProgramServices& operator=(const CProgramServices&) = delete;

  // Any thread. The registered object, else null with a trace; the application falls back to
  // the Qt application while it has not registered itself yet.
  ITelvanaApp* GetApp();
  IMainFrame* GetMainWnd();
  ITelvanaDoc* GetDocument();
  IParameterDlg* GetParamDlg();
  IBDATreeView* GetTreeView();
  IBDAInfoView* GetInfoView();

  // The graph of the slot when it exists, is built and has a type; otherwise null, traced as
  // information during the start-up phase or when reportError is 0, else as an error.
  IFilterGraph* GetGraph(int pip, BOOL reportError);
  // The graph of the current slot (the settings' LastPIP).
  IFilterGraph* GetCurrentGraph(BOOL reportError);
  // The current graph when it has the type (GRAPH_DIGITAL ...); else null and the error trace.
  IFilterGraph* GetGraphOfType(int type, const char* missingTrace);

  std::atomic<ITelvanaApp*> m_pApp{nullptr};
  std::atomic<IMainFrame*> m_pMainFrame{nullptr};
  std::atomic<ITelvanaDoc*> m_pDocument{nullptr};
  std::atomic<IParameterDlg*> m_pParamDlg{nullptr};
  std::atomic<IBDATreeView*> m_pTreeView{nullptr};
  std::atomic<IBDAInfoView*> m_pInfoView{nullptr};
  std::atomic<ITelvanaView*> m_pVideoView{nullptr};
  std::atomic<ICamDlg*> m_pCamDlg{nullptr};  // the CAM dialog, see settings/CamDlgApi.h

 private:
  const CBDASettings& m_settings;
};
