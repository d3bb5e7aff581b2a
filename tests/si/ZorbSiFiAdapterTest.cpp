// The section filter interface over the media layer's "Zorb SI" section source: argument
// checks, filters and the PMT list as the source applies them, and the null callback's wait.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/Graph.h"
#include "platform/media/SectionSource.h"
#include "platform/threads/Wait.h"
#include "si/ZorbSiFiAdapter.h"
#include "tests/si/SiTestSupport.h"

using namespace si_test;
using platform::media::Graph;
using platform::media::Result;
using platform::media::SectionSource;

namespace {

// A running section source fed by hand, its adapter, and what reaches the callback.
class ZorbSiFiAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<SectionSource>();
    // The graph takes ownership of the source, so the raw pointer is taken before the move and is
    // valid only as long as the graph keeps the source.
    m_pSource = owned.get();
    ASSERT_EQ(m_Graph.Add(std::move(owned), ""), Result::Ok);
    ASSERT_EQ(m_Graph.Run(), Result::Ok);
    m_pAdapter = std::make_unique<CZorbSiFiAdapter>(m_pSource);
    ASSERT_EQ(m_pAdapter->QueryZorbSiFi(), m_pAdapter.get());
    // The fixture itself travels as the context, which lets the static OnSection find its members.
    ASSERT_EQ(m_pAdapter->SetSectionCallback(&OnSection, reinterpret_cast<uintptr_t>(this)),
              SIFI_OK);
  }
  void TearDown() override {
    // Clearing the callback waits for a running one, so none can touch the fixture's members once
    // they are destroyed.
    EXPECT_EQ(m_pAdapter->SetSectionCallback(nullptr, 0), SIFI_OK);
    ASSERT_EQ(m_Graph.Stop(), Result::Ok);
  }

  static void OnSection(const BYTE* section, DWORD length, uintptr_t context) {
    auto* self = reinterpret_cast<ZorbSiFiAdapterTest*>(context);
    std::lock_guard<std::mutex> guard(self->m_Lock);
    // Stores a copy under the lock, as the test thread reads the list, and signals only afterwards
    // so that a woken reader finds the section there.
    self->m_Received.emplace_back(section, section + length);
    self->m_Arrived.Set();
  }

  void Push(WORD pid, const Bytes& section) {
    platform::media::Sample s;
    s.data = section.data();
    s.size = section.size();
    s.pid = pid;
    m_pSource->Input()->Receive(s);
  }

  // Pushes the sections, then a marker through a filter of its own, and returns the table ids
  // that reached the callback before the marker (the source keeps the order).
  std::vector<BYTE> Delivered(const std::vector<std::pair<WORD, Bytes>>& sections) {
    const BYTE marker = 0x7F, all = 0xFF;
    EXPECT_EQ(m_pAdapter->AddFilter(0x1FFE, &marker, &all, 1), SIFI_OK);
    for (const auto& [pid, section] : sections) Push(pid, section);
    Push(0x1FFE, LongSection(marker, 0, 0, 0, 0, {}));
    std::vector<BYTE> ids;
    bool marked = false;
    // The number of waits is limited, so a lost marker fails the test instead of hanging it.
    for (int i = 0; i < 200 && !marked; ++i) {
      {
        std::lock_guard<std::mutex> guard(m_Lock);
        // As order is kept, a marker at the end means that every admitted section pushed before it
        // has already arrived.
        marked = !m_Received.empty() && m_Received.back()[0] == marker;
        if (marked) {
          // Stops one short to leave out the marker: 42, 46, 7F returns 42, 46. Clearing the list
          // then gives the next call a fresh start.
          for (size_t k = 0; k + 1 < m_Received.size(); ++k) ids.push_back(m_Received[k][0]);
          m_Received.clear();
        }
      }
      // Waits outside the locked block, because OnSection needs the lock to add a section.
      if (!marked) m_Arrived.Wait(50);
    }
    EXPECT_TRUE(marked);
    EXPECT_EQ(m_pAdapter->RemoveFilter(0x1FFE), SIFI_OK);
    return ids;
  }

  Graph m_Graph;
  SectionSource* m_pSource = nullptr;
  // Declared after the graph and so destroyed before it, while the source that the adapter points
  // to still exists.
  std::unique_ptr<CZorbSiFiAdapter> m_pAdapter;
  std::mutex m_Lock;
  std::vector<Bytes> m_Received;
  platform::Event m_Arrived;
};

}  // namespace

TEST_F(ZorbSiFiAdapterTest, BadArgumentsAreRefusedAndLeaveTheFiltersAlone) {
  const BYTE pat = 0x00, all = 0xFF;
  // One entry more than the limit, so that the count alone is the reason for the refusal below.
  const BYTE many[CZorbSiFiAdapter::kMaxFilterBytes + 1] = {};
  CZorbSiFiAdapter& a = *m_pAdapter;
  EXPECT_EQ(a.AddFilter(0, nullptr, &all, 1), SIFI_E_POINTER);
  EXPECT_EQ(a.AddFilter(0, &pat, nullptr, 1), SIFI_E_POINTER);
  EXPECT_EQ(a.AddFilter(0, &pat, &all, 0), SIFI_E_INVALIDARG);
  EXPECT_EQ(a.AddFilter(0, many, many, CZorbSiFiAdapter::kMaxFilterBytes + 1), SIFI_E_INVALIDARG);
  // PIDs have 13 bits, so 0x2000 is the first value past the largest, 0x1FFF.
  EXPECT_EQ(a.AddFilter(0x2000, &pat, &all, 1), SIFI_E_INVALIDARG);
  EXPECT_EQ(a.RemoveFilter(0x2000), SIFI_E_INVALIDARG);
  EXPECT_EQ(a.SetPMTPIDList(nullptr, 3), SIFI_E_POINTER);
  // A null list is accepted when the count is 0, which is how the list is emptied.
  EXPECT_EQ(a.SetPMTPIDList(nullptr, 0), SIFI_OK);
  // Had one of the refused AddFilter calls still set its filter on PID 0, this PAT would come
  // through.
  EXPECT_TRUE(Delivered({{0, Pat(1, 0, {{1, 0x100}})}}).empty()) << "no filter was set";

  // An adapter without a source offers no interface, and its calls return the pointer error.
  CZorbSiFiAdapter none(nullptr);
  EXPECT_EQ(none.QueryZorbSiFi(), nullptr);
  EXPECT_EQ(none.SetSectionCallback(nullptr, 0), SIFI_E_POINTER);
  EXPECT_EQ(none.AddFilter(0, &pat, &all, 1), SIFI_E_POINTER);
  EXPECT_EQ(none.ResetFilters(), SIFI_E_POINTER);
}

TEST_F(ZorbSiFiAdapterTest, FiltersAndThePmtListChooseWhatReachesTheCallback) {
  CZorbSiFiAdapter& a = *m_pAdapter;
  const Bytes pat = Pat(1, 0, {{1, 0x100}, {2, 0x200}});
  const Bytes pmt1 = Pmt(1, 0, {{0x02, 0x101, {}}});
  const Bytes pmt2 = Pmt(2, 0, {{0x02, 0x201, {}}});
  const Bytes sdt = LongSection(0x42, 1, 0, 0, 0, {0, 1, 0xFF});
  const Bytes sdtOther = LongSection(0x46, 2, 0, 0, 0, {0, 1, 0xFF});

  // Two table-id pairs in one call: a section passes when one of them admits it.
  const BYTE ids[] = {0x42, 0x00}, masks[] = {0xFF, 0xFF};
  ASSERT_EQ(a.AddFilter(0x11, ids, masks, 2), SIFI_OK);
  // 0x46 matches neither pair. The PAT's id 0x00 is in the list, but the filter holds for PID 0x11
  // and the PAT comes on PID 0.
  EXPECT_EQ(Delivered({{0x11, sdt}, {0x11, sdtOther}, {0, pat}}), (std::vector<BYTE>{0x42}));
  // Mask 0xFB ignores bit 0x04, the one bit in which 0x42 and 0x46 differ, so one pair admits both
  // tables.
  const BYTE sdtAny = 0x42, sdtMask = 0xFB;
  ASSERT_EQ(a.AddFilter(0x11, &sdtAny, &sdtMask, 1), SIFI_OK);
  EXPECT_EQ(Delivered({{0x11, sdt}, {0x11, sdtOther}}), (std::vector<BYTE>{0x42, 0x46}));

  // The PMT list brings the PMTs of its PIDs without a filter.
  const DWORD pmtPids[] = {0x100};
  ASSERT_EQ(a.SetPMTPIDList(pmtPids, 1), SIFI_OK);
  // Both sections have table id 0x02, but only PID 0x100 is on the list, so a single id is
  // expected.
  EXPECT_EQ(Delivered({{0x100, pmt1}, {0x200, pmt2}}), (std::vector<BYTE>{0x02}));
  ASSERT_EQ(a.SetPMTPIDList(nullptr, 0), SIFI_OK);
  EXPECT_TRUE(Delivered({{0x100, pmt1}}).empty());

  ASSERT_EQ(a.RemoveFilter(0x11), SIFI_OK);
  EXPECT_TRUE(Delivered({{0x11, sdt}}).empty());
  const BYTE patId = 0x00, all = 0xFF;
  ASSERT_EQ(a.AddFilter(0, &patId, &all, 1), SIFI_OK);
  ASSERT_EQ(a.SetPMTPIDList(pmtPids, 1), SIFI_OK);
  ASSERT_EQ(a.ResetFilters(), SIFI_OK);
  // The PAT needed the filter that the reset removed; the PMT still passes through the list.
  EXPECT_EQ(Delivered({{0, pat}, {0x100, pmt1}}), (std::vector<BYTE>{0x02}))
      << "reset removes the filters, the PMT list stays";
}

TEST_F(ZorbSiFiAdapterTest, ANullCallbackWaitsForTheRunningCallbackAndNoneFollows) {
  // A lambda converts to a plain callback pointer only without captures, so it reaches its counter
  // and events as statics. The counter is set to 0 because statics outlive a single run of the
  // test.
  static std::atomic<int> calls{0};
  static platform::Event entered(true, false), release(true, false);
  calls = 0;
  auto blocking = [](const BYTE*, DWORD, uintptr_t) {
    ++calls;
    entered.Set();
    release.Wait(10000);
  };
  CZorbSiFiAdapter& a = *m_pAdapter;
  ASSERT_EQ(a.SetSectionCallback(blocking, 0), SIFI_OK);
  const BYTE patId = 0x00, all = 0xFF;
  ASSERT_EQ(a.AddFilter(0, &patId, &all, 1), SIFI_OK);
  Push(0, Pat(1, 0, {{1, 0x100}}));
  // Clearing the callback must not start before the callback is running, or there would be nothing
  // to wait for.
  ASSERT_EQ(entered.Wait(10000), platform::WaitResult::Signaled);

  // Runs on a second thread, since the call blocks until this thread sets the release event.
  auto cleared = std::async(std::launch::async, [&a] { return a.SetSectionCallback(nullptr, 0); });
  EXPECT_EQ(cleared.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "returned while the callback still ran";
  release.Set();
  EXPECT_EQ(cleared.get(), SIFI_OK);
  // Read after the callback has ended, as the baseline for the check that the next PAT is not
  // delivered.
  const uint64_t delivered = m_pSource->GetStatistics().delivered;

  // The next PAT goes through the source (a stream sees it) but to no callback.
  auto stream = m_pSource->OpenSectionStream(0, 0x00, 0xFF);
  Push(0, Pat(1, 1, {{1, 0x100}}));
  // The stream's signal shows that the source has handled the second PAT. Without it, the
  // unchanged counts below could merely mean that the PAT was still on its way.
  ASSERT_EQ(stream->DataReady().Wait(10000), platform::WaitResult::Signaled);
  m_pSource->CloseSectionStream(stream);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(m_pSource->GetStatistics().delivered, delivered);
}
