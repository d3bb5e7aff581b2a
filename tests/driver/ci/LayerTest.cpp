// Link, transport and session tasks driven one message at a time, with what they send read from
// the queues of their neighbours.
#include <gtest/gtest.h>

#include <vector>

#include "driver/ci/CIDriver.h"
#include "driver/ci/ItcHlp.h"
#include "driver/ci/Link.h"
#include "driver/ci/Session.h"
#include "driver/ci/Trans.h"
#include "tests/common/TraceCapture.h"

namespace {

using Bytes = std::vector<BYTE>;
using testing_support::TraceCapture;

// A stack without a module: messages go straight into one task, its output is taken from the
// queues.
class Tasks {
 public:
  // Nothing reads the physical and resource manager queues here, so what the three tasks send
  // there stays until a test takes it.
  Tasks() : stack(nullptr) {
    stack.Itc().ITC_Init();
    stack.Link().LINK_Init();
    stack.Trans().TRPT_Init();
    stack.Session().SESS_Init();
  }
  // Event 1 with route 0 delivers a plain message; Elapse passes 2 and the real route for what
  // comes out of the queue.
  void ToLink(ITC_Msg msg) { stack.Link().LINK_ProcessMsg(1, 0, msg); }
  void ToTrans(ITC_Msg msg) { stack.Trans().TRPT_ProcessMsg(1, 0, msg); }
  void ToSession(ITC_Msg msg) { stack.Session().SESS_ProcessMsg(1, 0, msg); }
  // Every message queued for the task, oldest first.
  std::vector<ITC_Msg> Take(BYTE task) {
    // Taking empties the queue. Tests also call it just to discard earlier output, so that later
    // counts start at zero.
    std::vector<ITC_Msg> out;
    BYTE route;
    ITC_Msg msg;
    while (stack.Itc().ITC_Receive(task, route, msg)) out.push_back(std::move(msg));
    return out;
  }
  // Lets time pass and hands the fired timers to the task.
  void Elapse(DWORD ms, BYTE task) {
    // Time moves in 10 ms steps, so a timer fires at the first step past its due time. Messages
    // already queued for the task are handed over like timer messages; take them first if they
    // matter.
    DWORD end = now + ms;
    while (static_cast<int32_t>(now - end) < 0) {
      now += 10;
      stack.Itc().ITC_SetTime(now);
      stack.Itc().ITC_CheckTimers();
      BYTE route;
      ITC_Msg msg;
      while (stack.Itc().ITC_Receive(task, route, msg)) {
        // Output for tasks other than these two would be taken from the queue and lost.
        if (task == CI_TASK_TRANSPORT) stack.Trans().TRPT_ProcessMsg(2, route, msg);
        if (task == CI_TASK_SESSION) stack.Session().SESS_ProcessMsg(2, route, msg);
      }
    }
  }
  DWORD now = 0;
  CCIDriver stack;
};

ITC_Msg Msg(BYTE code, Bytes data = {}) {
  ITC_Msg m;
  m.code = code;
  m.data = std::move(data);
  return m;
}

// --- link ---

class CiLink : public ::testing::Test {
 protected:
  void Connect(WORD size) {
    // Stands for the physical layer reporting a module with this buffer size. The TP_CONNECT it
    // causes is taken here, so later tests find nothing but TPDUs in the transport queue.
    ITC_Msg c = Msg(LN_CONNECT);
    c.status = 1;
    c.bufferSize = size;
    t.ToLink(c);
    ASSERT_EQ(t.Take(CI_TASK_TRANSPORT).size(), 1u);  // TP_CONNECT
  }
  void Tpdu(BYTE tcid, size_t n, BYTE fill) {
    // All bytes of a TPDU have one value, so the third byte of an LPDU, the first after its two
    // header bytes, tells which TPDU it came from.
    ITC_Msg m = Msg(TP_TPDU, Bytes(n, fill));
    m.tcid = tcid;
    t.ToLink(m);
  }
  // The link has one LPDU under way at a time; the next goes out once this arrives.
  void Ack() { t.ToLink(Msg(LN_ACK)); }
  void Lpdu(Bytes lpdu) { t.ToLink(Msg(LN_LPDU, std::move(lpdu))); }
  Tasks t;
};

// The buffer size includes the two header bytes, which leaves 14 for data: 30 = 14 + 14 + 2. The
// second header byte is 0x80 while more follows and 0x00 on the last one. The fourth round shows
// that nothing comes after it.
TEST_F(CiLink, CutsTpdusToTheBufferSize) {
  Connect(16);
  Tpdu(1, 30, 0x11);
  std::vector<size_t> sizes;
  std::vector<BYTE> more;
  for (int i = 0; i < 4; ++i) {
    for (auto& m : t.Take(CI_TASK_PHYSICAL)) {
      sizes.push_back(m.data.size() - 2);
      more.push_back(m.data[1]);
    }
    Ack();
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{14, 14, 2}));
  EXPECT_EQ(more, (std::vector<BYTE>{0x80, 0x80, 0x00}));
}

// The turn changes after each LPDU, not after each TPDU. So the short TPDU of tcid 2 gets between
// the two pieces of the first one, while the second TPDU of tcid 1 must wait until those 6 bytes
// are out.
TEST_F(CiLink, ServesTwoConnectionsInTurn) {
  Connect(16);
  Tpdu(1, 20, 0x11);  // goes out at once: 14 bytes, 6 left
  Tpdu(2, 5, 0x22);   // queued
  Tpdu(1, 5, 0x33);   // queued behind the first
  std::vector<BYTE> order;
  for (int i = 0; i < 5; ++i) {
    for (auto& m : t.Take(CI_TASK_PHYSICAL)) order.push_back(m.data[2]);
    Ack();
  }
  EXPECT_EQ(order, (std::vector<BYTE>{0x11, 0x22, 0x11, 0x33}));
}

// Ten TPDUs can wait per connection, besides the one being sent. Fills 1 to 10 are queued and 11
// is dropped, so 1 + 10 = 11 LPDUs go out and the last carries 10.
TEST_F(CiLink, EleventhQueuedTpduIsLost) {
  Connect(64);
  Tpdu(1, 10, 0x00);  // on its way: the slot waits for the acknowledgement
  TraceCapture trace;
  for (int i = 1; i <= 11; ++i) Tpdu(1, 10, static_cast<BYTE>(i));
  EXPECT_TRUE(trace.Contains("send queue of tcid 1 full"));
  int sent = 0;
  BYTE last = 0;
  for (int i = 0; i < 15; ++i) {
    for (auto& m : t.Take(CI_TASK_PHYSICAL)) {
      ++sent;
      last = m.data[2];
    }
    Ack();
  }
  EXPECT_EQ(sent, 11);
  EXPECT_EQ(last, 10);
}

TEST_F(CiLink, ReassemblesAndDropsBadFragments) {
  Connect(16);
  // The link accepts LPDUs only for connections it knows, and sending is what makes it know this
  // one.
  Tpdu(1, 4, 0x00);  // opens tcid 1 on the link
  t.Take(CI_TASK_PHYSICAL);
  TraceCapture trace;
  // An LPDU with more to follow must fill the buffer: 2 header bytes and 14 of data.
  Bytes first{0x01, 0x80};
  first.resize(16, 0xA1);
  Lpdu(first);
  Lpdu({0x01, 0x80, 0xEE, 0xEE});  // intermediate, shorter than 16: dropped
  // The dropped fragment does not end the reassembly, so this last byte joins the first 14 and
  // gives a TPDU of 15.
  Lpdu({0x01, 0x00, 0xA3});
  EXPECT_TRUE(trace.Contains("bad size (4) for intermediate received LPDU"));
  auto tpdus = t.Take(CI_TASK_TRANSPORT);
  ASSERT_EQ(tpdus.size(), 1u);
  EXPECT_EQ(tpdus[0].data.size(), 15u);
  EXPECT_EQ(tpdus[0].data.back(), 0xA3);

  Lpdu({0x01});
  EXPECT_TRUE(trace.Contains("LPDU of 1 bytes is too short"));
  // Tcid 7 has sent nothing and is unknown, so even a complete LPDU is dropped.
  Lpdu({0x07, 0x00, 0x80});
  EXPECT_TRUE(trace.Contains("invalid tcid für slot 0"));
  EXPECT_TRUE(t.Take(CI_TASK_TRANSPORT).empty());
}

TEST_F(CiLink, ReassemblyStopsBelow64KiB) {
  Connect(256);
  Tpdu(1, 4, 0x00);
  t.Take(CI_TASK_PHYSICAL);
  TraceCapture trace;
  Bytes part{0x01, 0x80};
  part.resize(256, 0x55);
  // 300 fragments of 254 bytes would make 76200 bytes, well over 64 KiB. Those past the limit are
  // dropped, and the last fragment still closes the TPDU and hands it on.
  for (int i = 0; i < 300; ++i) Lpdu(part);
  Lpdu({0x01, 0x00, 0x01});
  EXPECT_TRUE(trace.Contains("exceeds"));
  auto tpdus = t.Take(CI_TASK_TRANSPORT);
  ASSERT_EQ(tpdus.size(), 1u);
  EXPECT_LT(tpdus[0].data.size(), 0x10000u);
}

TEST_F(CiLink, DisconnectWhileCuttingFreesEverything) {
  Connect(16);
  // 100 bytes need eight LPDUs, so after one of them the first TPDU is still being cut and the
  // second is untouched.
  Tpdu(1, 100, 0x11);
  Tpdu(1, 100, 0x22);
  t.Take(CI_TASK_PHYSICAL);
  t.ToLink(Msg(LN_DISCONNECT));
  EXPECT_EQ(t.Take(CI_TASK_TRANSPORT).size(), 1u);  // TP_DISCONNECT
  // A late acknowledgement must not bring out a piece of the old TPDUs.
  Ack();
  EXPECT_TRUE(t.Take(CI_TASK_PHYSICAL).empty());
  EXPECT_EQ(t.stack.Link().SlotState(), 1);
  Connect(32);  // a new module starts clean
  // The first LPDU has to carry 0x33; a remnant of the old module would show as 0x11 or 0x22.
  Tpdu(1, 10, 0x33);
  auto lpdus = t.Take(CI_TASK_PHYSICAL);
  ASSERT_EQ(lpdus.size(), 1u);
  EXPECT_EQ(lpdus[0].data[2], 0x33);
}

// --- transport ---

class CiTransport : public ::testing::Test {
 protected:
  // Creates tcid 1 and brings it to the Active state.
  void Establish() {
    // The link's connect makes the transport send Create_T_C. The reply carries a status unit in
    // the same message, which the transport answers with a first poll. A status without waiting
    // data then ends that poll, and the connection is Active with its poll timer running.
    t.ToTrans(Msg(TP_CONNECT));
    EXPECT_EQ(Sent(), (Bytes{0x82, 0x01, 0x01}));
    Module({0x83, 0x01, 0x01, 0x80, 0x02, 0x01, 0x00});
    EXPECT_EQ(Sent(), (Bytes{0xA0, 0x01, 0x01}));  // the first poll
    // The news of the connection goes to both upper tasks and is dropped here, so that the tests
    // see only their own messages.
    t.Take(CI_TASK_SESSION);
    t.Take(CI_TASK_RESMNG);
    Module({0x80, 0x02, 0x01, 0x00});
    ASSERT_EQ(t.stack.Trans().ConnectionState(1), CTrans::ST_ACTIVE);
  }
  void Module(Bytes tpdu, BYTE tcid = 1) {
    // The tcid given here is the link's; the one inside the TPDU is checked separately.
    ITC_Msg m = Msg(TP_TPDU, std::move(tpdu));
    m.tcid = tcid;
    t.ToTrans(m);
  }
  void Spdu(size_t n) {
    ITC_Msg m = Msg(SS_SPDU, Bytes(n, 0x5A));
    m.tcid = 1;
    t.ToTrans(m);
  }
  // The one TPDU the transport handed to the link since the last call (empty when none).
  Bytes Sent() {
    auto all = t.Take(CI_TASK_LINK);
    // Fails the test but does not stop it when there are more, so a step expected to send two has
    // to use Take.
    EXPECT_LE(all.size(), 1u);
    return all.empty() ? Bytes{} : all.back().data;
  }
  Tasks t;
};

// The poll is due after 300 ms and the clock must be past that: nothing at 290, the poll by 310.
TEST_F(CiTransport, PollsAnIdleModuleEvery300Ms) {
  Establish();
  t.Elapse(290, CI_TASK_TRANSPORT);
  EXPECT_TRUE(Sent().empty());
  t.Elapse(20, CI_TASK_TRANSPORT);
  EXPECT_EQ(Sent(), (Bytes{0xA0, 0x01, 0x01}));
  EXPECT_EQ(t.stack.Trans().ConnectionState(1), CTrans::ST_POLLING);
}

// The length field may reach 1025 for a last unit, so 1024 data bytes fit into one. One byte more
// and the SPDU is split: the first unit has length 0x0400, which is the tcid and 1023 bytes, and
// leaves 1025 - 1023 = 2 for the second.
TEST_F(CiTransport, SpduSizesAroundTheTpduLimit) {
  Establish();
  Spdu(1024);
  Bytes one = Sent();
  EXPECT_EQ(Bytes(one.begin(), one.begin() + 5), (Bytes{0xA0, 0x82, 0x04, 0x01, 0x01}));
  EXPECT_EQ(one.size(), 1029u);
  Module({0x80, 0x02, 0x01, 0x00});

  Spdu(1025);
  Bytes first = Sent();
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 5), (Bytes{0xA1, 0x82, 0x04, 0x00, 0x01}));
  // a status byte with DA does not interrupt the SPDU
  Module({0x80, 0x02, 0x01, 0x80});
  EXPECT_EQ(Sent(), (Bytes{0xA0, 0x03, 0x01, 0x5A, 0x5A}));
  Module({0x80, 0x02, 0x01, 0x80});
  EXPECT_EQ(Sent(), (Bytes{0x81, 0x01, 0x01}));  // now the module's data is fetched
}

// The host has one TPDU outstanding at a time. An SPDU that arrives during a poll is therefore
// queued, and the module's status byte releases it.
TEST_F(CiTransport, SpduDuringAPollGoesOutAfterTheStatusByte) {
  Establish();
  t.Elapse(310, CI_TASK_TRANSPORT);
  EXPECT_EQ(Sent(), (Bytes{0xA0, 0x01, 0x01}));
  Spdu(3);
  EXPECT_TRUE(Sent().empty());
  Module({0x80, 0x02, 0x01, 0x00});
  EXPECT_EQ(Sent(), (Bytes{0xA0, 0x04, 0x01, 0x5A, 0x5A, 0x5A}));
}

TEST_F(CiTransport, HostTakesTurnsWhileTheModuleHasData) {
  Establish();
  t.Elapse(310, CI_TASK_TRANSPORT);
  Sent();
  // Waiting data makes the host send a receive request, and from then on it must wait for the
  // module again; that is why the eight SPDUs below pile up.
  Module({0x80, 0x02, 0x01, 0x80});
  EXPECT_EQ(Sent(), (Bytes{0x81, 0x01, 0x01}));
  for (int i = 0; i < 8; ++i) Spdu(1000);  // the host's own, while the module sends
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(t.stack.Trans().QueuedBytes(1), 8000u);
  // the module keeps DA: above the mark the host sends only its own, below it alternates
  Bytes tags;
  // Each status byte allows one TPDU. Four own ones bring the queue from 8000 to 4000 bytes; from
  // there the host fetches, sends, fetches and sends. Six own TPDUs in all leave 2000, so the mark
  // lies between 4000 and 5000 bytes.
  for (int i = 0; i < 8; ++i) {
    Module({0x80, 0x02, 0x01, 0x80});
    Bytes sent = Sent();
    tags.push_back(sent.empty() ? 0 : sent[0]);
  }
  EXPECT_EQ(tags, (Bytes{0xA0, 0xA0, 0xA0, 0xA0, 0x81, 0xA0, 0x81, 0xA0}));
  EXPECT_EQ(t.stack.Trans().QueuedBytes(1), 2000u);
  // the queue is bounded by bytes
  TraceCapture trace;
  // 2000 bytes are still queued, so 14 more SPDUs reach 16000 and the 15th is refused.
  for (int i = 0; i < 15; ++i) Spdu(1000);
  EXPECT_EQ(t.stack.Trans().QueuedBytes(1), 16000u);
  EXPECT_TRUE(trace.Contains("event queue of tcid 1 full"));
}

// While the module's SPDU comes in parts the host's output waits, however much it is, and
// goes out in full once the SPDU is whole.
TEST_F(CiTransport, HostOutputWaitingOnAnSpduInPartsIsAllSent) {
  Establish();
  t.Elapse(310, CI_TASK_TRANSPORT);
  Sent();
  Module({0x80, 0x02, 0x01, 0x80});
  EXPECT_EQ(Sent(), (Bytes{0x81, 0x01, 0x01}));
  // One message holds the data unit, marked 0xA1 for more to come, and a status unit. The host
  // goes on fetching and does not send its own output in between.
  Module({0xA1, 0x03, 0x01, 0x90, 0x02, 0x80, 0x02, 0x01, 0x80});  // the first part
  EXPECT_EQ(Sent(), (Bytes{0x81, 0x01, 0x01}));
  TraceCapture trace;
  for (int i = 0; i < 20; ++i) Spdu(1000);
  // More than the 16000 bytes at which the queue refuses in the test before: while an SPDU is
  // arriving in parts that bound must not cost the host its output.
  EXPECT_EQ(t.stack.Trans().QueuedBytes(1), 20000u);
  Module({0xA0, 0x03, 0x01, 0x00, 0x01, 0x80, 0x02, 0x01, 0x80});  // the last part, DA again
  EXPECT_EQ(t.Take(CI_TASK_SESSION).size(), 1u);
  int own = 0;
  Bytes last = Sent();
  // Each round answers the last TPDU with waiting data and takes the next. Even strict alternation
  // needs about 40 rounds for 20 SPDUs; the limit of 60 just keeps a stuck queue from looping
  // forever.
  for (int i = 0; i < 60 && t.stack.Trans().QueuedBytes(1) > 0; ++i) {
    // A poll has the tag 0xA0 too, so the size decides whether this was one of the SPDUs.
    own += !last.empty() && last[0] == 0xA0 && last.size() > 1000;
    Module({0x80, 0x02, 0x01, 0x80});
    last = Sent();
  }
  // The loop ends as soon as the queue is empty, before the TPDU taken last has been counted.
  own += !last.empty() && last[0] == 0xA0 && last.size() > 1000;
  EXPECT_EQ(own, 20);
  EXPECT_EQ(t.stack.Trans().QueuedBytes(1), 0u);
  EXPECT_FALSE(trace.Contains("full"));
}

TEST_F(CiTransport, ReceivesInPartsAndHandsTheSpduOn) {
  Establish();
  t.Elapse(310, CI_TASK_TRANSPORT);
  Sent();
  Module({0x80, 0x02, 0x01, 0x80});
  EXPECT_EQ(Sent(), (Bytes{0x81, 0x01, 0x01}));
  Module({0xA1, 0x03, 0x01, 0x90, 0x02, 0x80, 0x02, 0x01, 0x80});
  EXPECT_EQ(Sent(), (Bytes{0x81, 0x01, 0x01}));
  // The parts 90 02 and 00 01 reach the session task as a single SPDU. No more data is announced,
  // so the connection returns to Active instead of fetching again.
  Module({0xA0, 0x03, 0x01, 0x00, 0x01, 0x80, 0x02, 0x01, 0x00});
  auto spdus = t.Take(CI_TASK_SESSION);
  ASSERT_EQ(spdus.size(), 1u);
  EXPECT_EQ(spdus[0].data, (Bytes{0x90, 0x02, 0x00, 0x01}));
  EXPECT_EQ(t.stack.Trans().ConnectionState(1), CTrans::ST_ACTIVE);
}

TEST_F(CiTransport, ModuleRequestsASecondConnection) {
  Establish();
  t.Elapse(310, CI_TASK_TRANSPORT);
  Sent();
  Module({0x86, 0x01, 0x01, 0x80, 0x02, 0x01, 0x00});
  // Two TPDUs are due at once, one on the old connection and one on the new, hence Take and not
  // Sent.
  auto sent = t.Take(CI_TASK_LINK);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].data, (Bytes{0x87, 0x02, 0x01, 0x02}));  // New_T_C with tcid 2
  EXPECT_EQ(sent[1].data, (Bytes{0x82, 0x01, 0x02}));        // and its Create_T_C
  // the status byte after Request_T_C starts no poll timer ...
  EXPECT_EQ(t.stack.Trans().ConnectionState(1), CTrans::ST_POLLING);
  // ... the one answering New_T_C does
  Module({0x80, 0x02, 0x01, 0x00});
  EXPECT_EQ(t.stack.Trans().ConnectionState(1), CTrans::ST_ACTIVE);
  // The new connection gets its reply under its own tcid and, like the first, goes straight into a
  // poll.
  Module({0x83, 0x01, 0x02, 0x80, 0x02, 0x02, 0x00}, 2);
  EXPECT_EQ(t.stack.Trans().ConnectionState(2), CTrans::ST_POLLING);
}

// A lost connection takes two timeouts. The first follows the unanswered poll and sends
// Delete_T_C; the second follows the missing answer to that, and only then does the session task
// hear that the connection is gone.
TEST_F(CiTransport, SilentModuleLosesItsConnection) {
  Establish();
  t.Elapse(310, CI_TASK_TRANSPORT);
  EXPECT_EQ(Sent(), (Bytes{0xA0, 0x01, 0x01}));
  TraceCapture trace;
  t.Elapse(10020, CI_TASK_TRANSPORT);
  EXPECT_TRUE(trace.Contains("TRANS::Timeout-Timer expired!!!"));
  EXPECT_EQ(Sent(), (Bytes{0x84, 0x01, 0x01}));
  EXPECT_EQ(t.stack.Trans().ConnectionState(1), CTrans::ST_DELETION);
  // Emptied so that the next Take shows just what the second timeout produces.
  t.Take(CI_TASK_SESSION);
  t.Elapse(10020, CI_TASK_TRANSPORT);
  auto toSession = t.Take(CI_TASK_SESSION);
  ASSERT_EQ(toSession.size(), 1u);
  EXPECT_EQ(toSession[0].code, SS_TC_DELETED);
  // the link is still up: a new connection is created, as for a new module
  EXPECT_EQ(Sent(), (Bytes{0x82, 0x01, 0x01}));
  EXPECT_EQ(t.stack.Trans().ConnectionState(1), CTrans::ST_CREATION);
}

// A bad unit gets no answer and does not change the state, so the poll stays open and the later
// sound status byte still completes it.
TEST_F(CiTransport, MalformedTpdusAreDropped) {
  Establish();
  t.Elapse(310, CI_TASK_TRANSPORT);
  Sent();
  TraceCapture trace;
  Module({0xA0, 0x83, 0x00, 0x00, 0x02, 0x01, 0x00});  // three length bytes
  EXPECT_TRUE(trace.Contains("decoding error tag=0xa0 tcid=1"));
  Module({0x80, 0x02, 0x01});  // cut
  Module({0x80, 0x02, 0x09, 0x00}, 9);  // no such connection
  EXPECT_TRUE(trace.Contains("Unknown tcid 9"));
  EXPECT_TRUE(Sent().empty());
  // the connection keeps waiting for a sound status byte
  Module({0x80, 0x02, 0x01, 0x00});
  EXPECT_EQ(t.stack.Trans().ConnectionState(1), CTrans::ST_ACTIVE);
}

// --- session ---

class CiSession : public ::testing::Test {
 protected:
  void Spdu(Bytes spdu) {
    // Goes in as if the transport had received it on tcid 1.
    ITC_Msg m = Msg(SS_SPDU, std::move(spdu));
    m.tcid = 1;
    t.ToSession(m);
  }
  void Open(DWORD resource) {
    // The resource id travels with its high byte first: 0x00240041 becomes 00 24 00 41.
    Spdu({0x91, 0x04, static_cast<BYTE>(resource >> 24), static_cast<BYTE>(resource >> 16),
          static_cast<BYTE>(resource >> 8), static_cast<BYTE>(resource)});
  }
  void Answer(WORD ssnb, BYTE status) {
    // Plays the resource manager's reply to an open request; status 0 accepts the session and
    // makes it active.
    ITC_Msg m = Msg(RM_OPEN_SS_RSP);
    m.ssnb = ssnb;
    m.status = status;
    t.ToSession(m);
  }
  Tasks t;
};

// The 32 requests are never answered, yet each holds a session number from the moment it arrives.
// The next is refused by the session task itself, with status 0xF1 and session number 0, and does
// not reach the resource manager.
TEST_F(CiSession, ThirtyThirdOpenIsRefused) {
  for (int i = 0; i < 32; ++i) Open(0x00240041);
  EXPECT_EQ(t.Take(CI_TASK_RESMNG).size(), 32u);
  Open(0x00240041);
  auto sent = t.Take(CI_TASK_TRANSPORT);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data, (Bytes{0x92, 0x07, 0xF1, 0x00, 0x24, 0x00, 0x41, 0x00, 0x00}));
}

TEST_F(CiSession, MalformedOpenRequestsGetNoAnswer) {
  TraceCapture trace;
  // Wrong length byte, trailing byte and a bare tag: none may take a session number or cause a
  // reply.
  Spdu({0x91, 0x05, 0x00, 0x01, 0x00, 0x41, 0x00});
  Spdu({0x91, 0x04, 0x00, 0x01, 0x00, 0x41, 0x00});
  Spdu({0x91});
  Spdu({0x90, 0x02, 0x00, 0x05, 0x9F, 0x80, 0x10, 0x00});  // no session 5
  EXPECT_TRUE(t.Take(CI_TASK_RESMNG).empty());
  EXPECT_TRUE(t.Take(CI_TASK_TRANSPORT).empty());
  EXPECT_TRUE(trace.Contains("for unknown session 5"));
}

TEST_F(CiSession, NumbersAreReusedAndCloseWaitsAtMostOneSecond) {
  Open(0x00400041);
  Answer(1, 0);
  EXPECT_EQ(t.stack.Session().SessionState(1), CSession::SS_ACTIVE);
  auto sent = t.Take(CI_TASK_TRANSPORT);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data, (Bytes{0x92, 0x07, 0x00, 0x00, 0x40, 0x00, 0x41, 0x00, 0x01}));
  t.Take(CI_TASK_RESMNG);

  // The host closes first, so the session sends its request and keeps the number until the module
  // answers or a second has passed.
  ITC_Msg close = Msg(RM_CLOSE_SS);
  close.ssnb = 1;
  t.ToSession(close);
  sent = t.Take(CI_TASK_TRANSPORT);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data, (Bytes{0x95, 0x02, 0x00, 0x01}));
  // 990 ms is still inside the wait; the next 30 ms take the clock past 1000 and free the session,
  // which the resource manager is told just as after a proper answer.
  t.Elapse(990, CI_TASK_SESSION);
  EXPECT_EQ(t.stack.Session().SessionState(1), CSession::SS_CLOSING);
  t.Elapse(30, CI_TASK_SESSION);  // the module never answered
  EXPECT_EQ(t.stack.Session().SessionState(1), CSession::SS_FREE);
  auto rm = t.Take(CI_TASK_RESMNG);
  ASSERT_EQ(rm.size(), 1u);
  EXPECT_EQ(rm[0].code, RM_SS_CLOSED);

  // The freed number 1 is given out again, not 2.
  Open(0x00400041);
  auto req = t.Take(CI_TASK_RESMNG);
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].ssnb, 1);
}

TEST_F(CiSession, ModuleClosesItsSession) {
  Open(0x00020041);
  Answer(1, 0);
  t.Take(CI_TASK_TRANSPORT);
  t.Take(CI_TASK_RESMNG);
  // When the module closes, no wait is needed: the reply with status 0 goes out and the session is
  // free at once, without time passing.
  Spdu({0x95, 0x02, 0x00, 0x01});
  auto sent = t.Take(CI_TASK_TRANSPORT);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data, (Bytes{0x96, 0x03, 0x00, 0x00, 0x01}));
  EXPECT_EQ(t.stack.Session().SessionState(1), CSession::SS_FREE);
}

}  // namespace
