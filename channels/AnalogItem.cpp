/*
 * Keeps an analog channel with its tuner input and tunes a graph to it in two steps: setting the
 * tuner up for the input, then choosing the channel. Both steps exist twice: the public form finds
 * the current slot's graph and gives FALSE if it is not an analog one, and the private form does
 * the work on a given graph. SelChanged uses the private forms on the graph that GraphToTune
 * picks.
 */
#include "channels/AnalogItem.h"

#include <cstdio>

#include "channels/ItemDialogs.h"
#include "foundation/Trace.h"
#include "seams/GraphKinds.h"

namespace {

// The graph's analog controls when it is an analog graph; else null.
IAnalogGraphControl* AnalogGraph(CFilterGraph* graph) {
  return graph && graph->GetTypeGraph() == GRAPH_ANALOG ? dynamic_cast<IAnalogGraphControl*>(graph)
                                                        : nullptr;
}

}  // namespace

CAnalogItem::CAnalogItem() {
  m_nImage = BMP_ANALOG;
  SetMedia(TRUE, TRUE);
}

BOOL CAnalogItem::Serialize(platform::Archive& ar) {
  if (!CTreeItem::Serialize(ar)) return FALSE;
  // Channel first, then input: the order is part of the stored format and must stay.
  ar.Exchange(m_nChannel);
  ar.Exchange(m_nTunerInput);
  return ar.IsOk();
}

std::string CAnalogItem::GetKey() const {
  char key[16];
  char prefix = 'X';
  if (m_nTunerInput == INPUT_CABLE)
    prefix = 'C';
  else if (m_nTunerInput == INPUT_ANTENNA)
    prefix = 'T';
  else
    TraceErr("Illegal AnalogItem");
  // The width pads but does not cut: cable channel 5 gives "C005", antenna channel 1234 gives
  // "T1234". The longest int still fits the buffer.
  std::snprintf(key, sizeof key, "%c%03d", prefix, m_nChannel);
  return key;
}

BOOL CAnalogItem::SelChanged(CFilterGraph* given) {
  CFilterGraph* graph = GraphToTune(given, "TRACE: Ich habe keinen Graph");
  if (!graph) return FALSE;
  // Tuned or not, the graph plays the input: the result is TRUE.
  if (IAnalogGraphControl* analog = AnalogGraph(graph)) {
    (void)SetTunerInput(*analog, m_nTunerInput, FALSE, nullptr, nullptr, nullptr);
    (void)TuneChannel(*analog, m_nChannel, nullptr);
  }
  graph->SetHasVideoAudio(m_bHasVideo, m_bHasAudio);
  return TRUE;
}

BOOL CAnalogItem::SetTunerInput(int input, BOOL force, LONG* value, int* lowest, int* highest) {
  IAnalogGraphControl* graph = AnalogGraph(CurrentSlotGraph());
  return graph ? SetTunerInput(*graph, input, force, value, lowest, highest) : FALSE;
}

BOOL CAnalogItem::SetTunerInput(IAnalogGraphControl& graph, int input, BOOL force, LONG* value,
                                int* lowest, int* highest) {
  // This shortcut leaves value, lowest and highest untouched, so a caller that needs the range has
  // to pass force.
  if (!force && graph.GetTunerInput() == input) return TRUE;
  // Collected in locals first, so the caller's variables change only on success; null pointers are
  // skipped.
  LONG reported = 0;
  int low = 0, high = 0;
  if (!graph.InitTuner(input, reported, low, high)) return FALSE;
  if (lowest) *lowest = low;
  if (highest) *highest = high;
  if (value) *value = reported;
  return TRUE;
}

BOOL CAnalogItem::TuneChannel(int channel, BOOL* signal) {
  IAnalogGraphControl* graph = AnalogGraph(CurrentSlotGraph());
  return graph ? TuneChannel(*graph, channel, signal) : FALSE;
}

BOOL CAnalogItem::TuneChannel(IAnalogGraphControl& graph, int channel, BOOL* signal) {
  BOOL present = FALSE;
  // PutChannel reports success as 0. TRUE from here means tuned, not received: a channel without a
  // signal is still taken, and signal tells the difference.
  if (graph.PutChannel(channel, &present) != 0) return FALSE;
  if (signal) *signal = present;
  m_nChannel = channel;
  return TRUE;
}

void CAnalogItem::ItemDlg(QWidget* parent) {
  // Channel 0 marks a folder, which has no channel to edit.
  if (IsFolder()) return;
  if (!RunDialog(GetItemDialogs().analogDlg, parent))
    TraceErr("CAnalogItem::ItemDlg() no analog dialog");
}

// Folders are let through here, so a search can start from the root as well.
void CAnalogItem::SearchDlg(QWidget* parent) {
  if (!RunDialog(GetItemDialogs().analogSearch, parent))
    TraceErr("CAnalogItem::SearchDlg() no scan dialog");
}
