/*
 * Sends real UDP datagrams over the loopback interface to a MulticastSource and compares what
 * reaches the sink with what was sent. A test sets the group and port, runs the graph, and only
 * then sends, because a datagram that arrives before the socket listens is lost. Addresses and
 * ports are passed in network byte order throughout.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/media/Graph.h"
#include "platform/media/MulticastSource.h"
#include "tests/platform/media/TestSink.h"

using namespace platform::media;
using namespace media_test;

namespace {

// A port of this test process, so that parallel runs do not meet.
uint16_t TestPort(int offset) { return static_cast<uint16_t>(20000 + (getpid() * 3 + offset) % 40000); }

using NetGraph = SourceGraph<MulticastSource>;

// Sends datagrams of seven packets each from the loopback interface.
Bytes Send(const char* address, uint16_t port, int datagrams) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  in_addr loopback{};
  inet_pton(AF_INET, "127.0.0.1", &loopback);
  // Picks the interface that multicast leaves by; otherwise the routing table would choose,
  // perhaps not the loopback one that the receiver joined on.
  setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, address, &to.sin_addr);
  Bytes all;
  TsWriter ts;
  for (int d = 0; d < datagrams; ++d) {
    // The writer keeps all packets, so this marks where the current datagram starts. Seven packets
    // of 188 bytes make 1316 bytes.
    size_t before = ts.Data().size();
    // The fill byte counts packets (0 to 139 for 20 datagrams), so a lost or swapped one shows in
    // the comparison.
    for (int i = 0; i < 7; ++i) ts.Raw(0x100, i == 0, Bytes(184, static_cast<uint8_t>(d * 7 + i)));
    sendto(s, ts.Data().data() + before, ts.Data().size() - before, 0,
           reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  close(s);
  return ts.Data();
}

uint32_t Address(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

}  // namespace

TEST(MulticastSource, ReceivesAGroupJoinedOnTheLoopbackInterface) {
  NetGraph g;
  // Three ports per process: id 1000 gets 23000 to 23002, and id 1001 starts at 23003.
  uint16_t port = TestPort(0);
  ASSERT_EQ(g.source->SetNetworkInterface(Address("127.0.0.1")), Result::Ok);
  ASSERT_EQ(g.source->SetMulticastGroup(Address("239.255.42.42"), htons(port)), Result::Ok);
  ASSERT_EQ(g.graph.Run(), Result::Ok);
  Bytes sent = Send("239.255.42.42", port, 20);
  // Reception is asynchronous, so the bytes must have arrived before the graph is stopped.
  ASSERT_TRUE(g.sink->WaitForBytes(sent.size()));
  ASSERT_EQ(g.graph.Stop(), Result::Ok);
  EXPECT_EQ(g.sink->AllBytes(), sent);
  EXPECT_EQ(g.sink->Count(), 20u) << "one sample per datagram";
}

TEST(MulticastSource, ReceivesUnicastSentToALocalAddress) {
  NetGraph g;
  uint16_t port = TestPort(1);
  ASSERT_EQ(g.source->SetMulticastGroup(Address("127.0.0.1"), htons(port)), Result::Ok);
  ASSERT_EQ(g.graph.Run(), Result::Ok);
  Bytes sent = Send("127.0.0.1", port, 5);
  ASSERT_TRUE(g.sink->WaitForBytes(sent.size()));
  EXPECT_EQ(g.sink->AllBytes(), sent);
}

TEST(MulticastSource, ConfigurationErrorsAreReportedNotHidden) {
  NetGraph g;
  // Port 0 is refused and nothing is stored, which is why the run below finds no group.
  EXPECT_EQ(g.source->SetMulticastGroup(Address("239.255.42.43"), 0), Result::InvalidArg);
  EXPECT_EQ(g.graph.Run(), Result::InvalidArg) << "no group set";
  // An interface address that is none of this machine's: the join fails.
  ASSERT_EQ(g.source->SetNetworkInterface(INADDR_NONE), Result::Ok);
  ASSERT_EQ(g.source->SetMulticastGroup(Address("239.255.42.43"), htons(TestPort(2))),
            Result::Ok);
  EXPECT_EQ(g.graph.Run(), Result::NetworkError);
  EXPECT_EQ(g.graph.State(), GraphState::Stopped);
  uint32_t group = 0;
  uint16_t port = 0;
  // The failed run leaves the configured group and port in place.
  g.source->GetMulticastGroup(&group, &port);
  EXPECT_EQ(group, Address("239.255.42.43"));
  EXPECT_EQ(port, htons(TestPort(2)));
}
