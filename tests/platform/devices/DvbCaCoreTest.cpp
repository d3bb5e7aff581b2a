// The simulated adapter's CA core held against the kernel's (Linux 6.1 dvb_ca_en50221, poll
// mode), through what a program sees of it: CA_GET_SLOT_INFO, CA_RESET, read, write and poll
// on ca0. The host front's recovery is tested on this core, so it must be no kinder than the
// kernel: a module gets 10 s after a reset, an invalid slot stays so, and only running slots
// take and give TPDUs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/dvb/ca.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include "platform/threads/TickClock.h"
#include "platform/vcam/VirtualCam.h"
#include "tests/platform/devices/support/SimDemo.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr unsigned kPresent = CA_CI_MODULE_PRESENT;
constexpr unsigned kReady = CA_CI_MODULE_PRESENT | CA_CI_MODULE_READY;

// The tick count, moved on by the tests and by the core's waits for a busy module.
std::atomic<uint32_t> g_now{0};
uint32_t Ticks() { return g_now.load(); }

class DvbCaCore : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    platform::SetTickSource(&Ticks);
    m_sim->SetCaClock(&Ticks, [](uint32_t ms) { g_now += ms; });
    m_cam = std::make_shared<platform::VirtualCam>();
    m_cam->Insert();
    simdvb::Adapter adapter = simdvb::TerrestrialAdapter();
    adapter.cam = m_cam;
    m_sim->AddAdapter(adapter);
    m_fd = m_sim->Open("/dev/dvb/adapter0/ca0", O_RDWR | O_NONBLOCK);
    ASSERT_GE(m_fd, 0);
  }
  void TearDown() override {
    if (m_fd >= 0) m_sim->Close(m_fd);
    platform::SetTickSource(nullptr);
  }

  unsigned Flags() {
    ca_slot_info info{};
    info.num = 0;
    EXPECT_EQ(m_sim->Ioctl(m_fd, CA_GET_SLOT_INFO, &info), 0);
    return info.flags;
  }
  void Reset() { ASSERT_EQ(m_sim->Ioctl(m_fd, CA_RESET, nullptr), 0); }
  // Looks at the slot every 100 ms until its flags are `flags` or `limitMs` have passed; the
  // time it took, or -1.
  int Until(unsigned flags, uint32_t limitMs) {
    for (uint32_t t = 0; t <= limitMs; t += 100) {
      if (Flags() == flags) return int(t);
      g_now += 100;
    }
    return -1;
  }
  // Looks at the slot every 100 ms for `ms`; true when it read `flags` every time.
  bool Stays(unsigned flags, uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 100) {
      if (Flags() != flags) return false;
      g_now += 100;
    }
    return true;
  }
  bool Logged(const std::string& text) {
    for (const std::string& line : m_sim->CaKernelLog(0))
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  ssize_t Write(const Bytes& message) { return m_sim->Write(m_fd, message.data(), message.size()); }
  // True once a TPDU waits, looking every 100 ms for up to a second (the core takes what the
  // module sends at that pace).
  bool Readable() {
    for (int i = 0; i < 10; ++i) {
      pollfd p{m_fd, POLLIN, 0};
      if (m_sim->Poll(&p, 1, 0) == 1) return true;
      g_now += 100;
    }
    return false;
  }
  // The next TPDU with its header; empty when none came.
  Bytes Read() {
    if (!Readable()) return {};
    Bytes buffer(4098);
    ssize_t n = m_sim->Read(m_fd, buffer.data(), buffer.size());
    if (n < 0) return {};
    buffer.resize(size_t(n));
    return buffer;
  }
  // Gives the slot up: a module busy through the 10 s after a reset.
  void MakeInvalid() {
    m_cam->SetNeverFree(true);
    Reset();
    ASSERT_GE(Until(0, 11000), 0);
    ASSERT_TRUE(Logged("DVB CAM did not respond"));
  }

  simdvb::ScopedSimDvb m_sim;
  std::shared_ptr<platform::VirtualCam> m_cam;
  int m_fd = -1;
};

const Bytes kCreateTc{0, 1, 0x82, 0x01, 0x01};
const Bytes kCreateTcReply{0, 1, 0x83, 0x01, 0x01, 0x80, 0x02, 0x01, 0x80};

TEST_F(DvbCaCore, AModuleInTheSlotWhenTheAdapterCameIsRunning) {
  EXPECT_EQ(Flags(), kReady);
  EXPECT_TRUE(Logged("DVB CAM detected and initialised successfully"));
  EXPECT_EQ(m_cam->NegotiatedBufferSize(), 128);  // the module's, under the kernel's 512
}

// After a reset the module must get free within 10 s; past that the slot reads as empty, and
// stays so when the module gets free later: the core does not try it again by itself.
TEST_F(DvbCaCore, AfterAResetTheModuleHasTenSecondsToAnswer) {
  struct Case {
    uint32_t busyMs;
    bool answers;
  } cases[] = {{0, true}, {3000, true}, {9500, true}, {10500, false}, {60000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.busyMs);
    ASSERT_EQ(Flags(), kReady);
    m_cam->SetBusy(c.busyMs);
    Reset();
    if (c.answers) {
      // Brought up meanwhile, and ready at most a few looks after the module got free.
      EXPECT_TRUE(Stays(kPresent, c.busyMs > 200 ? c.busyMs - 200 : 0));
      const int ready = Until(kReady, 1000);
      EXPECT_GE(ready, 0);
      continue;
    }
    EXPECT_TRUE(Stays(kPresent, 10000));
    EXPECT_GE(Until(0, 500), 0);
    EXPECT_TRUE(Logged("DVB CAM did not respond"));
    EXPECT_TRUE(Stays(0, c.busyMs + 5000 - 10500));  // well past the end of its busy time
    Reset();
    EXPECT_GE(Until(kReady, 500), 0);
  }
}

// An invalid slot comes back through CA_RESET, or through a card detect that changes (the
// empty slot is looked at every 5 s).
TEST_F(DvbCaCore, AnInvalidSlotComesBackOnlyByAResetOrAReinsertion) {
  for (bool reinsert : {false, true}) {
    SCOPED_TRACE(reinsert ? "reinserted" : "reset");
    ASSERT_NO_FATAL_FAILURE(MakeInvalid());
    m_cam->SetNeverFree(false);
    EXPECT_TRUE(Stays(0, 30000));
    if (reinsert) {
      m_cam->Remove();
      EXPECT_TRUE(Stays(0, 1000));
      m_cam->Insert();
      const int found = Until(kReady, 6000);
      EXPECT_GE(found, 0);
      EXPECT_LE(found, 5300);
    } else {
      Reset();
      EXPECT_GE(Until(kReady, 500), 0);
    }
  }
}

// A reset of an empty slot changes nothing; the module put in later is found by the core.
TEST_F(DvbCaCore, AResetOfAnEmptySlotDoesNothing) {
  m_cam->Remove();
  ASSERT_GE(Until(0, 200), 0);
  Reset();
  EXPECT_TRUE(Stays(0, 2000));
  m_cam->Insert();
  EXPECT_GE(Until(kReady, 5300), 0);
}

TEST_F(DvbCaCore, OnlyARunningSlotTakesAndGivesTpdus) {
  Reset();
  errno = 0;
  EXPECT_EQ(Write(kCreateTc), -1);
  EXPECT_EQ(errno, EINVAL);
  Bytes buffer(64);
  EXPECT_EQ(m_sim->Read(m_fd, buffer.data(), buffer.size()), -1);
  EXPECT_EQ(errno, EAGAIN);
  ASSERT_GE(Until(kReady, 500), 0);
  EXPECT_EQ(Write(kCreateTc), ssize_t(kCreateTc.size()));
  EXPECT_EQ(Read(), kCreateTcReply);
}

// A module that does not take an LPDU within half a second fails the write with EIO; the slot
// keeps running.
TEST_F(DvbCaCore, AWriteToABusyModuleFailsAfterHalfASecond) {
  ASSERT_EQ(Flags(), kReady);
  m_cam->SetNeverFree(true);
  const uint32_t before = g_now.load();
  errno = 0;
  EXPECT_EQ(Write(kCreateTc), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_GE(g_now.load() - before, 500u);
  EXPECT_EQ(Flags(), kReady);
  m_cam->SetNeverFree(false);
  EXPECT_EQ(Write(kCreateTc), ssize_t(kCreateTc.size()));
  EXPECT_EQ(Read(), kCreateTcReply);
}

// The core does not empty the slot's buffer when it resets the module: what the module sent
// before the reset is read after it.
TEST_F(DvbCaCore, WhatTheModuleSentBeforeAResetIsReadAfterIt) {
  ASSERT_EQ(Write(kCreateTc), ssize_t(kCreateTc.size()));
  ASSERT_TRUE(Readable());
  Reset();
  ASSERT_GE(Until(kReady, 500), 0);
  EXPECT_EQ(Read(), kCreateTcReply);
}

}  // namespace
