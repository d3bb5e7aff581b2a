/*
 * Exercises the bus over real Unix datagram sockets, within one process and between forked
 * children. An Inbox receives the callbacks on the bus's thread, stores them under its lock and
 * sets an event; the test waits for that event before it looks at the stored data. Raw sockets
 * play the part of broken peers and of processes that left their socket file behind. Each bus has
 * a file in a shared folder, found through the process id, so the tests also check when such files
 * appear and disappear.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Path.h"
#include "platform/messages/BusWire_p.h"
#include "platform/messages/MessageBus.h"
#include "platform/threads/Wait.h"
#include "tests/common/ChildProcess.h"

namespace {

using platform::BusMessage;
using platform::MessageBus;
using testing_support::ChildProcess;

constexpr uint32_t kWait = 10000;  // only a guard against a hang; events end every wait

// Collects what the bus hands over, on the bus's thread, and wakes the test.
struct Inbox {
  // Guards both vectors, which the bus's thread fills while the test reads them.
  std::mutex lock;
  std::vector<BusMessage> messages;
  std::vector<std::string> rejections;
  platform::Event arrived{false, false};
  platform::Event rejected{false, false};

  // The callbacks keep a pointer to this Inbox, so it must outlive the bus. The tests declare the
  // Inbox first, which destroys the bus before it.
  std::unique_ptr<MessageBus> Open() {
    return MessageBus::Open(
        [this](const BusMessage& m) {
          std::lock_guard<std::mutex> g(lock);
          messages.push_back(m);
          arrived.Set();
        },
        [this](const std::string& why) {
          std::lock_guard<std::mutex> g(lock);
          rejections.push_back(why);
          rejected.Set();
        });
  }
};

// A raw datagram socket, as a foreign or broken peer would use.
int SendRaw(const std::string& path, const std::vector<uint8_t>& data) {
  // Returns 0 or the errno of the failed send.
  int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ssize_t n = sendto(s, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&addr),
                     sizeof addr);
  // Taken before close(), which may overwrite errno.
  int err = n < 0 ? errno : 0;
  close(s);
  return err;
}

// A socket file nobody listens on: bound, then closed.
void LeaveDeadSocket(const std::string& path) {
  int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Closing does not unlink the path: the file stays, and sends to it are refused.
  close(s);
}

TEST(MessageBus, DeliversToItselfWithIdAndSender) {
  Inbox inbox;
  auto bus = inbox.Open();
  ASSERT_TRUE(bus);
  uint32_t id = platform::RegisterMessageName("MSG_Zorb-BDA");
  std::vector<uint8_t> payload = {1, 2, 3};
  // The result counts the receivers reached, so it is 0 with the sender left out and 1 in the next
  // call.
  EXPECT_EQ(bus->Broadcast("MSG_Zorb-BDA", 7, -9, payload, false), 0);  // nobody else
  EXPECT_EQ(bus->Broadcast(id, 7, -9, payload, true), 1);
  ASSERT_EQ(inbox.arrived.Wait(kWait), platform::WaitResult::Signaled);
  std::lock_guard<std::mutex> g(inbox.lock);
  ASSERT_EQ(inbox.messages.size(), 1u);
  const BusMessage& m = inbox.messages[0];
  EXPECT_EQ(m.name, "MSG_Zorb-BDA");
  EXPECT_EQ(m.id, id);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_EQ(m.lParam, -9);
  EXPECT_EQ(m.payload, payload);
  EXPECT_EQ(m.senderPid, getpid());
}

TEST(MessageBus, OneBusPerProcessAndItsSocketGoesWithIt) {
  Inbox inbox;
  auto bus = inbox.Open();
  ASSERT_TRUE(bus);
  int error = 0;
  // A second bus in the same process gets null and EBUSY while the first one lives.
  EXPECT_FALSE(MessageBus::Open({}, {}, &error));
  EXPECT_EQ(error, EBUSY);
  std::string path = MessageBus::AddressOf(getpid());
  EXPECT_TRUE(platform::IsDir(MessageBus::Folder()));
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  bus.reset();
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  // The address is free again once the first bus is gone.
  auto again = MessageBus::Open({});
  EXPECT_TRUE(again);
}

TEST(MessageBus, UnknownNamesArriveWithIdZeroAndSendsOfBadMessagesFail) {
  Inbox inbox;
  auto bus = inbox.Open();
  ASSERT_TRUE(bus);
  EXPECT_EQ(bus->Broadcast("", 0, 0, {}, true), -1);
  // An id without a registered name cannot be sent, since the name is what travels in the
  // datagram.
  EXPECT_EQ(bus->Broadcast(uint32_t{0xBFFF}, 0, 0, {}, true), -1);
  // 256 characters is one more than a name may have.
  EXPECT_FALSE(bus->SendTo(getpid(), std::string(256, 'n'), 0, 0));
  EXPECT_FALSE(bus->SendTo(0, "X", 0, 0));
  ASSERT_TRUE(bus->SendTo(getpid(), "NOT_REGISTERED_HERE", 1, 2));
  ASSERT_EQ(inbox.arrived.Wait(kWait), platform::WaitResult::Signaled);
  std::lock_guard<std::mutex> g(inbox.lock);
  ASSERT_EQ(inbox.messages.size(), 1u);
  // The receiver looks the name up in its own table without registering it, so an unknown name
  // still arrives, with id 0.
  EXPECT_EQ(inbox.messages[0].id, 0u);
  EXPECT_EQ(inbox.messages[0].name, "NOT_REGISTERED_HERE");
}

TEST(MessageBus, BadDatagramsAreReportedAndDropped) {
  Inbox inbox;
  auto bus = inbox.Open();
  ASSERT_TRUE(bus);
  std::string path = MessageBus::AddressOf(getpid());
  std::vector<uint8_t> good;
  ASSERT_TRUE(platform::bus_detail::EncodeMessage("AFTER", 5, 6, {}, good));
  // The header still announces the five letters of "AFTER", but only four follow.
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> oversized(platform::bus_detail::kMaxDatagram + 100, 'L');
  struct {
    std::vector<uint8_t> data;
    const char* reason;
  } cases[] = {
      {{'x', 'y'}, "shorter than the header"},
      {truncated, "length does not match its fields"},
      {oversized, "too long"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(SendRaw(path, c.data), 0);
    // Waiting for each rejection before the next send makes back() the one that belongs to this
    // case.
    ASSERT_EQ(inbox.rejected.Wait(kWait), platform::WaitResult::Signaled) << c.reason;
    std::lock_guard<std::mutex> g(inbox.lock);
    ASSERT_FALSE(inbox.rejections.empty());
    EXPECT_NE(inbox.rejections.back().find(c.reason), std::string::npos)
        << inbox.rejections.back();
    // The report also names the sending process, here the test itself.
    EXPECT_NE(inbox.rejections.back().find(std::to_string(getpid())), std::string::npos);
  }
  // The bus goes on working, and nothing bad was handed on.
  ASSERT_EQ(SendRaw(path, good), 0);
  ASSERT_EQ(inbox.arrived.Wait(kWait), platform::WaitResult::Signaled);
  std::lock_guard<std::mutex> g(inbox.lock);
  ASSERT_EQ(inbox.messages.size(), 1u);
  EXPECT_EQ(inbox.messages[0].name, "AFTER");
}

TEST(MessageBus, StaleSocketsOfDeadProcessesAreRemoved) {
  pid_t dead;
  {
    ChildProcess child([](ChildProcess&) { return 0; });
    dead = child.Pid();
    // Once the child has been waited for, its id belongs to no process.
    ASSERT_EQ(child.Wait(), 0);
  }
  // No bus has been opened here yet, and bind() needs the folder to exist.
  ASSERT_TRUE(platform::MakeDirs(MessageBus::Folder(), 0700));
  std::string stale = MessageBus::AddressOf(dead);
  // The parent (ctest or a shell) lives but has no bus: its file stays.
  std::string refusing = MessageBus::AddressOf(getppid());
  // The name holds no process id, so the cleanup must leave the file alone.
  std::string foreign = platform::JoinPath(MessageBus::Folder(), "notes.sock");
  LeaveDeadSocket(stale);
  LeaveDeadSocket(refusing);
  LeaveDeadSocket(foreign);

  Inbox inbox;
  auto bus = inbox.Open();
  ASSERT_TRUE(bus);
  // The two refusing files that remain do not count as receivers.
  EXPECT_EQ(bus->Broadcast("HELLO", 0, 0, {}, true), 1);  // only this process got it
  EXPECT_NE(access(stale.c_str(), F_OK), 0);
  EXPECT_EQ(access(refusing.c_str(), F_OK), 0);
  EXPECT_EQ(access(foreign.c_str(), F_OK), 0);
  EXPECT_FALSE(bus->SendTo(dead, "HELLO", 0, 0));
}

TEST(MessageBus, ReachesEveryProcessUnderTheRoot) {
  // Children first: this process starts no thread before it has forked.
  auto listener = [](ChildProcess& self) {
    // Runs in the child; exit code 1 means no bus, 2 a message that did not come.
    Inbox inbox;
    auto bus = inbox.Open();
    if (!bus) return 1;
    self.Tell("ready");
    for (int i = 0; i < 2; ++i) {
      if (inbox.arrived.Wait(kWait) != platform::WaitResult::Signaled) return 2;
      std::lock_guard<std::mutex> g(inbox.lock);
      // The parent reads the line for one message before it sends the next, so back() is the
      // message just waited for.
      const BusMessage& m = inbox.messages.back();
      self.Tell(m.name + " " + std::to_string(m.wParam) + " " + std::to_string(m.lParam) + " " +
                std::to_string(m.senderPid));
    }
    return 0;
  };
  ChildProcess first(listener), second(listener);
  // Both children must have their bus open before the broadcast, or the count below would fall
  // short of 2.
  ASSERT_EQ(first.ReadLine(), "ready");
  ASSERT_EQ(second.ReadLine(), "ready");

  Inbox inbox;
  auto bus = inbox.Open();
  ASSERT_TRUE(bus);
  std::string me = std::to_string(getpid());
  EXPECT_EQ(bus->Broadcast("BDA_ALLAPP_MUTEON_MSG", 1, 0), 2);  // the sender left out
  EXPECT_EQ(first.ReadLine(), "BDA_ALLAPP_MUTEON_MSG 1 0 " + me);
  EXPECT_EQ(second.ReadLine(), "BDA_ALLAPP_MUTEON_MSG 1 0 " + me);
  // Each child has its own values, so a message sent to the wrong process would show in the lines
  // read back.
  EXPECT_TRUE(bus->SendTo(second.Pid(), "MSG_Zorb-BDA", 2, 3));
  EXPECT_TRUE(bus->SendTo(first.Pid(), "MSG_Zorb-BDA", 4, 5));
  EXPECT_EQ(second.ReadLine(), "MSG_Zorb-BDA 2 3 " + me);
  EXPECT_EQ(first.ReadLine(), "MSG_Zorb-BDA 4 5 " + me);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
}

}  // namespace
