// The page store under a stream of page records, and the full-text search over a full store,
// each beside a reference doing the same work: storing against copying the same records into a
// std::map by page key; the search against a plain byte search of the pattern over the same
// pages, copied out of the same store beforehand into a plain array, with the same hit texts
// made. Each run is a process of its
// own, the arms in turn; printed: the medians with their spread and the ratios (the goal for
// the search: at most 1.5).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/support/InTurn.h"
#include "platform/media/ITeletext.h"
#include "si/SiText.h"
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

constexpr int kRepeats = 15;

double StorePages() {
  CVTStoreAndProcess store;
  const std::vector<Record>& stream = Stream();
  return bench_support::MedianTimeMs(kRepeats, [&] {
    for (const Record& r : stream) (void)store.AddPage(r.data(), int(r.size()));
  });
}

double StorePagesReferenceMap() {
  std::map<uint32_t, std::array<BYTE, 1020>> pages;
  const std::vector<Record>& stream = Stream();
  return bench_support::MedianTimeMs(kRepeats, [&] {
    for (const Record& r : stream) std::memcpy(pages[KeyOf(r)].data(), r.data(), 1020);
  });
}

CVTStoreAndProcess& FullStore() {
  static CVTStoreAndProcess store;
  static bool filled = false;
  if (!filled) {
    for (const Record& r : Stream()) store.AddPage(r.data(), int(r.size()));
    filled = true;
  }
  return store;
}

const char kPattern[] = "MARKETS";

double SearchAll(size_t* hitCount) {
  CVTStoreAndProcess& store = FullStore();
  std::vector<std::string> hits;
  const double ms =
      bench_support::MedianTimeMs(kRepeats, [&] { store.SearchAll(kPattern, hits, FALSE); });
  *hitCount = hits.size();
  return ms;
}

// The anchor of the search: the same pages, copied out of the same store before the timing into
// a plain array (no lock, no accessor per page), the pattern searched as bytes in the shown rows,
// and the same hit texts made.
double SearchAllReferenceByteSearch(size_t* hitCount) {
  CVTStoreAndProcess& store = FullStore();
  std::vector<std::pair<TeletextPageKey, std::array<BYTE, 1020>>> pages;
  for (TeletextPageKey key : store.GetKeys()) {
    pages.emplace_back(key, std::array<BYTE, 1020>{});
    if (store.GetPage(key, pages.back().second.data(), 1020) != 1020) pages.pop_back();
  }
  std::vector<std::string> hits;
  const std::string pattern = kPattern;
  constexpr size_t kShown = 24 * 40;
  const double ms = bench_support::MedianTimeMs(kRepeats, [&] {
    hits.clear();
    for (const auto& [key, page] : pages) {
      const auto at =
          std::search(page.begin(), page.begin() + kShown, pattern.begin(), pattern.end());
      if (at == page.begin() + kShown) continue;
      const size_t first = size_t(at - page.begin()), last = first + pattern.size() - 1;
      std::string hit;
      si::AppendFormat(hit, "%08x:%02d:%02d:%02d:%02d", unsigned(key), int(first / 40),
                       int(first % 40), int(last / 40), int(last % 40));
      hits.push_back(hit);
    }
  });
  *hitCount = hits.size();
  return ms;
}

int RunArm(const std::string& arm) {
  size_t hits = 0;
  double ms = 0;
  if (arm == "store")
    ms = StorePages();
  else if (arm == "store-map")
    ms = StorePagesReferenceMap();
  else if (arm == "search")
    ms = SearchAll(&hits);
  else if (arm == "byte-search")
    ms = SearchAllReferenceByteSearch(&hits);
  else
    return 1;
  bench_support::Report(arm + ".ms", ms);
  if (hits) bench_support::Report(arm + ".hits", double(hits));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string arm = bench_support::ArmOf(argc, argv);
  if (!arm.empty()) return RunArm(arm);
  const int rounds = bench_support::RoundsOf(argc, argv, 9);
  const std::vector<std::string> arms = {"store", "store-map", "search", "byte-search"};
  const bench_support::Figures f = bench_support::RunInTurn("/proc/self/exe", arms, rounds);
  auto spread = [&](const std::string& key) { return bench_support::Spread(f, key); };
  for (const std::string& a : arms) {
    std::printf("%-12s %s ms", a.c_str(), spread(a + ".ms").c_str());
    if (f.count(a + ".hits")) std::printf(", %s hits", spread(a + ".hits").c_str());
    std::printf("\n");
  }
  std::printf("machine load (1, 5, 15 min): %s\n", bench_support::MachineLoad().c_str());
  std::printf("anchors: store-map copies the same page records into a std::map by page key; "
              "byte-search searches the same pages, copied out of the store before the timing, "
              "with std::search and makes the same hit texts\n");
  std::printf("store / map copy: %.2f\n",
              bench_support::MedianRatio(f, "store.ms", "store-map.ms"));
  std::printf("search / byte search: %.2f (goal: at most 1.5)\n",
              bench_support::MedianRatio(f, "search.ms", "byte-search.ms"));
  return 0;
}
