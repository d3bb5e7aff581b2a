// The page store under a stream of page records, and the full-text search over a full store,
// each beside a reference measured in the same run: storing against copying the same records
// into a std::map by page key, the search against a plain byte search of the pattern over the
// same page bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/media/ITeletext.h"
#include "teletext/VTStoreAndProcess.h"

namespace {

namespace tr = platform::media::teletext_record;
using Record = std::vector<BYTE>;
constexpr int kSubPages = 4;

Record MakeRecord(int page, int code) {
  Record r(platform::media::kTeletextRecordSize, 0);
  // Rows of words, each row starting with a colour; one page in eight mentions the markets.
  const char* words[] = {"NEWS", "WEATHER", "SPORT", "TRAFFIC", "FILMS", "SCIENCE", "TRAVEL"};
  for (size_t row = 0; row < 25; ++row) {
    std::string text = "\x07";
    for (size_t w = row + size_t(page); text.size() < 40; ++w)
      text += std::string(words[w % 7]) + " ";
    if (row == 12 && page % 8 == 0) text.replace(9, 8, "MARKETS ");
    std::memcpy(&r[row * 40], text.data(), 40);
  }
  std::memcpy(&r[32], "12:34:56", 8);
  r[tr::kUnits] = BYTE(page & 0xF);
  r[tr::kTens] = BYTE(page >> 4 & 0xF);
  r[tr::kMagazine] = BYTE(page >> 8 & 7);
  r[tr::kS1] = BYTE(code & 0xF);
  r[tr::kS2] = BYTE(code >> 4 & 7);
  r[tr::kControl11] = BYTE(4 << 1);
  return r;
}

// Every page number 0x100..0x8FF (hexadecimal ones included, as a broadcast sends them for its
// own use), each with its sub-pages.
const std::vector<Record>& Stream() {
  static const std::vector<Record> records = [] {
    std::vector<Record> all;
    for (int page = 0x100; page <= 0x8FF; ++page)
      for (int code = 1; code <= kSubPages; ++code) all.push_back(MakeRecord(page, code));
    return all;
  }();
  return records;
}

uint32_t KeyOf(const Record& r) {
  const int magazine = r[tr::kMagazine] ? r[tr::kMagazine] : 8;
  return uint32_t(magazine << 8 | r[tr::kTens] << 4 | r[tr::kUnits]) << 16 |
         uint32_t(r[tr::kS2] << 4 | r[tr::kS1]);
}

void BM_StorePages(benchmark::State& state) {
  CVTStoreAndProcess store;
  const std::vector<Record>& stream = Stream();
  for (auto _ : state)
    for (const Record& r : stream) benchmark::DoNotOptimize(store.AddPage(r.data(), int(r.size())));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_StorePages);

void BM_StorePagesReferenceMap(benchmark::State& state) {
  std::map<uint32_t, std::array<BYTE, 1020>> pages;
  const std::vector<Record>& stream = Stream();
  for (auto _ : state)
    for (const Record& r : stream) {
      std::memcpy(pages[KeyOf(r)].data(), r.data(), 1020);
      benchmark::ClobberMemory();
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_StorePagesReferenceMap);

CVTStoreAndProcess& FullStore() {
  static CVTStoreAndProcess store;
  static bool filled = false;
  if (!filled) {
    for (const Record& r : Stream()) store.AddPage(r.data(), int(r.size()));
    filled = true;
  }
  return store;
}

void BM_SearchAll(benchmark::State& state) {
  CVTStoreAndProcess& store = FullStore();
  std::vector<std::string> hits;
  for (auto _ : state) {
    store.SearchAll("MARKETS", hits, FALSE);
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["pages"] = double(store.GetKeys().size());
  state.counters["hits"] = double(hits.size());
}
BENCHMARK(BM_SearchAll)->Unit(benchmark::kMillisecond);

void BM_SearchAllReferenceByteSearch(benchmark::State& state) {
  CVTStoreAndProcess& store = FullStore();
  std::vector<std::array<BYTE, 1020>> pages;
  for (TeletextPageKey key : store.GetKeys()) {
    pages.emplace_back();
    store.GetPage(key, pages.back().data(), 1020);
  }
  const std::string pattern = "MARKETS";
  for (auto _ : state) {
    size_t found = 0;
    for (const auto& page : pages)
      found += std::search(page.begin(), page.begin() + 960, pattern.begin(), pattern.end()) !=
               page.begin() + 960;
    benchmark::DoNotOptimize(found);
  }
  state.counters["pages"] = double(pages.size());
}
BENCHMARK(BM_SearchAllReferenceByteSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
