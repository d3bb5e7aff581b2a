// Sections parsed per second by the SI library on a recorded section set: the PAT, PMTs and
// SDT of an eight-programme transport stream from ffmpeg's muxer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <set>

#include "foundation/Trace.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "tests/si/TsSectionExtractor.h"

namespace {

void NoPause(DWORD) {}

struct RecordedSet {
  std::vector<TsSectionExtractor::Section> m_All;       // arrival order, repeats included
  std::vector<TsSectionExtractor::Section> m_Distinct;  // each distinct section once
};

// The sections of the stream's PAT, SDT and PMT PIDs.
const RecordedSet& Recorded() {
  static const RecordedSet set = [] {
    std::set<WORD> pids = {0x0000, 0x0011};
    for (WORD pid = 0x0200; pid < 0x0208; ++pid) pids.insert(pid);
    TsSectionExtractor extractor(pids);
    std::vector<BYTE> stream;
    if (!TsSectionExtractor::ReadFile(SI_BENCH_TS, stream)) std::fprintf(stderr, "no %s\n", SI_BENCH_TS);
    extractor.Feed(stream.data(), stream.size());
    return RecordedSet{extractor.Sections(), extractor.DistinctSections()};
  }();
  return set;
}

void StartScans() {
  glbSILibController.LoopThrough = TRUE;
  glbSILibController.setScanPAT(TRUE);
  glbSILibController.setScanSDT(TRUE);
  glbSILibController.setScanPMT(TRUE);
}

void Prepare() {
  glbTraceLevel = TRACE_OFF;
  glbSILibController.SetPauseFunction(&NoPause);
  glbSILibController.stopScan();
}

void Feed(const TsSectionExtractor::Section& s) {
  glbSectionCollector.OnDataArrival(s.m_Bytes.data(), static_cast<DWORD>(s.m_Bytes.size()));
}

// Every table new each round: CRC, header, assembly, table objects, parsing and lists.
void BM_ParseDistinctSections(benchmark::State& state) {
  Prepare();
  const auto& distinct = Recorded().m_Distinct;
  for (auto _ : state) {
    StartScans();
    for (const auto& s : distinct) Feed(s);
    glbSILibController.stopScan();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(distinct.size()));
}
BENCHMARK(BM_ParseDistinctSections);

// The stream as it comes: tables repeat, so after the first copies most sections are
// recognised as held already, before their CRC check.
void BM_CollectRecordedStream(benchmark::State& state) {
  Prepare();
  const auto& sections = Recorded().m_All;
  for (auto _ : state) {
    StartScans();
    for (const auto& s : sections) Feed(s);
    glbSILibController.stopScan();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sections.size()));
}
BENCHMARK(BM_CollectRecordedStream);

}  // namespace
