// The remote-control input's card callback: repeat windows and counts on an injected tick
// count, the toggle bit, and the whole path from a key pressed on a virtual receiver's socket
// to the posted remote message.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "driver/BdaApi.h"
#include "driver/RemoteControl.h"
#include "platform/devices/InfraredSocket.h"
#include "platform/threads/TickClock.h"
#include "seams/CardIRInput.h"
#include "tests/platform/devices/TsBuilder.h"

using namespace platform;

namespace {

std::atomic<uint32_t> g_ticks{0};
uint32_t FakeTicks() { return g_ticks; }

struct Posted {
  int repeat;
  uint32_t code;
  bool operator==(const Posted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Posted& p) {
  return out << "{" << p.repeat << ", 0x" << std::hex << p.code << std::dec << "}";
}

// The main frame's side: records what would be posted.
class Target : public IRemoteMessageTarget {
 public:
  bool PostRemoteMessage(uint8_t repeatCount, uint32_t keyCode) override {
    std::unique_lock<std::mutex> l(m_lock);
    m_posted.push_back({repeatCount, keyCode});
    m_changed.notify_all();
    m_changed.wait(l, [&] { return !m_held; });
    return true;
  }
  // While held, the receiving thread stays in the post it makes: a thread that fell behind.
  void Hold(bool held) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_held = held;
    m_changed.notify_all();
  }
  void SetHasRemoteControl() override {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_seen;
    m_changed.notify_all();
  }
  bool WaitSeen(int n) {
    std::unique_lock<std::mutex> l(m_lock);
    return m_changed.wait_for(l, std::chrono::seconds(5), [&] { return m_seen >= n; });
  }
  // The receiver marks the remote control before it posts the key: a test that saw the mark
  // waits for the post as well.
  bool WaitPosted(size_t n = 1) {
    std::unique_lock<std::mutex> l(m_lock);
    return m_changed.wait_for(l, std::chrono::seconds(5), [&] { return m_posted.size() >= n; });
  }
  std::vector<Posted> Take() {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_posted, {});
  }
  int Seen() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_seen;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Posted> m_posted;
  int m_seen = 0;
  bool m_held = false;
};

// One frame at a tick count (ms after the start), and what the input makes of it.
struct Step {
  uint32_t at;
  const char* command;  // as sent to the infrared socket
  int posted;           // the repeat count posted, -1 dropped
  uint32_t code;        // the frame as posted (toggle cleared)
};

// Held keys, new keys and new presses of the same key, around both windows. The card's frames
// come every 114 ms while a key is held.
const Step kSteps[] = {
    {0, "press 0x3010", 0, 0x3010},     // new key: 200 ms window
    {90, "repeat 0x3010", -1, 0},       // inside it
    {200, "repeat 0x3010", -1, 0},      // not later than its end
    {201, "repeat 0x3010", 1, 0x3010},  // a repeat: 100 ms window
    {300, "repeat 0x3010", -1, 0},
    {315, "repeat 0x3010", 2, 0x3010},
    {350, "press 0x3011", -1, 0},       // another key inside the repeat window
    {416, "press 0x3011", 0, 0x3011},   // (its toggle flipped again: a new press)
    {566, "repeat 0x3011", -1, 0},      // 150 ms after a new key
    {626, "repeat 0x3011", 1, 0x3011},  // 210 ms
    {830, "press 0x3011", 0, 0x3011},   // same key pressed again: the toggle tells
    {1031, "repeat 0x3011", 1, 0x3011},
    // A quick double press: the second press falls inside the window and is dropped, so the
    // next press, let go in between, has the toggle of the last taken frame. It is a new key,
    // not a repeat that the key maps drop for a key that does not repeat.
    {1100, "press 0x3011", -1, 0},
    {2101, "press 0x3011", 0, 0x3011},
    {2215, "repeat 0x3011", -1, 0},
    {2329, "repeat 0x3011", 1, 0x3011},
    // A second is the most a frame of a held key may keep the next waiting.
    {3329, "repeat 0x3011", 2, 0x3011},
};

class CardInput : public ::testing::Test {
 protected:
  void SetUp() override { SetTickSource(&FakeTicks); }
  void TearDown() override { SetTickSource(nullptr); }
};

// The windows on the card callback alone, with the card's frames (toggle in bit 11), across
// the wrap of the tick count.
TEST_F(CardInput, RepeatWindowsCountsAndToggle) {
  Target target;
  CCardIRInput input(&target);
  Rc5Toggle toggle;
  const uint32_t start = 0xFFFFFF00u;
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.at);
    g_ticks = start + s.at;
    std::string command = s.command;
    uint32_t key = uint32_t(std::stoul(command.substr(command.find(' ') + 1), nullptr, 16));
    uint32_t frame = command.starts_with("press") ? toggle.Press(key) : toggle.Repeat(key);
    CCardIRInput::CardIRCallback(&input, &frame);
    std::vector<Posted> expected;
    if (s.posted >= 0) expected.push_back({s.posted, s.code});
    EXPECT_EQ(target.Take(), expected);
  }
  EXPECT_EQ(target.Seen(), int(std::size(kSteps)));  // dropped frames count too
}

TEST_F(CardInput, CountStopsAt255AndUpperBitsAreNotPosted) {
  Target target;
  CCardIRInput input(&target);
  // A program started late in the tick count's range takes its first key.
  g_ticks = 0x90000000u;
  uint32_t frame = 0x12343810u;
  input.OnCode(frame);
  for (int i = 1; i <= 300; ++i) {
    g_ticks += i == 1 ? 201 : 101;
    input.OnCode(frame);
  }
  auto posted = target.Take();
  ASSERT_EQ(posted.size(), 301u);
  EXPECT_EQ(posted[0], (Posted{0, 0x3010}));
  EXPECT_EQ(posted[255], (Posted{255, 0x3010}));
  EXPECT_EQ(posted[300], (Posted{255, 0x3010}));

  input.SetTarget(nullptr);  // no window: only counted
  g_ticks += 101;
  input.OnCode(frame);
  input.SetTarget(&target);
  g_ticks += 101;
  input.OnCode(frame);
  EXPECT_EQ(target.Take(), (std::vector<Posted>{{255, 0x3010}}));
  CCardIRInput::CardIRCallback(nullptr, &frame);  // ignored
  CCardIRInput::CardIRCallback(&input, nullptr);
  EXPECT_EQ(RemoteMessageName("PCI2_S_0_1079"), "BDA_REMOTE_MSG_PCI2_S_0_1079");
}

// Keys pressed on a virtual receiver's socket, through the card receiver of the driver API, to
// the posted messages: the same windows and counts on the PCI card and the USB box.
class CardInputPath : public CardInput {
 protected:
  void SetUp() override {
    CardInput::SetUp();
    m_receivers.UseReceivers("[receiver p]\nfamily = 1\n[receiver u]\nfamily = 3\n");
    SetCardIrFactory(&CRemoteControl::Create);
  }
  void TearDown() override {
    SetCardIrFactory(nullptr);
    m_receivers.TearDown();
    CardInput::TearDown();
  }
  struct Receivers : tsb::ReceiversFixture {
    using tsb::ReceiversFixture::TearDown;
    using tsb::ReceiversFixture::UseReceivers;
    void TestBody() override {}
  } m_receivers;
};

TEST_F(CardInputPath, KeysPressedOnTheVirtualInputArePostedWithTheirRepeatCounts) {
  for (auto [family, name] : {std::pair{1, "p"}, std::pair{3, "u"}}) {
    SCOPED_TRACE(name);
    Target target;
    CCardIRInput input(&target);
    BDAAPI_HANDLE h = bdaapiOpen(family, 0);
    ASSERT_EQ(bdaapiOpenIR(h, &CCardIRInput::CardIRCallback, &input), BDAAPI_OK);
    int seen = 0;
    for (const Step& s : kSteps) {
      SCOPED_TRACE(s.at);
      g_ticks = 5000 + s.at;
      std::string reply;
      ASSERT_TRUE(SendInfraredCommand(name, s.command, &reply)) << reply;
      ASSERT_EQ(reply, "ok");
      ASSERT_TRUE(target.WaitSeen(++seen));
      std::vector<Posted> expected;
      if (s.posted >= 0) {
        expected.push_back({s.posted, s.code});
        ASSERT_TRUE(target.WaitPosted());
      }
      EXPECT_EQ(target.Take(), expected);
    }
    EXPECT_EQ(bdaapiCloseIR(h), BDAAPI_OK);
    bdaapiClose(h);
  }
}

// A busy machine: the receiving thread is still in the first key's post while the held key's
// next frames come (every 114 ms), and gets to them long after. The windows run from the
// frames' arrivals, so the counts are those of a prompt thread.
TEST_F(CardInputPath, FramesHandledLateAreTimedFromTheirArrival) {
  for (auto [family, name] : {std::pair{1, "p"}, std::pair{3, "u"}}) {
    SCOPED_TRACE(name);
    Target target;
    CCardIRInput input(&target);
    BDAAPI_HANDLE h = bdaapiOpen(family, 0);
    ASSERT_EQ(bdaapiOpenIR(h, &CCardIRInput::CardIRCallback, &input), BDAAPI_OK);
    target.Hold(true);
    std::string reply;
    g_ticks = 5000;
    ASSERT_TRUE(SendInfraredCommand(name, "press 0x3010", &reply)) << reply;
    ASSERT_TRUE(target.WaitPosted());
    for (uint32_t at : {114u, 228u, 342u}) {
      g_ticks = 5000 + at;
      ASSERT_TRUE(SendInfraredCommand(name, "repeat 0x3010", &reply)) << reply;
      ASSERT_EQ(reply, "ok");
    }
    g_ticks = 9000;
    target.Hold(false);
    ASSERT_TRUE(target.WaitSeen(4));
    ASSERT_TRUE(target.WaitPosted(3));
    // 114 inside the new key's 200 ms, 228 a repeat, 342 past that repeat's 100 ms.
    EXPECT_EQ(target.Take(), (std::vector<Posted>{{0, 0x3010}, {1, 0x3010}, {2, 0x3010}}));
    EXPECT_EQ(bdaapiCloseIR(h), BDAAPI_OK);
    bdaapiClose(h);
  }
}

}  // namespace
