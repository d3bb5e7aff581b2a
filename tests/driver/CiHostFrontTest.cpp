// The Common Interface host front on the virtual receivers, PCI card and USB box, each with a
// virtual CAM in its slot: the module comes up, its menu, list and PIN enquiry reach the host
// callbacks and the answers reach the module; descrambling hands the service's PMT to the
// module and hands over a new PMT version; closing wakes a section wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include "driver/BdaApi.h"
#include "driver/DVBComnIF.h"
#include "platform/devices/VirtualCamSlot.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "tests/common/TraceCapture.h"
#include "tests/driver/CiHostRig.h"
#include "tests/platform/devices/TsBuilder.h"

namespace {

using namespace std::chrono_literals;

// PAT (program 1 -> PMT 0x100) and the PMT of program 1 in version 0 or 1. (GCC 12 sees an
// overflow in the inlined section builder that is not there.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
std::vector<tsb::Bytes> Mux(bool secondVersion) {
  std::vector<tsb::Bytes> packets;
  uint8_t cc0 = 0, cc1 = 0;
  const tsb::Bytes pat = tsb::Pat(7, {{1, 0x100}});
  const tsb::Bytes pmt = secondVersion ? tsb::Pmt(1, 0x101, 1) : tsb::Pmt(1, 0x101, 0);
  for (auto& p : tsb::Packetize(0, pat, &cc0)) packets.push_back(p);
  for (auto& p : tsb::Packetize(0x100, pmt, &cc1)) packets.push_back(p);
  for (int ms = 0; ms < 20; ms += 5) packets.push_back(tsb::PcrPacket(0x101, int64_t(ms) * 27000));
  return packets;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif


struct Card {
  const char* name;
  DEVICE_FAMILY family;
};
void PrintTo(const Card& card, std::ostream* out) { *out << card.name; }

class CiHostFront : public tsb::ReceiversFixture, public ::testing::WithParamInterface<Card> {
 protected:
  void SetUp() override {
    std::string v0 = tsb::WriteTs("pmt-v0.ts", Mux(false)),
                v1 = tsb::WriteTs("pmt-v1.ts", Mux(true));
    std::string transponders = "network = DVB-T\nci_slot = virtual_cam\n"
                               "transponder = frequency=506000 file=" + v0 + "\n"
                               "transponder = frequency=514000 file=" + v1 + "\n";
    UseReceivers("[receiver pci]\nfamily = 1\n" + transponders + "[receiver usb]\nfamily = 3\n" +
                 transponders);
    SetCIHostFrontFactory(&MakeQuickFront);
    m_handle = bdaapiOpen(GetParam().family, 0);
    ASSERT_NE(m_handle, BDAAPI_INVALID_HANDLE);
    auto slot = std::dynamic_pointer_cast<platform::VirtualCamSlot>(
        platform::FindVirtualReceiver(GetParam().name)->GetCiSlot());
    ASSERT_TRUE(slot);
    m_cam = slot->Cam();
  }
  void TearDown() override {
    bdaapiCloseCI(m_handle);
    bdaapiClose(m_handle);
    SetCIHostFrontFactory(nullptr);
    g_quickFront = nullptr;
    tsb::ReceiversFixture::TearDown();
  }

  void OpenAndBringUp() {
    CIHostCallbacks callbacks = m_log.Callbacks();
    ASSERT_EQ(bdaapiOpenCI(m_handle, &callbacks), BDAAPI_OK);
    ASSERT_TRUE(m_log.WaitFor("status 0 2")) << ::testing::PrintToString(m_log.Lines());
  }

  void Tune(uint32_t frequencyKHz) {
    auto device = platform::OpenDevicePath(std::string("virtual:") + GetParam().name + "/capture");
    ASSERT_TRUE(device);
    platform::TuneRequest r;
    r.frequencyKHz = frequencyKHz;
    ASSERT_TRUE(device->Tune(r));
  }

  BDAAPI_HANDLE m_handle = BDAAPI_INVALID_HANDLE;
  std::shared_ptr<platform::VirtualCam> m_cam;
  CiHostLog m_log;
};

TEST_P(CiHostFront, MenuAndPinEnquiryReachTheCallbacksAndTheAnswersTheModule) {
  OpenAndBringUp();
  EXPECT_TRUE(m_log.WaitFor("status 0 2 Lumivox CAM 0B00,0100"));
  EXPECT_EQ(g_quickFront.load()->GetVideoPort(), 1);

  ASSERT_NO_FATAL_FAILURE(WalkToThePinMenu(m_handle, m_log));
  EXPECT_EQ(m_cam->Answers(), std::vector<std::string>{"1234"});
  EXPECT_EQ(m_cam->MenuChoices(), (std::vector<int>{1, 1, 2}));
}

TEST_P(CiHostFront, ModuleRemovedAndInsertedAgain) {
  OpenAndBringUp();
  m_log.Clear();
  m_cam->Remove();
  ASSERT_TRUE(m_log.WaitFor("status 0 0"));
  EXPECT_EQ(g_quickFront.load()->GetVideoPort(), 0);
  // Nothing answers now: the calls are refused by nobody, and nothing breaks.
  EXPECT_EQ(bdaapiCIMenuAnswer(m_handle, 0, 1), BDAAPI_OK);
  EXPECT_EQ(bdaapiCIMenuAnswer(m_handle, 0, 300), BDAAPI_CI_REFUSED);

  m_cam->Insert();
  ASSERT_TRUE(m_log.WaitFor("status 0 2 Lumivox CAM"));
  EXPECT_EQ(g_quickFront.load()->GetVideoPort(), 1);
}

// The module's reset (at the opening and at each insertion) holds its line for half a second
// and gives it time afterwards; the worker pauses for none of it, so the stack goes round.
TEST_P(CiHostFront, AModuleResetPausesNeitherTheWorkerNorTheStack) {
  g_quickFrontPausedMs = 0;
  OpenAndBringUp();
  m_cam->Remove();
  ASSERT_TRUE(m_log.WaitFor("status 0 0"));
  m_cam->Insert();
  ASSERT_TRUE(m_log.WaitFor("status 0 2 Lumivox CAM", 2));
  EXPECT_EQ(g_quickFrontPausedMs.load(), 0u);
  // (Events of the module: one reset each time, taken after its release.)
  auto events = m_cam->Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "reset"), 2);
}

// The card manager holds the reset line across rounds: closing meanwhile lets the module go.
TEST_P(CiHostFront, ClosingDuringAModuleResetReleasesTheModule) {
  static std::atomic<uint32_t> s_now;
  s_now = 1000;
  platform::SetTickSource([] { return s_now.load(); });
  CIHostCallbacks callbacks = m_log.Callbacks();
  ASSERT_EQ(bdaapiOpenCI(m_handle, &callbacks), BDAAPI_OK);
  // The clock runs until the line is raised, and stands still then.
  EXPECT_TRUE(WaitUntil([&] {
    if (m_cam->ReadAttribute(0) == 0xFF) return true;
    s_now += 10;
    return false;
  }));
  EXPECT_EQ(bdaapiCloseCI(m_handle), BDAAPI_OK);
  EXPECT_NE(m_cam->ReadAttribute(0), 0xFF);
  platform::SetTickSource(nullptr);
}

TEST_P(CiHostFront, DescramblingHandsTheServicePmtToTheModuleAndLaterVersionsToo) {
  Tune(506000);
  OpenAndBringUp();
  testing_support::TraceCapture trace;
  g_quickFront.load()->SetPmtCheckInterval(30);

  ASSERT_EQ(bdaapiStartStopDescrambling(m_handle, 1), BDAAPI_OK);
  EXPECT_TRUE(trace.Contains("<DRV-API> Info: StartDecoding for PNR: 1"));
  EXPECT_EQ(g_quickFront.load()->GetVideoPort(), 1);
  ASSERT_TRUE(WaitUntil([&] { return !m_cam->CaPmts().empty(); }));
  EXPECT_EQ(m_cam->CaPmts().back().programNumber, 1);
  EXPECT_EQ(m_cam->CaPmts().back().version, 0);

  // The same PMT again and again is not handed over; a new version of the same length is.
  // Five checks: each opens at most two section filters (the PAT's and the PMT's).
  auto receiver = platform::FindVirtualReceiver(GetParam().name);
  const int opened = receiver->GetState().filtersOpened;
  ASSERT_TRUE(WaitUntil([&] { return receiver->GetState().filtersOpened >= opened + 10; }));
  EXPECT_FALSE(trace.Contains("PMT was changed"));
  EXPECT_EQ(m_cam->CaPmts().size(), 1u);
  Tune(514000);
  ASSERT_TRUE(WaitUntil([&] { return trace.Contains("Info: Setting new PMT was success."); }));
  ASSERT_TRUE(WaitUntil([&] { return m_cam->CaPmts().back().version == 1; }));
  EXPECT_EQ(m_cam->CaPmts().back().programNumber, 1);

  ASSERT_EQ(bdaapiStartStopDescrambling(m_handle, 0), BDAAPI_OK);
  EXPECT_EQ(g_quickFront.load()->GetDecodedService(), 0);
}

TEST_P(CiHostFront, AProgramMissingFromThePatIsNotDescrambled) {
  Tune(506000);
  OpenAndBringUp();
  testing_support::TraceCapture trace;
  EXPECT_EQ(bdaapiStartStopDescrambling(m_handle, 9), BDAAPI_DESCRAMBLE_FAILED);
  EXPECT_TRUE(trace.Contains("Start PMT upadte for PNR: 9 (PMT-PNR: 0) bRes=FAIL"));
  EXPECT_TRUE(m_cam->CaPmts().empty());
}

TEST_P(CiHostFront, CloseWakesASectionWaitAndWaitsForTheCall) {
  // Nothing tuned: the PAT never comes. With the clock standing still the section wait never
  // times out either: only Close can end it.
  OpenAndBringUp();
  static std::atomic<uint32_t> s_now;
  s_now = platform::TickCount();
  platform::SetTickSource([] { return s_now.load(); });
  auto receiver = platform::FindVirtualReceiver(GetParam().name);
  auto call = std::async(std::launch::async,
                         [this] { return bdaapiStartStopDescrambling(m_handle, 1); });
  for (int i = 0; i < 2000 && receiver->GetState().openFilters == 0; ++i) platform::Sleep(5);
  ASSERT_EQ(receiver->GetState().openFilters, 1);
  auto front = g_quickFront.load();
  testing_support::TraceCapture trace;
  EXPECT_EQ(front->Close(), 0);
  // Close returned only after the call, woken, had ended its work in the host front.
  EXPECT_TRUE(trace.Contains("Start PMT upadte for PNR: 1 (PMT-PNR: 0) bRes=FAIL"));
  ASSERT_EQ(call.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(call.get(), BDAAPI_DESCRAMBLE_FAILED);
  EXPECT_EQ(receiver->GetState().openFilters, 0);
  EXPECT_FALSE(front->IsWorkerRunning());
  EXPECT_EQ(front->GetVideoPort(), 0);
  platform::SetTickSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cards, CiHostFront,
                         ::testing::Values(Card{"pci", DEVICE_FAMILY_MIREL},
                                           Card{"usb", DEVICE_FAMILY_USB2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// receivers.ini puts a virtual CAM only where a card has a CI slot.
TEST(CiHostSlotConfig, OnlyCardsWithASlotTakeAVirtualCam) {
  platform::ReceiversFile file = platform::ParseReceiversIni(
      "[receiver a]\nfamily = 1\nci_slot = virtual_cam\n"
      "[receiver b]\nfamily = 3\nci_slot = empty\n"
      "[receiver c]\nfamily = 2\nci_slot = virtual_cam\n"
      "[receiver d]\nfamily = 3\nci_slot = cam\n",
      "/tmp");
  ASSERT_EQ(file.receivers.size(), 2u);
  EXPECT_EQ(file.receivers[0].name, "a");
  EXPECT_EQ(file.receivers[0].ciSlot, platform::CiSlotKind::VirtualCam);
  EXPECT_EQ(file.receivers[1].name, "b");
  EXPECT_EQ(file.receivers[1].ciSlot, platform::CiSlotKind::Empty);
  EXPECT_EQ(file.errors, (std::vector<std::string>{
                             "receivers.ini:7: ci_slot: family 2 has no CI slot",
                             "receivers.ini:7: receiver \"c\" left out",
                             "receivers.ini:12: bad ci_slot \"cam\"",
                             "receivers.ini:10: receiver \"d\" left out"}));
}

}  // namespace
