// The card driver API and the Common Interface host front on a simulated Linux DVB adapter:
// the adapter is a generic USB box; its CA device in link mode carries the CAM's dialogue,
// descrambling and the module's removal exactly as a virtual receiver's slot does. The adapter's
// CA core behaves as the kernel's: a module still busy 10 s after a reset leaves the slot
// invalid, and nothing but another reset brings it back. A busy module and a device that
// answers badly are traced and ridden out, with module resets where they last, and a CA device
// another program holds is taken once it is free.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "driver/BdaApi.h"
#include "driver/DVBComnIF.h"
#include "platform/devices/Devices.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "tests/common/TraceCapture.h"
#include "tests/driver/CiHostRig.h"
#include "tests/platform/devices/support/SimDemo.h"

namespace {

TEST(LinuxDvbApi, AnAdapterIsAGenericUsbBoxWhoseDiseqcReachesTheFrontend) {
  simdvb::ScopedSimDvb sim;
  sim->AddAdapter(simdvb::SatelliteAdapter());
  sim->AddAdapter(simdvb::TerrestrialAdapter());
  EXPECT_EQ(bdaapiGetDeviceCount(DEVICE_FAMILY_USB2), 2u);
  EXPECT_EQ(bdaapiGetDeviceCount(DEVICE_FAMILY_MIREL), 0u);
  BDAAPI_HANDLE handle = bdaapiOpen(DEVICE_FAMILY_USB2, 0);
  ASSERT_NE(handle, BDAAPI_INVALID_HANDLE);
  BDAAPI_DEVICE_NAMES names;
  EXPECT_EQ(bdaapiGetDevNameAndFEType(handle, &names), BDAAPI_OK);
  EXPECT_STREQ(names.productName, "Zorb-vessik USB 2.0 BDA Device");
  EXPECT_EQ(names.frontEndType, 2);  // DVB-S
  const uint8_t command[4] = {0xE0, 0x10, 0x38, 0xF3};
  EXPECT_EQ(bdaapiSetDiSEqCMsg(handle, command, 4, 0, 0, 1), BDAAPI_OK);
  EXPECT_EQ(sim->SecLog(0), (std::vector<std::string>{"tone off", "voltage 18",
                                                       "diseqc E0 10 38 F3"}));
  // No CA device on this adapter: no Common Interface, said so.
  testing_support::TraceCapture trace;
  SetCIHostFrontFactory(&MakeQuickFront);
  CIHostCallbacks none{};
  EXPECT_EQ(bdaapiOpenCI(handle, &none), BDAAPI_FAILED);
  EXPECT_TRUE(trace.Contains("the adapter has no Common Interface slot"));
  SetCIHostFrontFactory(nullptr);
  bdaapiClose(handle);
}

class LinuxDvbCi : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::VcamConfig config;
    config.bufferSize = 64;  // menus leave the module in several LPDUs
    m_cam = std::make_shared<platform::VirtualCam>(config);
    m_cam->Insert();
    simdvb::Adapter dish = simdvb::SatelliteAdapter();
    dish.cam = m_cam;
    m_sim->AddAdapter(dish);
    SetCIHostFrontFactory(&MakeQuickFront);
    m_handle = bdaapiOpen(DEVICE_FAMILY_USB2, 0);
    ASSERT_NE(m_handle, BDAAPI_INVALID_HANDLE);
  }
  void TearDown() override {
    bdaapiCloseCI(m_handle);
    bdaapiClose(m_handle);
    SetCIHostFrontFactory(nullptr);
    g_quickFront = nullptr;
  }

  void OpenAndBringUp() {
    CIHostCallbacks callbacks = m_log.Callbacks();
    ASSERT_EQ(bdaapiOpenCI(m_handle, &callbacks), BDAAPI_OK);
    ASSERT_TRUE(g_quickFront.load()->IsCaLink());
    ASSERT_TRUE(m_log.WaitFor("status 0 2 Lumivox CAM 0B00,0100"))
        << ::testing::PrintToString(m_log.Lines());
  }

  simdvb::ScopedSimDvb m_sim;
  std::shared_ptr<platform::VirtualCam> m_cam;
  BDAAPI_HANDLE m_handle = BDAAPI_INVALID_HANDLE;
  CiHostLog m_log;
};

TEST_F(LinuxDvbCi, TheMenuIsOpenedAnsweredAndClosed) {
  OpenAndBringUp();
  EXPECT_EQ(m_cam->NegotiatedBufferSize(), 64);
  EXPECT_EQ(g_quickFront.load()->GetVideoPort(), 1);
  ASSERT_NO_FATAL_FAILURE(WalkToThePinMenu(m_handle, m_log));
  // The first item ends the module's dialogue: it closes its MMI.
  ASSERT_EQ(bdaapiCIMenuAnswer(m_handle, 0, 1), BDAAPI_OK);
  ASSERT_TRUE(m_log.WaitFor("osd off 0")) << ::testing::PrintToString(m_log.Lines());
  EXPECT_EQ(m_cam->CurrentScreen(), -1);
  EXPECT_EQ(m_cam->Answers(), std::vector<std::string>{"1234"});
  EXPECT_EQ(m_cam->MenuChoices(), (std::vector<int>{1, 1, 2, 1}));
}

TEST_F(LinuxDvbCi, TheCaPmtOfAScrambledServiceReachesTheModule) {
  auto device = platform::OpenDevicePath("/dev/dvb/adapter0");
  ASSERT_TRUE(device);
  platform::TuneRequest r;
  r.frequencyKHz = 11836000;
  r.polarisation = platform::Polarisation::Horizontal;
  r.satelliteSystem = platform::SatelliteSystem::DvbS;
  r.symbolRate = 27500;
  ASSERT_TRUE(device->Tune(r));
  OpenAndBringUp();
  // "Orbis Kino", scrambled with the CA system 0x0B00 the module announces.
  ASSERT_EQ(bdaapiStartStopDescrambling(m_handle, 28104), BDAAPI_OK);
  ASSERT_TRUE(WaitUntil([&] { return !m_cam->CaPmts().empty(); }));
  const platform::VcamCaPmt pmt = m_cam->CaPmts().back();
  EXPECT_TRUE(pmt.valid);
  EXPECT_EQ(pmt.programNumber, 28104);
  EXPECT_EQ(pmt.listManagement, 3);  // only
  std::vector<uint16_t> caIds = pmt.programCaIds;
  std::vector<std::pair<uint16_t, uint8_t>> streams;
  for (const auto& s : pmt.streams) {
    streams.push_back({s.pid, s.type});
    caIds.insert(caIds.end(), s.caIds.begin(), s.caIds.end());
  }
  EXPECT_EQ(streams, (std::vector<std::pair<uint16_t, uint8_t>>{{353, 2}, {354, 3}}));
  EXPECT_EQ(caIds, std::vector<uint16_t>{0x0B00});
  EXPECT_EQ(m_cam->Descrambled()[28104], (std::set<uint16_t>{353, 354}));
  ASSERT_EQ(bdaapiStartStopDescrambling(m_handle, 0), BDAAPI_OK);
}

// The clock in the tests below: each look of the host front at it (once a round of its worker)
// moves it on by g_step, 10 ms as the worker's pause between rounds, or 200 ms while a test
// lets a long idle time pass; the adapter's waits for a busy module pass on it too, and the
// module and the adapter's CA core only read it. So time passes with the rounds and not with
// the machine's load.
constexpr uint32_t kRoundMs = 10;
constexpr uint32_t kCoarseRoundMs = 200;
std::atomic<uint32_t> g_ticks{0};
std::atomic<uint32_t> g_step{kRoundMs};
uint32_t SteppingTicks() {
  const uint32_t step = g_step.load();
  return g_ticks.fetch_add(step) + step;
}
uint32_t Ticks() { return g_ticks.load(); }

class LinuxDvbCiOnItsClock : public LinuxDvbCi {
 protected:
  void SetUp() override {
    g_ticks = 0;
    g_step = kRoundMs;
    platform::SetTickSource(&SteppingTicks);
    LinuxDvbCi::SetUp();
    m_cam->SetClock(&Ticks);
    m_sim->SetCaClock(&Ticks, [](uint32_t ms) { g_ticks += ms; });
  }
  void TearDown() override {
    LinuxDvbCi::TearDown();
    platform::SetTickSource(nullptr);
  }
  // Lets the clock run on until `done` holds or it reaches `until`; false when the worker did
  // not get there. Rounds of `step`.
  static bool RunUntil(const std::function<bool()>& done, uint32_t until,
                       uint32_t step = kRoundMs) {
    g_step = step;
    bool reached = false;
    for (int i = 0; i < 100000 && !reached; ++i) {
      reached = done() || static_cast<int32_t>(g_ticks.load() - until) >= 0;
      if (!reached) platform::Sleep(2);
    }
    g_step = kRoundMs;
    return reached;
  }
  // Lets `ms` pass.
  static bool Pass(uint32_t ms, uint32_t step = kRoundMs) {
    return RunUntil([] { return false; }, g_ticks.load() + ms, step);
  }
  // The module is back: its menu must be offered again within 15 s of the host front's clock.
  void ExpectTheMenuBackSoon(int statusLines) {
    const uint32_t back = g_ticks.load();
    ASSERT_TRUE(RunUntil([&] { return m_log.Count("status 0 2 Lumivox CAM") >= statusLines; },
                         back + 15000));
    ASSERT_TRUE(m_log.WaitFor("status 0 2 Lumivox CAM", statusLines))
        << ::testing::PrintToString(m_log.Lines());
    const uint32_t up = m_log.TickOf("status 0 2 Lumivox CAM", statusLines).value();
    EXPECT_LE(static_cast<int32_t>(up - back), 15000);
    ExpectTheMenu();
  }
  void ExpectTheMenu() {
    ASSERT_EQ(bdaapiCIEnterModuleMenu(m_handle, 0), BDAAPI_OK);
    EXPECT_TRUE(m_log.WaitFor("menu 0 Lumivox CAM|Main menu"))
        << ::testing::PrintToString(m_log.Lines());
  }
  bool KernelLogged(const char* text) {
    for (const std::string& line : m_sim->CaKernelLog(0))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(LinuxDvbCiOnItsClock, APulledModuleClosesTheSlotAndAReinsertedOneComesUpAgain) {
  OpenAndBringUp();
  m_log.Clear();
  m_cam->Remove();
  ASSERT_TRUE(m_log.WaitFor("status 0 0"));
  EXPECT_EQ(g_quickFront.load()->GetVideoPort(), 0);
  EXPECT_EQ(bdaapiCIMenuAnswer(m_handle, 0, 1), BDAAPI_OK);  // nobody answers; nothing breaks
  // The empty slot reads as one whose module the kernel gave up: it is reset now and then,
  // which the kernel ignores for an empty slot.
  ASSERT_TRUE(Pass(30000, kCoarseRoundMs));
  EXPECT_EQ(m_log.Count("status 0"), 1);
  m_cam->Insert();
  ASSERT_NO_FATAL_FAILURE(ExpectTheMenuBackSoon(1));
  EXPECT_FALSE(KernelLogged("did not respond"));
}

struct BusyModule {
  const char* name;
  uint32_t busyMs;
  int linkDowns;  // 0 the link stays up, 1 it goes down and comes back, -1 either
  bool givenUp;   // busy past the kernel's 10 s after the host's reset: the slot turned invalid
};
void PrintTo(const BusyModule& b, std::ostream* out) { *out << b.name; }

class LinuxDvbCiBusyModule : public LinuxDvbCiOnItsClock,
                             public ::testing::WithParamInterface<BusyModule> {};

// The kernel answers a write to a module busy for more than half a second with EIO; the host
// resets a module that stays busy for 5 s, and the kernel gives up one still busy 10 s later.
// Whenever the module gets free, its menu is offered again within 15 s.
TEST_P(LinuxDvbCiBusyModule, TheMenuIsBackWithinFifteenSecondsOfTheModulesRecovery) {
  const BusyModule& b = GetParam();
  OpenAndBringUp();
  m_log.Clear();
  testing_support::TraceCapture trace;
  const uint32_t busyFrom = g_ticks.load();
  m_cam->SetBusy(b.busyMs);  // on its clock, which is the host front's
  const uint32_t recovered = busyFrom + b.busyMs;  // at the latest
  // The transport polls the module every 300 ms: writes follow by themselves.
  ASSERT_TRUE(WaitUntil([&] { return trace.Contains("write ca0 failed: Input/output error"); }));
  // Coarser rounds while the module is busy, the worker's own from a second before it is free.
  if (static_cast<int32_t>(recovered - 1000 - g_ticks.load()) > 0) {
    ASSERT_TRUE(RunUntil([] { return false; }, recovered - 1000, kCoarseRoundMs));
  }
  // Back: the slot is up again, or never went down and the module takes TPDUs again.
  ASSERT_TRUE(RunUntil(
      [&] {
        return static_cast<int32_t>(g_ticks.load() - recovered) >= 0 &&
               (m_log.Count("status 0 2") > 0 ||
                (m_log.Count("status 0 0") == 0 && trace.Contains("the CA device answers again")));
      },
      recovered + 15000));
  const int downs = m_log.Count("status 0 0");
  if (b.linkDowns >= 0) {
    EXPECT_EQ(downs, b.linkDowns) << ::testing::PrintToString(m_log.Lines());
  }
  if (downs) {
    ASSERT_EQ(m_log.Count("status 0 2 Lumivox CAM"), 1) << ::testing::PrintToString(m_log.Lines());
    const uint32_t up = m_log.TickOf("status 0 2 Lumivox CAM").value();
    EXPECT_LE(static_cast<int32_t>(up - recovered), 15000);
    EXPECT_TRUE(trace.Contains("the module is reset")) << ::testing::PrintToString(trace.Lines());
  } else {
    // The TPDU the module did not take is sent again: the link never went down.
    EXPECT_TRUE(trace.Contains("the CA device answers again"));
    EXPECT_EQ(m_sim->CaResets(0), 1);  // the one of the opening
  }
  if (b.givenUp) {
    EXPECT_TRUE(KernelLogged("DVB CAM did not respond"));
    EXPECT_TRUE(trace.Contains("the slot reads no module where one was; it is reset"));
  }
  ASSERT_NO_FATAL_FAILURE(ExpectTheMenu());
  // Each failed write is traced by the device; the host front says once that it tries again.
  const auto lines = trace.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("the CA device failed (write); trying again") !=
                                   std::string::npos;
                          }),
            1);
}

INSTANTIATE_TEST_SUITE_P(
    Durations, LinuxDvbCiBusyModule,
    ::testing::Values(BusyModule{"OneSecond", 1000, 0, false},
                      BusyModule{"FiveSeconds", 5000, -1, false},
                      BusyModule{"TenSeconds", 10000, 1, false},
                      BusyModule{"FifteenSeconds", 15000, 1, false},
                      BusyModule{"SeventeenSeconds", 17000, 1, true},
                      BusyModule{"TwentySeconds", 20000, 1, true},
                      BusyModule{"OneMinute", 60000, 1, true},
                      BusyModule{"FiveMinutes", 300000, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadAnswer {
  const char* name;
  simdvb::CaFault fault;
  const char* trace;
};
void PrintTo(const BadAnswer& b, std::ostream* out) { *out << b.name; }

class LinuxDvbCiBadAnswer : public LinuxDvbCiOnItsClock,
                            public ::testing::WithParamInterface<BadAnswer> {};

// One bad answer of the device is traced and polling goes on; where it cost the module's
// reply, the module is reset and the slot comes up again by itself.
TEST_P(LinuxDvbCiBadAnswer, IsTracedAndTheMenuIsOfferedAgain) {
  OpenAndBringUp();
  m_log.Clear();
  testing_support::TraceCapture trace;
  m_sim->InjectCaFault(0, GetParam().fault);
  ASSERT_TRUE(WaitUntil([&] { return trace.Contains(GetParam().trace); }))
      << ::testing::PrintToString(trace.Lines());
  // The host front hears of the failure after the device traced it.
  EXPECT_TRUE(WaitUntil([&] { return trace.Contains("trying again"); }))
      << ::testing::PrintToString(trace.Lines());
  ASSERT_TRUE(WaitUntil([&] {
    return trace.Contains("the CA device answers again") || trace.Contains("the module is reset");
  })) << ::testing::PrintToString(trace.Lines());
  if (trace.Contains("the module is reset")) {
    ASSERT_NO_FATAL_FAILURE(ExpectTheMenuBackSoon(1));
    return;
  }
  ASSERT_EQ(bdaapiCIEnterModuleMenu(m_handle, 0), BDAAPI_OK);
  EXPECT_TRUE(m_log.WaitFor("menu 0 Lumivox CAM|Main menu"))
      << ::testing::PrintToString(m_log.Lines());
  EXPECT_TRUE(g_quickFront.load()->IsWorkerRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LinuxDvbCiBadAnswer,
    ::testing::Values(
        BadAnswer{"ShortRead", simdvb::CaFault::ShortRead, "short read from the CA device"},
        BadAnswer{"OversizedTpdu", simdvb::CaFault::OversizedRead,
                  "a TPDU larger than 4096 bytes"},
        BadAnswer{"ReadEio", simdvb::CaFault::ReadError, "read ca0 failed: Input/output error"},
        BadAnswer{"WriteEio", simdvb::CaFault::WriteError,
                  "write ca0 failed: Input/output error"},
        BadAnswer{"SlotInfoEio", simdvb::CaFault::SlotInfoError,
                  "CA_GET_SLOT_INFO failed: Input/output error"}),
    [](const auto& info) { return std::string(info.param.name); });

// The kernel lets one program at a time drive ca0. Another program's hold is waited out: the
// slot is taken as soon as it lets go, with no new opening by the user.
TEST_F(LinuxDvbCiOnItsClock, ACaDeviceHeldByAnotherProgramIsTakenOnceItIsFree) {
  const int other = m_sim->Open("/dev/dvb/adapter0/ca0", O_RDWR | O_NONBLOCK);
  ASSERT_GE(other, 0);
  // It asks the module for a transport connection and goes without reading the answer, which
  // the kernel keeps for the slot's next reader.
  const uint8_t create[] = {0, 1, 0x82, 0x01, 0x01};
  ASSERT_EQ(m_sim->Write(other, create, sizeof create), ssize_t(sizeof create));
  pollfd answer{other, POLLIN, 0};
  for (int i = 0; i < 10 && m_sim->Poll(&answer, 1, 0) != 1; ++i) g_ticks += kCoarseRoundMs;
  ASSERT_EQ(answer.revents, POLLIN);
  testing_support::TraceCapture trace;
  CIHostCallbacks callbacks = m_log.Callbacks();
  ASSERT_EQ(bdaapiOpenCI(m_handle, &callbacks), BDAAPI_OK);
  EXPECT_TRUE(trace.Contains("the CA device is held by another program"))
      << ::testing::PrintToString(trace.Lines());
  EXPECT_FALSE(trace.Contains("no CI logic on the card"));
  ASSERT_TRUE(Pass(20000, kCoarseRoundMs));
  EXPECT_EQ(m_log.Count("status 0"), 0);
  EXPECT_EQ(m_sim->CaResets(0), 0);  // the other program's module is left alone
  const auto lines = trace.Lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("ca0 is held by another program") != std::string::npos;
                          }),
            1);
  const uint32_t freed = g_ticks.load();
  m_sim->Close(other);
  ASSERT_TRUE(m_log.WaitFor("status 0 2 Lumivox CAM 0B00,0100"))
      << ::testing::PrintToString(m_log.Lines());
  EXPECT_LE(static_cast<int32_t>(m_log.TickOf("status 0 2").value() - freed), 5000);
  EXPECT_EQ(m_sim->CaResets(0), 1);
  ASSERT_NO_FATAL_FAILURE(ExpectTheMenu());
}

}  // namespace
