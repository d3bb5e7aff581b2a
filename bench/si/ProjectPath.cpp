#include "bench/si/ProjectPath.h"

#include <chrono>
#include <thread>

#include "foundation/Trace.h"
#include "platform/media/ConsumerPacing.h"
#include "platform/media/Graph.h"
#include "platform/media/SectionSource.h"
#include "platform/media/TsDemux.h"
#include "si/ApplicationBase.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "si/ZorbSiFiAdapter.h"

namespace si_bench {
namespace {

using namespace platform::media;

constexpr size_t kChunk = 348 * 188;  // what the file reader reads at a time

void NoPause(DWORD) {}

class Feeder : public Component {
 public:
  Feeder() : Component(Guid::FromText("{00000000-0000-0000-0000-00000000BE51}"), "Feeder") {
    m_out = AddPin(std::make_unique<Pin>(*this, "Out", PinDirection::Output,
                                         std::vector{MediaType::Of(MediaKind::TransportPackets)}));
  }
  Pin* m_out;
};

// Counts the tables the controller announces: every kind but the PMTs of a held PAT, and
// without the time tables (libdvbpsi decodes each copy, the collector the first one).
class CountingClient : public CApplicationBase {
 public:
  void onNewTable(BYTE tableId, WORD, BYTE, CTableBase*) override {
    if (tableId != 0x70 && tableId != 0x73) ++m_tables;
  }
  uint64_t m_tables = 0;
};

}  // namespace

struct ProjectPath::Graph {
  platform::media::Graph graph;
  Feeder* feeder = nullptr;
  SectionSource* source = nullptr;
  std::unique_ptr<CZorbSiFiAdapter> adapter;
  CountingClient client;
};

ProjectPath::ProjectPath() : m_graph(std::make_unique<Graph>()) {
  glbTraceLevel = TRACE_OFF;
  glbSILibController.SetPauseFunction(&NoPause);
  glbSILibController.stopScan();
  Graph& g = *m_graph;
  auto feeder = std::make_unique<Feeder>();
  g.feeder = feeder.get();
  (void)g.graph.Add(std::move(feeder), "");
  auto demux = std::make_unique<TsDemux>();
  TsDemux* d = demux.get();
  (void)g.graph.Add(std::move(demux), "");
  auto source = std::make_unique<SectionSource>();
  g.source = source.get();
  (void)g.graph.Add(std::move(source), "");
  Pin* psi = nullptr;
  (void)d->CreateOutputPin("PSI", MediaType::Of(MediaKind::PsiSections), &psi);
  (void)g.graph.ConnectDirect(*g.feeder->m_out, *d->Input());
  (void)g.graph.ConnectDirect(*psi, *g.source->Input());
  g.adapter = std::make_unique<CZorbSiFiAdapter>(g.source);
  glbSectionCollector.SetSectionFilter(g.adapter.get());
  for (SiTableKind kind : {SI_PAT, SI_CAT, SI_PMT, SI_NIT, SI_SDT, SI_EIT, SI_TDT, SI_TOT})
    g.client.m_bScan[kind] = TRUE;
}

ProjectPath::~ProjectPath() {
  glbSectionCollector.SetSectionFilter(nullptr);
  glbSILibController.stopScan();
}

ProjectPath::Result ProjectPath::Run(const uint8_t* data, size_t size, bool paced) {
  Graph& g = *m_graph;
  g.client.m_tables = 0;
  g.client.startScan();
  // The EIT scan's filter admits 0x4E, 0x5E and 0x6E; the guide takes every EIT table.
  glbSectionCollector.AddFilter(0x12, 0x40, 0xC0);
  const SectionSourceStatistics before = g.source->GetStatistics();
  (void)g.graph.Run();
  {
    ConsumerPacedScope pacing(paced);
    for (size_t at = 0; at < size; at += kChunk) {
      Sample s;
      s.data = data + at;
      s.size = std::min(kChunk, size - at);
      g.feeder->m_out->Deliver(s);
    }
  }
  // Every section the source took in is delivered, dropped or unrequested (or discarded, had
  // the graph stopped); then the path is done.
  const auto settled = [](const SectionSourceStatistics& s) {
    return s.delivered + s.queueDrops + s.crcErrors + s.malformed + s.discarded +
               s.unrequested >=
           s.received;
  };
  SectionSourceStatistics now;
  for (int idle = 0; idle < 20000; ++idle) {
    now = g.source->GetStatistics();
    if (settled(now)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  (void)g.graph.Stop();
  Result r;
  r.dropped = now.queueDrops - before.queueDrops;
  r.ok = settled(now);
  r.tables = g.client.m_tables;
  g.client.stopScan();
  return r;
}

}  // namespace si_bench
