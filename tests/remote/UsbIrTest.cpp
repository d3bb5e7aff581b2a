// Access to USB infrared receivers over a device layer of the test's own: enumeration, open and
// its refusals, the read thread and its callback, the close (also from the callback and after
// the device went), the full map, and the decoding of words.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "remote/UsbIr.h"
#include "tests/common/TraceCapture.h"

namespace {

using testing_support::TraceCapture;

// Runs the usbir functions against receivers made from pipes, so a test decides which words arrive
// and when the device goes. SetUp installs two functions, one listing m_infos and one making a
// FakeReceiver for an open; pushed words come back through Received::Callback on the read thread.
// m_live counts the FakeReceiver objects that exist, which is how a test sees a device closed, and
// TearDown demands zero. m_last points at the newest receiver without owning it, so it must not be
// used once that receiver is closed.
constexpr auto kWait = std::chrono::seconds(5);

// A receiver whose words the test writes into a pipe; closing the writing end unplugs it.
class FakeReceiver : public platform::UsbInfrared {
 public:
  // The pipe is non-blocking, so a read without data returns at once with an error, which Read()
  // reports as zero bytes.
  explicit FakeReceiver(std::atomic<int>& live) : m_live(live) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    m_read = fds[0];
    m_write = fds[1];
    ++m_live;
  }
  ~FakeReceiver() override {
    close(m_read);
    Unplug();
    --m_live;
  }
  int Fd() const override { return m_read; }
  // Asks for whole words only: a size of 10 reads at most 8 bytes. An empty pipe gives 0 and the
  // caller may try again, while end of file gives -1. The buffer must hold at least 4 bytes, since
  // a read of zero bytes would also look like the end.
  int Read(uint8_t* buffer, size_t size) override {
    ssize_t n = read(m_read, buffer, size - size % 4);
    if (n == 0) return -1;  // the writer went: unplugged
    return n < 0 ? 0 : int(n);
  }
  void Push(const std::vector<uint32_t>& words) {
    ASSERT_EQ(write(m_write, words.data(), words.size() * 4), ssize_t(words.size() * 4));
  }
  void Unplug() {
    if (m_write >= 0) close(m_write);
    // Clearing the descriptor lets the destructor call this again after a test did, without
    // closing a number that may belong to another file by then.
    m_write = -1;
  }

 private:
  std::atomic<int>& m_live;
  int m_read = -1;
  int m_write = -1;
};

// What the callback got.
struct Received {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint32_t> words;
  std::vector<int> handles, indexes, protocols;
  // Set it before usbirOpen(), because the read thread looks at it without taking the lock.
  std::function<void(int handle)> onBlock;

  static void Callback(void* user, const uint8_t* data, uint32_t count, int protocol, int handle,
                       int index) {
    auto* self = static_cast<Received*>(user);
    {
      std::lock_guard<std::mutex> guard(self->lock);
      for (uint32_t at = 0; at + 4 <= count; at += 4) {
        uint32_t w;
        std::memcpy(&w, data + at, 4);
        self->words.push_back(w);
      }
      self->handles.push_back(handle);
      self->indexes.push_back(index);
      self->protocols.push_back(protocol);
      self->changed.notify_all();
    }
    // Called after the guard is gone, so the hook may take the lock itself.
    if (self->onBlock) self->onBlock(handle);
  }
  bool WaitWords(size_t n) {
    std::unique_lock<std::mutex> guard(lock);
    // The condition is tested before the first sleep, so words that came before the call count
    // too; false means the five seconds ran out.
    return changed.wait_for(guard, kWait, [&] { return words.size() >= n; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return words.size();
  }
};

class UsbIrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both functions use the fixture's members at call time, so a test can change m_infos between
    // two calls.
    usbirSetBackend({[this] { return m_infos; },
                     [this](const std::string& path) -> std::unique_ptr<platform::UsbInfrared> {
                       ++m_opens;
                       if (path == "broken") return nullptr;
                       auto device = std::make_unique<FakeReceiver>(m_live);
                       m_last = device.get();
                       return device;
                     }});
    m_infos = {{"fake0", "First receiver", "fakedrv"}, {"fake1", "", "fakedrv"}};
  }
  void TearDown() override {
    usbirSetBackend({});
    EXPECT_EQ(m_live, 0);
  }
  bool WaitNoDevice() {
    const auto until = std::chrono::steady_clock::now() + kWait;
    // The last reference may go on the read thread, which signals nobody, so the count is polled.
    while (m_live != 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_live == 0;
  }

  std::vector<platform::UsbInfraredInfo> m_infos;
  std::atomic<int> m_live{0};
  int m_opens = 0;
  FakeReceiver* m_last = nullptr;
};

// Words of all ones show a protocol's mask directly. Apart from 7 and 8, the expected key carries
// the protocol number from bit 26 up: for 3, 0x12345678 loses its upper bits to become 0x02345678
// and 3 << 26 adds 0x0C000000, giving 0x0E345678.
TEST(UsbIrDecode, ProtocolMasksAndType) {
  struct Case {
    uint32_t word;
    int protocol;
    uint32_t key;
  } cases[] = {
      {0x00003F55, 4, 0x10003755},  // RC-5: toggle bit cleared
      {0x12345678, 3, 0x0E345678},
      {0xFFFFFFFF, 2, 0x09FFFFFF},
      {0xFFFFFFFF, 5, 0x1401FFFF},
      {0xFFFFFFFF, 6, 0x1800FFFF},
      {0x00000001, 7, 0x5C000001},
      {0xFFFFFFFF, 8, 0xBFFF7FFF},
      {0xFFFFFFFF, 9, 0x24001BFE},
      {0xFFFFFFFF, 10, 0x28007FFF},
      {0xFFFFFFFF, 11, 0x2C0003FF},
      {0xFFFFFFFF, 12, 0x301FFFFF},
      {0xFFFFFFFF, 0, 0x03FFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usbirDecodeKey(c.word, c.protocol), c.key) << c.protocol << " " << std::hex << c.word;
}

TEST_F(UsbIrTest, EnumerationRecordsAtMostThirtyTwo) {
  EXPECT_EQ(usbirEnumDevices(), 2);
  UsbIrDevice device;
  ASSERT_TRUE(usbirGetDevice(0, device));
  EXPECT_EQ(device.strDisplayName, "First receiver");
  EXPECT_EQ(device.strDriverKey, "fakedrv");
  ASSERT_TRUE(usbirGetDevice(1, device));
  EXPECT_EQ(device.strDisplayName, "fake1");  // no name: the path
  EXPECT_FALSE(usbirGetDevice(2, device));
  EXPECT_FALSE(usbirGetDevice(-1, device));

  m_infos.clear();
  for (int i = 0; i < 40; ++i) m_infos.push_back({"fake" + std::to_string(i), "n", "d"});
  EXPECT_EQ(usbirEnumDevices(), 32);
  EXPECT_TRUE(usbirGetDevice(31, device));
  // The first 32 of the 40 are kept in their order, so the last valid index is 31.
  EXPECT_EQ(device.strDevicePath, "fake31");
  EXPECT_FALSE(usbirGetDevice(32, device));
  EXPECT_EQ(usbirOpen(32, 4, nullptr, nullptr), USBIR_INVALID_HANDLE);
}

TEST_F(UsbIrTest, RefusedOpensTouchNoDevice) {
  for (int protocol : {13, 2, 0, -1})
    EXPECT_EQ(usbirOpen(0, protocol, nullptr, nullptr), USBIR_INVALID_HANDLE) << protocol;
  EXPECT_EQ(m_opens, 0);
  EXPECT_EQ(usbirOpen(-1, 4, nullptr, nullptr), USBIR_INVALID_HANDLE);
  EXPECT_EQ(usbirOpen(2, 4, nullptr, nullptr), USBIR_INVALID_HANDLE);
  EXPECT_EQ(m_opens, 0);
  // No enumeration is called after this change, so the open has to look at the current list
  // itself; the broken path reaches the backend, which counts the call and returns null.
  m_infos = {{"broken", "b", "d"}};
  EXPECT_EQ(usbirOpen(0, 4, nullptr, nullptr), USBIR_INVALID_HANDLE);
  EXPECT_EQ(m_opens, 1);
  m_infos.clear();
  EXPECT_EQ(usbirOpen(0, 4, nullptr, nullptr), USBIR_INVALID_HANDLE);  // nothing plugged in
}

TEST_F(UsbIrTest, WordsReachTheCallbackUntilTheCloseReturns) {
  Received received;
  const int handle = usbirOpen(1, 4, &Received::Callback, &received);
  ASSERT_NE(handle, USBIR_INVALID_HANDLE);
  m_last->Push({0x3810, 0x3810, 0x3155});
  ASSERT_TRUE(received.WaitWords(3));
  // Reading without the lock works because no more words are coming. Only the first handle, index
  // and protocol are checked, as the words may arrive over several callbacks.
  EXPECT_EQ(received.words, (std::vector<uint32_t>{0x3810, 0x3810, 0x3155}));
  EXPECT_EQ(received.handles.front(), handle);
  EXPECT_EQ(received.indexes.front(), 1);
  EXPECT_EQ(received.protocols.front(), 4);
  FakeReceiver* device = m_last;
  usbirClose(handle);
  EXPECT_EQ(m_live, 0);  // the device is closed when the close returns
  (void)device;
  usbirClose(handle);  // again: nothing
  usbirClose(USBIR_INVALID_HANDLE);
  usbirClose(12345);
  EXPECT_EQ(received.Count(), 3u);
}

TEST_F(UsbIrTest, WithoutCallbackThereIsNoThreadAndTheCloseStillWorks) {
  const int handle = usbirOpen(0, 4, nullptr, nullptr);
  ASSERT_NE(handle, USBIR_INVALID_HANDLE);
  m_last->Push({1, 2});
  usbirClose(handle);
  EXPECT_EQ(m_live, 0);
}

TEST_F(UsbIrTest, AFullMapRefusesTheNextReceiverAndClosesIt) {
  std::vector<int> handles;
  for (size_t i = 0; i < kUsbIrMapSlots; ++i) {
    handles.push_back(usbirOpen(0, 4, nullptr, nullptr));
    ASSERT_NE(handles.back(), USBIR_INVALID_HANDLE) << i;
  }
  EXPECT_EQ(std::set<int>(handles.begin(), handles.end()).size(), kUsbIrMapSlots);
  TraceCapture trace;
  EXPECT_EQ(usbirOpen(0, 4, nullptr, nullptr), USBIR_INVALID_HANDLE);
  EXPECT_TRUE(trace.Contains("usbirOpen() all 128 receiver slots are taken"));
  EXPECT_EQ(m_live, int(kUsbIrMapSlots));  // the refused one is closed again
  usbirClose(handles[5]);
  const int again = usbirOpen(0, 4, nullptr, nullptr);
  EXPECT_NE(again, USBIR_INVALID_HANDLE);
  EXPECT_NE(again, handles[5]);  // a new handle, never the closed one
  // The closing loop below must release the new receiver too, or TearDown finds m_live at 1.
  handles[5] = again;
  for (int h : handles) usbirClose(h);
}

TEST_F(UsbIrTest, ACloseFromTheCallbackOnlyMarksTheReceiver) {
  Received received;
  // This runs on the read thread, which cannot wait for its own end, so the test polls for the
  // device to go instead of checking m_live at once.
  received.onBlock = [](int handle) { usbirClose(handle); };
  const int handle = usbirOpen(0, 4, &Received::Callback, &received);
  ASSERT_NE(handle, USBIR_INVALID_HANDLE);
  m_last->Push({7});
  ASSERT_TRUE(received.WaitWords(1));
  // The thread ends after its callback and closes the device with the last reference.
  EXPECT_TRUE(WaitNoDevice());
  usbirClose(handle);  // closed already
  EXPECT_EQ(received.Count(), 1u);
}

TEST_F(UsbIrTest, AnUnpluggedReceiverEndsItsThread) {
  Received received;
  const int handle = usbirOpen(0, 4, &Received::Callback, &received);
  ASSERT_NE(handle, USBIR_INVALID_HANDLE);
  TraceCapture trace;
  m_last->Push({9});
  // Having the word first proves that the thread runs before the pipe is cut. After that Read()
  // returns -1 and the thread leaves its trace line.
  ASSERT_TRUE(received.WaitWords(1));
  m_last->Unplug();
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (!trace.Contains("receiver 0 is gone") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(trace.Contains("usbirReadThread() receiver 0 is gone"));
  usbirClose(handle);
  EXPECT_EQ(m_live, 0);
}

}  // namespace
