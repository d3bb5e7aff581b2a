// The page store: which records are taken, the keys, pages with sub-pages in either order, the
// copies it hands out, the clock and the designation bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "tests/teletext/TeletextRecords.h"
#include "teletext/VTStoreAndProcess.h"

using teletext_test::MakeRecord;
using teletext_test::Record;
using teletext_test::SetRow;

namespace {

TeletextPageKey Add(CVTStoreAndProcess& store, const Record& r) {
  return store.AddPage(r.data(), int(r.size()));
}

std::string Clock(CVTStoreAndProcess& store) {
  std::string clock;
  store.GetClockText(clock);
  return clock;
}

}  // namespace

TEST(PageStore, KeysOfTakenAndRefusedRecords) {
  struct Case {
    WORD page, code;
    size_t size;
    TeletextPageKey key;
  } cases[] = {
      {0x100, 0, 1888, 0x01000000},  {0x899, 0x40, 1888, 0x08990040},
      {0x123, 0x0009, 1020, 0x01230009},
      {0x000 | 0x55, 0, 1888, 0x08550000},  // magazine bits 0 give magazine 8
      {0x10A, 0, 1888, 0},           // units digit above 9
      {0x1A0, 0, 1888, 0},           // tens digit above 9
      {0x150, 0x000A, 1888, 0},      // S1 above 9
      {0x150, 0x0A00, 1888, 0},      // S3 above 9
      {0x150, 0x41, 1888, 0},        // code above 0x40
      {0x150, 0x1000, 1888, 0},      // S4 makes the code too big
      {0x150, 0, 1019, 0},           // too short
  };
  for (const Case& c : cases) {
    CVTStoreAndProcess store;
    Record r = MakeRecord(c.page, c.code, 0, c.size);
    EXPECT_EQ(Add(store, r), c.key) << std::hex << c.page << "/" << c.code;
    EXPECT_EQ(store.GetKeys().size(), c.key ? 1u : 0u);
  }
  CVTStoreAndProcess store;
  EXPECT_EQ(store.AddPage(nullptr, 1888), 0u);
}

TEST(PageStore, ClockComesFromEveryReadablePageEvenARefusedSubCode) {
  CVTStoreAndProcess store;
  EXPECT_EQ(Clock(store), "        ");
  Record r = MakeRecord(0x100);
  Add(store, r);
  EXPECT_EQ(Clock(store), "12:34:56");
  Record refusedCode = MakeRecord(0x150, 0x41);
  SetRow(refusedCode, 0, "11:00:00", 32);
  EXPECT_EQ(Add(store, refusedCode), 0u);
  EXPECT_EQ(Clock(store), "11:00:00");
  Record hexPage = MakeRecord(0x10A);
  SetRow(hexPage, 0, "22:22:22", 32);
  EXPECT_EQ(Add(store, hexPage), 0u);
  EXPECT_EQ(Clock(store), "11:00:00");  // a page with a digit above 9 leaves it
  // Parity bits are masked, a few characters have their own form.
  Record national = MakeRecord(0x100);
  SetRow(national, 0, std::string("\xB1\xB2:[]:~\x7F", 8), 32);
  Add(store, national);
  EXPECT_EQ(Clock(store), "12:\xC3\x84\xC3\x9C:\xC3\x9F?");  // 12:ÄÜ:ß?
}

TEST(PageStore, ANewerSubPageReplacesTheSinglePageAndBack) {
  CVTStoreAndProcess store;
  Record single = MakeRecord(0x123);
  SetRow(single, 1, "single");
  Record sub1 = MakeRecord(0x123, 1), sub7 = MakeRecord(0x123, 7), sub3 = MakeRecord(0x123, 3);
  SetRow(sub3, 1, "third");
  ASSERT_EQ(Add(store, single), 0x01230000u);
  EXPECT_TRUE(store.HasPage(0x01230000));
  // The page starts rotating: its single record makes way for the placeholder.
  EXPECT_EQ(Add(store, sub7), 0x01230007u);
  EXPECT_EQ(Add(store, sub3), 0x01230003u);
  EXPECT_FALSE(store.HasPage(0x01230000));
  EXPECT_EQ(store.ResolveKey(0x01230000), 0x01230003u);
  TeletextPage page{};
  EXPECT_EQ(store.GetPage(0x01230000, page.data(), 1020), 1020);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&page[40]), 5), "third");
  EXPECT_EQ(store.GetKeys(), (std::vector<TeletextPageKey>{0x01230003, 0x01230007}));
  // It stops rotating: the sub-pages go.
  EXPECT_EQ(Add(store, single), 0x01230000u);
  EXPECT_EQ(store.GetKeys(), (std::vector<TeletextPageKey>{0x01230000}));
  EXPECT_EQ(store.ResolveKey(0x01230000), 0x01230000u);
  EXPECT_EQ(Add(store, sub1), 0x01230001u);
  EXPECT_EQ(store.GetKeys(), (std::vector<TeletextPageKey>{0x01230001}));
}

TEST(PageStore, LookupsOfWhatIsNotStored) {
  CVTStoreAndProcess store;
  Add(store, MakeRecord(0x150, 2));
  TeletextPage page{};
  struct Case {
    TeletextPageKey key;
    int size;
    int copied;
    TeletextPageKey resolved;
  } cases[] = {
      {0x01500002, 1020, 1020, 0x01500002}, {0x01500000, 1020, 1020, 0x01500002},
      {0x01500002, 1021, 0, 0x01500002},    {0x01500002, 10, 10, 0x01500002},
      {0x01500001, 1020, 0, 0x01500001},    {0x01510000, 1020, 0, 0x01510000},
      {0x01000000, 1020, 0, 0x01000000},    {0x08FF0000, 1020, 0, 0x08FF0000},
      {0x01500041, 1020, 0, 0x01500041},    {0, 1020, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.GetPage(c.key, page.data(), c.size), c.copied) << std::hex << c.key;
    EXPECT_EQ(store.ResolveKey(c.key), c.resolved) << std::hex << c.key;
  }
  EXPECT_EQ(store.GetPage(0x01500002, nullptr, 1020), 0);
  store.RemoveAll();
  EXPECT_TRUE(store.GetKeys().empty());
  EXPECT_EQ(store.GetPage(0x01500000, page.data(), 1020), 0);
}

TEST(PageStore, KeepsItsOwnCopyWithTheDesignationBytes) {
  CVTStoreAndProcess store;
  Record r = MakeRecord(0x200, 0, 3);
  teletext_test::Designate(r, 5, 3);
  SetRow(r, 24, "row 24 kept");
  Add(store, r);
  r[40] = 'X';  // the filter reuses its buffer
  TeletextPage page{};
  ASSERT_EQ(store.GetPage(0x02000000, page.data(), 1020), 1020);
  EXPECT_EQ(page[40], ' ');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&page[960]), 11), "row 24 kept");
  EXPECT_EQ(page[1017], 28);
  EXPECT_EQ(page[1018], 0x80 | 0x40 | 3);
  EXPECT_EQ(page[1019], 2);
  // A record without the designation part stores zeros there.
  Record shortRecord = MakeRecord(0x201, 0, 0, 1020);
  Add(store, shortRecord);
  ASSERT_EQ(store.GetPage(0x02010000, page.data(), 1020), 1020);
  EXPECT_EQ(page[1017] | page[1018] | page[1019], 0);
  // A page received again is copied over the stored one.
  Record again = MakeRecord(0x200);
  SetRow(again, 1, "again");
  Add(store, again);
  ASSERT_EQ(store.GetPage(0x02000000, page.data(), 1020), 1020);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&page[40]), 5), "again");
  EXPECT_EQ(page[1018], 0);
}

TEST(PageStore, TheDemoServicesPagesAndSubPages) {
  const std::vector<Record> records = teletext_test::DemoRecords();
  ASSERT_FALSE(records.empty());
  CVTStoreAndProcess store;
  for (const Record& r : records) EXPECT_NE(Add(store, r), 0u);
  EXPECT_EQ(store.GetKeys(), (std::vector<TeletextPageKey>{0x01000000, 0x01010000, 0x01020000,
                                                          0x01030001, 0x01030002, 0x01030003,
                                                          0x08880000}));
  EXPECT_EQ(store.ResolveKey(0x01030000), 0x01030001u);
  EXPECT_EQ(Clock(store).size(), 8u);
  EXPECT_EQ(Clock(store)[2], ':');
}

TEST(PageStore, PagesArriveWhileTheWindowReadsRendersAndSearches) {
  CVTStoreAndProcess store;
  std::vector<Record> records;
  for (WORD page : {WORD(0x100), WORD(0x123), WORD(0x450)})
    for (WORD code : {WORD(0), WORD(1), WORD(2)}) {
      records.push_back(MakeRecord(page, code));
      SetRow(records.back(), 3, "rotating text");
    }
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::thread filter([&] {
    // The pages arrive once the window reads, however late the machine runs its thread.
    while (reads.load() == 0) std::this_thread::yield();
    for (int round = 0; round < 2000; ++round)
      for (const Record& r : records) store.AddPage(r.data(), int(r.size()));
    done = true;
  });
  do {
    TeletextPage page{};
    std::string html, clock;
    std::vector<std::string> hits;
    const TeletextPageKey key = store.ResolveKey(0x01230000);
    if (store.GetPage(key, page.data(), 1020) == 1020) {
      EXPECT_EQ(page[120], 'r');
    }
    store.RenderPage(0x01000000, html, "file:///tt/", FALSE, "S");
    store.SearchAll("ROTATING", hits, FALSE);
    EXPECT_LE(hits.size(), 6u);
    // A page number is stored as one page or as sub-pages, never both.
    std::set<WORD> single, rotating;
    for (TeletextPageKey k : store.GetKeys())
      (SubCodeOf(k) ? rotating : single).insert(PageNumberOf(k));
    for (WORD number : single) EXPECT_EQ(rotating.count(number), 0u) << std::hex << number;
    store.GetClockText(clock);
    ++reads;
  } while (!done);
  filter.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(store.GetKeys().size(), 6u);  // the last form of each page: sub-pages 1 and 2
}
