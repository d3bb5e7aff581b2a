// The SI library across threads: the section filter's delivery thread against the graph's
// and the clients' threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/threads/Wait.h"
#include "si/ProgramAssociationTable.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "tests/si/SiTestSupport.h"

namespace si_test {
namespace {

constexpr auto kDeadlockLimit = std::chrono::seconds(20);

// A hang is a deadlock: fail loudly instead of blocking the test run.
template <typename T>
void ExpectDone(std::future<T>& f, const char* what) {
  if (f.wait_for(kDeadlockLimit) == std::future_status::ready) return;
  ADD_FAILURE() << "deadlock: " << what;
  std::abort();
}

platform::Event g_inPause;
platform::Event g_releaseWaiting;
std::atomic<bool> g_armed{false};

void PauseOnDeliveryThread(DWORD) {
  if (!g_armed.exchange(false)) return;
  g_inPause.Set();
  g_releaseWaiting.Wait(30000);
}

void ReleaseIsWaiting() { g_releaseWaiting.Set(); }

class SiThreadingTest : public SiFixture {
 protected:
  void SetUp() override {
    SiFixture::SetUp();
    glbSectionCollector.SetSectionFilter(&m_Filter);
  }
  FakeSectionFilter m_Filter;
};

// The delivery thread is inside a handler, between two filter changes, when the graph gives
// the filter back: the release must wait for the callback without holding the interface
// lock that the callback needs next.
TEST_F(SiThreadingTest, ReleaseWaitsForARunningCallbackWithoutDeadlock) {
  glbSILibController.setScanPAT(TRUE);
  glbSILibController.setScanPMT(TRUE);
  glbSILibController.SetPauseFunction(&PauseOnDeliveryThread);
  m_Filter.OnNullCallbackWaiting(&ReleaseIsWaiting);
  g_armed = true;

  auto delivery = std::async(std::launch::async, [this] {
    return m_Filter.Deliver(0, Pat(1, 0, {{1, 0x101}, {2, 0x102}}));
  });
  ASSERT_EQ(g_inPause.Wait(30000), platform::WaitResult::Signaled);
  auto release = std::async(std::launch::async, [] { return glbSectionCollector.SetSectionFilter(nullptr); });
  ExpectDone(release, "release against a running callback");
  ExpectDone(delivery, "callback against the release");
  EXPECT_TRUE(delivery.get());
  EXPECT_FALSE(m_Filter.HasCallback());
  EXPECT_TRUE(m_Filter.Filters().empty());  // the release removed every filter after the callback
}

// Sections keep arriving while clients start, pause, stop and read: nothing is used after it
// was freed (the sanitizer build checks) and nothing deadlocks.
TEST_F(SiThreadingTest, DeliveryAndClientsRunSideBySide) {
  RecordingClient client;
  client.m_bScan[SI_PAT] = TRUE;
  client.m_bScan[SI_PMT] = TRUE;
  client.m_bScan[SI_CAT] = TRUE;
  client.startScan();
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  auto delivery = std::async(std::launch::async, [&] {
    for (BYTE v = 0; !stop; v = (v + 1) & 0x1F) {
      delivered += m_Filter.Deliver(0, Pat(1, v, {{1, 0x101}, {2, 0x102}, {3, 0x103}}));
      delivered += m_Filter.Deliver(0x101, Pmt(1, v, {{0x02, 0x300, {}}, {0x03, 0x301, {}}}));
      delivered += m_Filter.Deliver(0x102, Pmt(2, v, {{0x03, 0x302, {}}}));
      delivered += m_Filter.Deliver(1, LongSection(0x01, 0, v, 0, 0, Descriptor(0x09, {0, 1, 0xE0, 0x10})));
    }
  });
  // At least 300 rounds, and on until the delivery thread has had its share of them.
  const auto deadline = std::chrono::steady_clock::now() + kDeadlockLimit;
  for (int i = 0; i < 300 || delivered < 300; ++i) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "only " << delivered << " sections delivered";
      break;
    }
    switch (i % 5) {
      case 0: client.pauseScan(); break;
      case 1: client.startScan(); break;
      case 2: glbSILibController.setScanPMT3(TRUE, static_cast<WORD>(i % 4)); break;
      case 3: glbSILibController.setScanPMT3(FALSE, static_cast<WORD>(i % 4)); break;
      case 4: client.stopScan(); client.startScan(); break;
    }
    CMyCriticalSection::Guard guard(glbSILibController.GetLock(), "reader");
    if (const CProgramAssociationTable* pat = glbSILibController.GetPAT()) {
      EXPECT_EQ(pat->m_pProgramNumber.size(), size_t(pat->m_iNumberOfServices));
    }
  }
  stop = true;
  ExpectDone(delivery, "delivery thread");
}

}  // namespace
}  // namespace si_test
