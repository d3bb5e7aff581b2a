// The card infrared receiver: the PCI card's pairing of register words, its thread and stop
// (also from the callback and past the time limit), and the keys of virtual receivers through
// the card driver API, also while the receiver closes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "driver/BdaApi.h"
#include "driver/IOCTLMrl2.h"
#include "driver/RemoteControl.h"
#include "platform/devices/ControlCodes.h"
#include "platform/devices/DeviceEvent.h"
#include "platform/devices/InfraredSocket.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "tests/common/TraceCapture.h"
#include "tests/platform/devices/TsBuilder.h"

using namespace platform;
namespace c = platform::ctl;

namespace {

constexpr auto kWait = std::chrono::seconds(5);  // generous; waits end at their event

uint16_t First(int bit15, int six) { return uint16_t(bit15 << 15 | 0x4000 | six << 8); }
uint16_t Second(int bit15, int six) { return uint16_t(bit15 << 15 | six << 8); }

TEST(RemoteControlPairing, OnlyAFirstHalfThenASecondHalfOfOneFrameMakeACode) {
  struct Case {
    uint16_t previous, word;
    int64_t code;  // -1: no key
  } cases[] = {
      {First(0, 0x10), Second(0, 0x21), 0x3000 | 0x21 << 6 | 0x10},
      {First(1, 0x3F), Second(1, 0x3F), 0x3FFF},
      {uint16_t(First(1, 0x01) | 0x00FF), uint16_t(Second(1, 0x02) | 0x00FF), 0x3081},
      {First(1, 0x10), Second(0, 0x21), -1},  // bit 15 differs: halves of two frames
      {First(0, 0x10), First(0, 0x21), -1},   // two first halves
      {Second(0, 0x10), Second(0, 0x21), -1},
      {0, Second(0, 0x21), -1},               // the start, or a failed read before
  };
  for (const auto& k : cases) {
    uint32_t code = 0xDEAD;
    BOOL paired = CRemoteControl::PairWords(k.previous, k.word, &code);
    EXPECT_EQ(paired, k.code >= 0) << std::hex << k.previous << " " << k.word;
    if (k.code >= 0) {
      EXPECT_EQ(code, uint32_t(k.code));
    }
  }
}

// A PCI device whose IR register gives the words a test queues, one driver signal per word.
class ScriptedDevice : public Device {
 public:
  bool Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t* returned) override {
    std::lock_guard<std::mutex> guard(lock);
    *returned = 0;
    if (code == c::kPci.setIrEvent && inSize == 4) {
      events.push_back(c::ReadLe32(static_cast<const uint8_t*>(in)));
      return true;
    }
    if (code != c::kPci.debiReadWord || outSize < 2 || words.empty()) return false;
    int word = words.front();
    words.pop_front();
    ++reads;
    changed.notify_all();
    if (word < 0) return false;  // a failed read
    c::WriteLe16(static_cast<uint8_t*>(out), uint16_t(word));
    *returned = 2;
    return true;
  }
  const std::string& Path() const override { return path; }
  const std::string& HardwareId() const override { return path; }
  bool Tune(const TuneRequest&) override { return false; }
  SignalStatus GetSignal() override { return {}; }
  uint64_t AddStreamListener(TsPacketCallback) override { return 0; }
  void RemoveStreamListener(uint64_t) override {}

  void Push(std::initializer_list<int> list) {
    uint32_t event;
    {
      std::lock_guard<std::mutex> guard(lock);
      words.insert(words.end(), list.begin(), list.end());
      event = events.back();
    }
    for (size_t i = 0; i < list.size(); ++i) SignalDeviceEvent(event);
  }
  bool WaitReads(int n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, kWait, [&] { return reads >= n; });
  }

  std::mutex lock;
  std::condition_variable changed;
  std::deque<int> words;
  std::vector<uint32_t> events;
  int reads = 0;
  std::string path = "scripted";
};

class ScriptedMrl2 : public CIOCTLMrl2 {
 public:
  ScriptedMrl2() : CIOCTLMrl2("Korvalen BDA/DVB Capture", 0) {
    auto d = std::make_unique<ScriptedDevice>();
    device = d.get();
    m_hDevice = std::move(d);
  }
  ScriptedDevice* device;
};

// Collects the codes a receiver delivers; a test may make the callback block or stop.
struct Recorder {
  static void Callback(void* self, const uint32_t* code) {
    static_cast<Recorder*>(self)->OnCode(*code);
  }
  void OnCode(uint32_t code) {
    std::unique_lock<std::mutex> l(lock);
    codes.push_back(code);
    changed.notify_all();
    if (onCode) {
      l.unlock();
      onCode();
    }
  }
  bool WaitCodes(size_t n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, kWait, [&] { return codes.size() >= n; });
  }
  std::vector<uint32_t> Codes() {
    std::lock_guard<std::mutex> guard(lock);
    return codes;
  }
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint32_t> codes;
  std::function<void()> onCode;
};

// Waits until a condition holds that no event reports (a detached thread's end).
template <typename F>
bool Eventually(F done) {
  auto until = std::chrono::steady_clock::now() + kWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(RemoteControlThread, PairsTheRegisterWordsInOrder) {
  ScriptedMrl2 card;
  Recorder recorder;
  uint32_t event = 0;
  {
    CRemoteControl ir(&card, &Recorder::Callback, &recorder);
    ASSERT_TRUE(ir.IsOk());
    EXPECT_TRUE(ir.IsRunning());
    ASSERT_EQ(card.device->events.size(), 1u);
    event = card.device->events[0];
    EXPECT_NE(event, 0u);
    card.device->Push({First(1, 0x10), Second(1, 0x21)});  // a key
    card.device->Push({First(1, 0x11), Second(0, 0x01)});  // halves of two frames
    card.device->Push({First(0, 0x12), First(0, 0x13), Second(0, 0x03)});  // pairs with the 2nd
    card.device->Push({First(1, 0x14), -1, Second(1, 0x04)});  // a failed read breaks the pair
    card.device->Push({First(0, 0x15), Second(0, 0x05)});
    ASSERT_TRUE(card.device->WaitReads(12));
    ASSERT_TRUE(recorder.WaitCodes(3));
  }
  EXPECT_EQ(recorder.Codes(),
            (std::vector<uint32_t>{0x3850, 0x3000 | 0x03 << 6 | 0x13, 0x3000 | 0x05 << 6 | 0x15}));
  EXPECT_EQ(card.device->events.back(), 0u);  // the destructor withdrew the event
  EXPECT_FALSE(SignalDeviceEvent(event));     // and its thread has ended
}

TEST(RemoteControlThread, WithoutCallbackItRunsButIsNotOk) {
  ScriptedMrl2 card;
  CRemoteControl ir(&card, nullptr, nullptr);
  EXPECT_FALSE(ir.IsOk());
  EXPECT_TRUE(ir.IsRunning());
  card.device->Push({First(0, 1), Second(0, 1)});
  EXPECT_TRUE(card.device->WaitReads(2));
}

TEST(RemoteControlThread, StopFromTheCallbackReturnsAtOnce) {
  ScriptedMrl2 card;
  Recorder recorder;
  CRemoteControl ir(&card, &Recorder::Callback, &recorder);
  std::atomic<int> stopped{-1};
  recorder.onCode = [&] { stopped = ir.Stop(5000); };
  card.device->Push({First(0, 1), Second(0, 1), First(0, 2), Second(0, 2)});
  ASSERT_TRUE(recorder.WaitCodes(1));
  // Had Stop waited for its own thread, the thread would have been given up (-42).
  ASSERT_TRUE(Eventually([&] { return ir.GetExitCode() != 0; }));
  EXPECT_EQ(stopped, TRUE);
  EXPECT_EQ(ir.GetExitCode(), CRemoteControl::EXIT_NORMAL);
  EXPECT_FALSE(ir.IsRunning());
  EXPECT_EQ(ir.Stop(10), FALSE);
  EXPECT_EQ(recorder.Codes().size(), 1u);  // the queued key is not delivered any more
}

// A callback that does not return: Stop gives its thread up; the late thread then touches
// neither the device object, deleted right after, nor the callback again.
TEST(RemoteControlThread, ThreadThatMissesTheLimitIsGivenUpSafely) {
  auto card = std::make_unique<ScriptedMrl2>();
  Recorder recorder;
  Event release(true, false);
  recorder.onCode = [&] { release.Wait(0xFFFFFFFFu); };
  auto ir = std::make_unique<CRemoteControl>(card.get(), &Recorder::Callback, &recorder);
  uint32_t event = card->device->events.back();
  card->device->Push({First(0, 1), Second(0, 1)});
  ASSERT_TRUE(recorder.WaitCodes(1));
  card->device->Push({First(0, 2), Second(0, 2)});  // waits for the stuck thread
  testing_support::TraceCapture trace;
  EXPECT_EQ(ir->Stop(30), TRUE);
  EXPECT_EQ(ir->GetExitCode(), CRemoteControl::EXIT_FORCED);
  EXPECT_EQ(ir->GetState(), CRemoteControl::STATE_STOPPED);
  EXPECT_TRUE(trace.Contains("CRemoteControl::Stop() thread did not end within 30 ms"));
  EXPECT_EQ(ir->Start(), FALSE);
  EXPECT_TRUE(trace.Contains("CRemoteControl::Start() refused"));
  ir.reset();
  card.reset();  // as bdaapiClose frees the device object
  release.Set();
  ASSERT_TRUE(Eventually([&] { return !SignalDeviceEvent(event); }));  // the late thread ended
  EXPECT_EQ(recorder.Codes().size(), 1u);
}

// The receiver on virtual receivers through the card driver API, with the real factory.
class RemoteControlApi : public tsb::ReceiversFixture {
 protected:
  void SetUp() override {
    UseReceivers("[receiver p]\nfamily = 1\n[receiver d]\nfamily = 2\n[receiver u]\nfamily = 3\n");
    SetCardIrFactory(&CRemoteControl::Create);
  }
  void TearDown() override {
    SetCardIrFactory(nullptr);
    tsb::ReceiversFixture::TearDown();
  }
};

std::string Send(const std::string& receiver, const std::string& command) {
  std::string reply;
  EXPECT_TRUE(SendInfraredCommand(receiver, command, &reply)) << reply;
  return reply;
}

TEST_F(RemoteControlApi, KeysOfTheVirtualInputReachTheCallbackAsTheCardDeliversThem) {
  for (auto [family, name] : {std::pair{1, "p"}, std::pair{3, "u"}}) {
    SCOPED_TRACE(name);
    BDAAPI_HANDLE h = bdaapiOpen(family, 0);
    Recorder recorder;
    ASSERT_EQ(bdaapiOpenIR(h, &Recorder::Callback, &recorder), BDAAPI_OK);
    EXPECT_EQ(bdaapiOpenIR(h, &Recorder::Callback, &recorder), BDAAPI_IR_ALREADY_OPEN);
    for (const char* command : {"press 0x3010", "repeat 0x3010", "press 0x3155", "press 0x3155"})
      EXPECT_EQ(Send(name, command), "ok");
    ASSERT_TRUE(recorder.WaitCodes(4));
    EXPECT_EQ(recorder.Codes(), (std::vector<uint32_t>{0x3810, 0x3810, 0x3155, 0x3955}));
    EXPECT_EQ(bdaapiCloseIR(h), BDAAPI_OK);
    EXPECT_EQ(FindVirtualReceiver(name)->GetState().irEvent, 0u);
    EXPECT_TRUE(ListInfraredSockets().empty());
    EXPECT_EQ(bdaapiCloseIR(h), BDAAPI_IR_NOT_OPEN);
    bdaapiClose(h);
  }
  BDAAPI_HANDLE dornex = bdaapiOpen(2, 0);
  Recorder recorder;
  EXPECT_EQ(bdaapiOpenIR(dornex, &Recorder::Callback, &recorder), BDAAPI_WRONG_FAMILY);
  bdaapiClose(dornex);
}

TEST_F(RemoteControlApi, ReceiverWithoutCallbackIsRefusedAndDeleted) {
  BDAAPI_HANDLE h = bdaapiOpen(1, 0);
  EXPECT_EQ(bdaapiOpenIR(h, nullptr, nullptr), BDAAPI_FAILED);
  EXPECT_EQ(bdaapiCloseIR(h), BDAAPI_IR_NOT_OPEN);
  EXPECT_EQ(FindVirtualReceiver("p")->GetState().irEvent, 0u);  // withdrawn again
  bdaapiClose(h);
}

// Keys keep arriving while the receiver closes: once bdaapiCloseIR (or bdaapiClose, which also
// frees the device object) has returned, no callback runs.
TEST_F(RemoteControlApi, NoCallbackAfterCloseReturnsWhileKeysArrive) {
  for (int family : {1, 3}) {
    auto receiver = FindVirtualReceiver(family == 1 ? "p" : "u");
    for (int round = 0; round < 10; ++round) {
      BDAAPI_HANDLE h = bdaapiOpen(family, 0);
      std::atomic<bool> closed{false};
      std::atomic<int> late{0};
      Recorder recorder;
      recorder.onCode = [&] { late += closed ? 1 : 0; };
      ASSERT_EQ(bdaapiOpenIR(h, &Recorder::Callback, &recorder), BDAAPI_OK);
      std::atomic<bool> stop{false};
      std::thread keys([&] {
        for (uint32_t k = 0; !stop; ++k) receiver->InjectInfraredCode(0x3000 | (k & 0x3F));
      });
      EXPECT_TRUE(recorder.WaitCodes(5));
      if (round % 2) {
        EXPECT_EQ(bdaapiCloseIR(h), BDAAPI_OK);
        closed = true;
        bdaapiClose(h);
      } else {
        bdaapiClose(h);  // closes the receiver first, then frees the device object
        closed = true;
      }
      stop = true;
      keys.join();
      EXPECT_EQ(late, 0) << "family " << family << " round " << round;
    }
  }
}

}  // namespace
