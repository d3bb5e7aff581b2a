// The two messages between instances: checks on what arrives, delivery on the GUI thread, and
// a mute request from another process reaching the main window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/messages/MessageBus.h"
#include "platform/messages/MessageNames.h"
#include "settings/BDASettings.h"
#include "settings/InstanceMessages.h"
#include "tests/common/ChildProcess.h"
#include "tests/settings/SettingsDoubles.h"
#include "tests/settings/TraceLevels.h"

namespace {

using settings_test::AnyContains;
using settings_test::FakeMainFrame;
using settings_test::LinesAtLevel;

// Feeds messages to the object that receives requests from other program instances and checks
// which ones come out at its callback, and when. The fixture registers the two message names,
// hands their ids and a callback to CInstanceMessages, and collects deliveries in m_delivered.
// Receive checks a message and queues it, and the Qt event loop delivers it later, so a test must
// run the loop before it counts. The member order matters: the Qt application, the ids and the
// list must exist before m_messages and outlive it. The last test uses a real second process
// instead of a built message.
class InstanceMessages : public ::testing::Test {
 protected:
  InstanceMessages()
      : m_mute(platform::RegisterMessageName("BDA_ALLAPP_MUTEON_MSG")),
        m_close(platform::RegisterMessageName("MSG_Zorb-BDA")),
        m_messages(m_mute, m_close, [this](UINT message, uint64_t wParam) {
          m_delivered.emplace_back(message, wParam);
        }) {}

  platform::BusMessage Message(const std::string& name, uint64_t wParam, int senderPid) {
    platform::BusMessage message;
    message.name = name;
    // The id is looked up and not registered, so building the case with an unknown name doesn't
    // make that name known.
    message.id = platform::LookupMessageName(name);
    message.wParam = wParam;
    message.senderPid = senderPid;
    return message;
  }

  int m_argc = 1;
  char m_name[16] = "settings_tests";
  // Qt keeps using argc and argv while the application object lives, so they are members declared
  // before it and not temporaries. The list ends with a null pointer, as argv does in main.
  char* m_argv[2] = {m_name, nullptr};
  QCoreApplication m_app{m_argc, m_argv};
  UINT m_mute;
  UINT m_close;
  std::vector<std::pair<UINT, uint64_t>> m_delivered;
  CInstanceMessages m_messages;
};

TEST_F(InstanceMessages, OnlyWellFormedRequestsOfOtherInstancesReachTheGuiThread) {
  ASSERT_TRUE(m_messages.IsOpen());
  // Just a number that differs from this process; no process with that number has to exist.
  const int other = getpid() + 1;
  const uint64_t otherSender = CInstanceMessages::MakeSenderId(other, 77);
  const std::string unrelated = "BDA_REMOTE_MSG_USB2_S_0_1079";
  // Registered before the cases are built, so that this name has an id and is turned away for its
  // purpose and not for being unknown.
  platform::RegisterMessageName(unrelated);
  struct Case {
    const char* what;
    platform::BusMessage message;
    bool delivered;
    const char* trace;
  };
  const Case cases[] = {
      {"mute from another instance", Message("BDA_ALLAPP_MUTEON_MSG", otherSender, other), true,
       nullptr},
      {"mute claiming another process", Message("BDA_ALLAPP_MUTEON_MSG", otherSender, other + 1),
       false, "claims process"},
      {"mute from this very thread",
       Message("BDA_ALLAPP_MUTEON_MSG", m_messages.GetOwnSenderId(), getpid()), false, nullptr},
      {"close request", Message("MSG_Zorb-BDA", 12345, other), true, nullptr},
      {"a per-receiver message", Message(unrelated, 1, other), false, "is not for instances"},
      {"a name never registered here", Message("NO_SUCH_\x01MSG", 1, other), false,
       "\"NO_SUCH_?MSG\""},
  };
  for (const Case& c : cases) {
    // The list is shared by all rounds, so a delivery left from the round before would be counted
    // again.
    m_delivered.clear();
    auto lines = LinesAtLevel(3, [&] { m_messages.Receive(c.message); });
    EXPECT_TRUE(m_delivered.empty()) << c.what << ": delivered before the event loop ran";
    QCoreApplication::processEvents();
    // A mute request arrives with the sender id it was sent with. The close request was sent with
    // 12345 but must arrive with 0.
    if (c.delivered) {
      ASSERT_EQ(m_delivered.size(), 1u) << c.what;
      EXPECT_EQ(m_delivered[0].first, c.message.id) << c.what;
      // The close request carries nothing another process could choose.
      EXPECT_EQ(m_delivered[0].second, c.message.id == m_mute ? otherSender : 0u) << c.what;
    } else {
      EXPECT_TRUE(m_delivered.empty()) << c.what;
    }
    // The unknown name holds the control character 1, which must appear in the trace as a question
    // mark, so a name from another process can't put raw control characters into the output.
    if (c.trace) {
      EXPECT_TRUE(AnyContains(lines, c.trace)) << c.what;
    }
  }
}

TEST(InstanceMessagesLifetime, DeliveriesStillQueuedWhenTheObjectGoesAreDropped) {
  int argc = 1;
  char name[] = "settings_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const UINT mute = platform::RegisterMessageName("BDA_ALLAPP_MUTEON_MSG");
  // Lives outside the inner block, so the callback's reference stays valid and the count can be
  // read after the receiver has gone.
  int delivered = 0;
  {
    CInstanceMessages messages(mute, 0, [&](UINT, uint64_t) { ++delivered; });
    platform::BusMessage message;
    message.name = "BDA_ALLAPP_MUTEON_MSG";
    message.id = mute;
    message.senderPid = getpid() + 1;
    // The sender id must name the same process as senderPid. Otherwise the message would be
    // refused on arrival, and the test would pass without anything having been queued.
    message.wParam = CInstanceMessages::MakeSenderId(message.senderPid, 1);
    messages.Receive(message);
  }
  // The loop runs only now, after the receiver's destruction, so a delivery that survived it would
  // raise the count.
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 0);
}

TEST(InstanceMessagesBetweenProcesses, AnotherInstanceMutingReachesTheMainWindow) {
  // The other instance runs in a child forked before this process starts any thread.
  testing_support::ChildProcess child([](testing_support::ChildProcess& self) {
    // The child waits here until the parent has its settings and window ready; a broadcast sent
    // earlier could find no receiver.
    if (self.Hear() != "go") return 1;
    CInstanceMessages messages(platform::RegisterMessageName("BDA_ALLAPP_MUTEON_MSG"), 0, {});
    const int taken = messages.BroadcastMuteOn();
    // The reply is two decimal numbers with a space between: how many receivers took the message
    // and the child's sender id. The parent splits it at the space.
    self.Tell(std::to_string(taken) + " " + std::to_string(messages.GetOwnSenderId()));
    self.Hear();  // stay until the parent has checked
    return 0;
  });
  int argc = 1;
  char name[] = "settings_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  CBDASettings settings;
  FakeMainFrame frame;
  settings.ProgramServices().m_pMainFrame = &frame;
  QEventLoop loop;
  // Ends the wait as soon as the window gets a message, so the timer below matters only when none
  // comes.
  frame.m_onPost = [&loop] { loop.quit(); };
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a bound, not a measurement

  child.WriteLine("go");
  const std::string reply = child.ReadLine();
  ASSERT_FALSE(reply.empty());
  const int taken = std::stoi(reply);
  const uint64_t sender = std::stoull(reply.substr(reply.find(' ') + 1));
  EXPECT_EQ(taken, 1);
  // If the message is already there, its quit came before exec and has no effect on it, so
  // starting the loop then would wait for the timer.
  if (frame.m_posted.empty()) loop.exec();
  // Sent before the checks that can end the test, because the child stays in Hear until a line
  // arrives and Wait needs it to finish.
  child.WriteLine("done");
  EXPECT_EQ(child.Wait(), 0);

  ASSERT_EQ(frame.m_posted.size(), 1u);
  EXPECT_EQ(frame.m_posted[0].message, settings.m_uMsgAllAppMuteOn);
  EXPECT_EQ(frame.m_posted[0].wParam, sender);
  // The upper 32 bits of a sender id are the process number. This ties the message at the window
  // to the child and not just to a number it reported.
  EXPECT_EQ(sender >> 32, static_cast<uint64_t>(child.Pid()));
  EXPECT_EQ(frame.m_posted[0].lParam, 0);
}

}  // namespace
