// The graphs of the picture-in-picture slots and the queries of the current one.
#include "foundation/Trace.h"
#include "seams/FilterGraph.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"

// Answers questions about graphs by fetching one from m_services on each call and passing the
// question on; no graph pointer is kept here. The first getters ask for a graph by type and hand
// over the error text, while the later queries use the current graph. Without a graph the yes/no
// queries answer FALSE, so FALSE can mean "no" or "nothing to ask".
IFilterGraph* CBDASettings::GetDigitalGraph() {
  return m_services.GetGraphOfType(GRAPH_DIGITAL,
                                   "CBDASettings::GetDigitalGraph() GetDigitalGraph = NULL");
}

IFilterGraph* CBDASettings::GetAnalogGraph() {
  return m_services.GetGraphOfType(GRAPH_ANALOG,
                                   "CBDASettings::GetAnalogGraph() AnalogGraph = NULL");
}

IFilterGraph* CBDASettings::GetNetworkGraph() {
  return m_services.GetGraphOfType(GRAPH_NETWORK,
                                   "CBDASettings::GetNetworkGraph() NetworkGraph = NULL");
}

IFilterGraph* CBDASettings::GetPlayGraph() {
  return m_services.GetGraphOfType(GRAPH_PLAY,
                                   "CBDASettings::GetPlayGraph() PlayGraph = NULL");
}

// Use `position` only after TRUE; without a current graph it is left untouched.
BOOL CBDASettings::GetGraphPosition(std::string& position) {
  if (IFilterGraph* graph = m_services.GetCurrentGraph(TRUE)) {
    if (graph->GetGraphPosition(position)) return TRUE;
    TraceErr("CBDASettings::GetGraphPosition() failed");
  }
  TraceErr("CBDASettings::GetGraphPosition() invalid Handle!");
  return FALSE;
}

BOOL CBDASettings::IsGraphRunning(BOOL reportError) {
  IFilterGraph* graph = m_services.GetCurrentGraph(reportError);
  return graph ? graph->IsRunning() : FALSE;
}

BOOL CBDASettings::IsRecording(BOOL reportError) {
  IFilterGraph* graph = m_services.GetCurrentGraph(reportError);
  return graph ? graph->IsRecording() : FALSE;
}

BOOL CBDASettings::IsRecordPaused(BOOL reportError) {
  IFilterGraph* graph = m_services.GetCurrentGraph(reportError);
  return graph ? graph->IsPaused() : FALSE;
}

// Compares the graph's state, whereas IsRecordPaused relies on the graph's own IsPaused, so the
// two are separate questions.
BOOL CBDASettings::IsGraphPaused(BOOL reportError) {
  IFilterGraph* graph = m_services.GetCurrentGraph(reportError);
  return graph && graph->GetGraphState() == GRAPH_STATE_PAUSED;
}

BOOL CBDASettings::IsTimeShift(BOOL reportError) {
  IFilterGraph* graph = m_services.GetCurrentGraph(reportError);
  return graph ? graph->IsTimeShift() : FALSE;
}

// Narrower than IsTimeShift: the current graph must also be of the play type, so a digital graph
// in time shift gives FALSE here.
BOOL CBDASettings::IsTimeShiftPlay(BOOL reportError) {
  IFilterGraph* graph = m_services.GetCurrentGraph(reportError);
  return graph && graph->GetTypeGraph() == GRAPH_PLAY && graph->IsTimeShift();
}

BOOL CBDASettings::IsFullScreen() {
  IFilterGraph* graph = m_services.GetCurrentGraph(TRUE);
  return graph ? graph->IsFullScreen() : FALSE;
}

// Returns 0 without a graph, so 0 alone does not prove that a recording has just begun.
DWORD CBDASettings::GetRecTime() {
  if (IFilterGraph* graph = m_services.GetCurrentGraph(FALSE)) return graph->GetRecordTime();
  TraceErr("CBDASettings::GetRecTime() Invalid Graph Handle!");
  return 0;
}

// Only the rendered AC3 format counts; any other audio format value gives FALSE.
BOOL CBDASettings::IsAC3Active(BOOL reportError) {
  IFilterGraph* graph = m_services.GetCurrentGraph(reportError);
  return graph && graph->GetAudioFormat() == AUDIO_FORMAT_AC3_RENDERED;
}

// Asks the application rather than the current graph, so the answer is not tied to the current
// slot.
BOOL CBDASettings::IsAnyGraphRecording() {
  ITelvanaApp* app = m_services.GetApp();
  return app ? app->IsAnyGraphRecording() : FALSE;
}
