/*
 * Hands out the registered program objects and finds the graph of a picture-in-picture slot. The
 * getters read an atomic pointer and trace when it is null. Graph lookups build on each other: by
 * type through the current slot, by slot through the application, so a null at any stage ends as a
 * null for the caller.
 */
#include "settings/ProgramServices.h"

#include <QCoreApplication>

#include "foundation/Trace.h"
#include "seams/FilterGraph.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"

ITelvanaApp* CProgramServices::GetApp() {
  // Loaded once into a local, so the pointer tested is the pointer returned even if another thread
  // clears the member in between.
  if (ITelvanaApp* app = m_pApp.load()) return app;
  // Before the application registers itself it is still the current Qt application.
  TraceErr("Error: Sonderfall use AfxGetApp");
  // The cast gives null both when no Qt application exists and when it does not implement
  // ITelvanaApp. The result is not stored, so the trace repeats on each call until the application
  // registers.
  if (auto* app = dynamic_cast<ITelvanaApp*>(QCoreApplication::instance())) return app;
  TraceErr("GetApp() == NULL");
  return nullptr;
}

IMainFrame* CProgramServices::GetMainWnd() {
  IMainFrame* frame = m_pMainFrame.load();
  if (!frame) TraceMsg("Info: GetMainWnd() == NULL");
  return frame;
}

ITelvanaDoc* CProgramServices::GetDocument() {
  ITelvanaDoc* document = m_pDocument.load();
  if (!document) TraceMsg("Info: GetDocument() == NULL");
  return document;
}

IParameterDlg* CProgramServices::GetParamDlg() {
  IParameterDlg* dialog = m_pParamDlg.load();
  if (!dialog) TraceErr("Info: GetParamDlg() == NULL");
  return dialog;
}

IBDATreeView* CProgramServices::GetTreeView() {
  IBDATreeView* tree = m_pTreeView.load();
  if (!tree) TraceErr("CBDASettings::GetTreeView() pBDATreeView = NULL");
  return tree;
}

IBDAInfoView* CProgramServices::GetInfoView() {
  IBDAInfoView* info = m_pInfoView.load();
  if (!info) TraceErr("CBDASettings::CBDAInfoView() pBDAInfoView = NULL");
  return info;
}

IFilterGraph* CProgramServices::GetGraph(int pip, BOOL reportError) {
  ITelvanaApp* app = GetApp();
  IFilterGraph* graph = app ? app->GetPipGraph(pip) : nullptr;
  // IsBuilt() and the type are asked only after the null test, which also covers a missing
  // application.
  if (graph && graph->IsBuilt() && graph->GetTypeGraph() != GRAPH_NONE) return graph;
  // The start-up phase outranks reportError: even a TRUE is traced as information then.
  if (!reportError || m_settings.m_bStartupPhase)
    TraceMsg("Info: CBDASettings:: GetGraph not build!");
  else
    TraceErr("CBDASettings:: GetGraph not build!");
  return nullptr;
}

IFilterGraph* CProgramServices::GetCurrentGraph(BOOL reportError) {
  return GetGraph(m_settings.LastPIP, reportError);
}

IFilterGraph* CProgramServices::GetGraphOfType(int type, const char* missingTrace) {
  // A missing graph is traced here by GetGraph and again below with the caller's text, which is an
  // error trace even during start-up.
  IFilterGraph* graph = GetCurrentGraph(TRUE);
  if (graph && graph->GetTypeGraph() == type) return graph;
  // Passed as an argument, so a percent sign in the text is not taken as a format.
  TraceErr("%s", missingTrace);
  return nullptr;
}
