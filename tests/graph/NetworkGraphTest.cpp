// The network stream graph on loopback multicast: a sender paces a demo multiplex (or repeats a
// few hand-made packets) to a group; the graph receives it, lists its programs, shows and
// records a service, notices the sender stop and resume, and survives broken datagrams.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/IniFile.h"
#include "graph/NetworkGraph.h"
#include "platform/ts/Crc32.h"
#include "platform/media/ICyberDemux.h"
#include "platform/media/IDemux.h"
#include "platform/media/IMulticastConfig.h"
#include "platform/media/IProgramList.h"
#include "platform/media/IVideoRenderer.h"
#include "settings/BDASettings.h"
#include "settings/EpgHelperApi.h"
#include "si/DVBParam.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/platform/media/support/ReceiverGraph.h"

namespace {

namespace media = platform::media;
using Bytes = std::vector<uint8_t>;
using graph_test::WaitUntil;

// Lifts members of the graph's base classes into public view so that the tests can read PID maps,
// the thread and the multicast settings directly. Frames and Names only read; neither changes the
// graph.
class TestNetworkGraph : public CNetworkGraph {
 public:
  explicit TestNetworkGraph(const media::ComponentRegistry* registry = nullptr)
      : CNetworkGraph(glbSettings->ProgramServices(), registry) {}
  // The graph's thread calls this object's virtual functions: like the program's own graph
  // classes, the most derived one ends it before the object comes apart.
  ~TestNetworkGraph() override {
    StopWork();
    m_GraphThread.StopAndWait(2222);
  }
  using CDigitalGraph::m_GraphThread;
  using CDigitalGraph::m_pAC3PIDMap;
  using CDigitalGraph::m_pAudioPIDMap;
  using CDigitalGraph::m_pH264PID;
  using CDigitalGraph::m_pTSPIDMap;
  using CDigitalGraph::m_pVideoPIDMap;
  using CFilterGraph::GetGraphBuilder;
  using CNetworkGraph::m_pMulticastConfig;

  // Gives 0 while there is no renderer or it lacks the IVideoRenderer interface, so a polling test
  // can call it at any stage of the build.
  uint64_t Frames() const {
    auto* r = m_pVideoRenderer ? m_pVideoRenderer->Query<media::IVideoRenderer>() : nullptr;
    return r ? r->GetFramesRendered() : 0;
  }
  // A set folds equal names together, so a count of 1 in a test shows that a component is present,
  // not that it is there just once.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (media::Component* c : GetGraphBuilder()->Components()) names.insert(c->Name());
    return names;
  }
};

// A null map and an empty map both give an empty list; a test that must tell them apart has to
// check the pointer itself.
std::vector<uint16_t> Pids(media::IPidMap* map) {
  std::vector<uint16_t> pids;
  if (map)
    for (const media::PidMapping& m : map->EnumPidMap()) pids.push_back(m.pid);
  return pids;
}

// The result is in network byte order, as in_addr holds it, and is compared with the graph's
// values without conversion. Text that does not parse leaves the 0 from the initialiser.
uint32_t Address(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

// A port and a group of this test process and test, so that parallel runs do not meet.
uint16_t NextPort() {
  // Counts the calls within the process, so each test's SetUp moves on by one port. Results lie in
  // 20000 to 59999 and fit 16 bits: process id 10000 gives 70050 % 40000 = 30050 on the first
  // call, hence port 50050, then 50051.
  static int offset = 0;
  return uint16_t(20000 + (getpid() * 7 + 50 + offset++) % 40000);
}

// Sends datagrams to a group on the loopback interface from its own thread: a file paced at
// its bit rate in datagrams of seven packets, looping, or the same datagrams over and over.
class Sender {
 public:
  Sender(const char* group, uint16_t port) {
    m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    in_addr loopback{};
    inet_pton(AF_INET, "127.0.0.1", &loopback);
    // Multicast leaves by the interface set here. Without it the routing table would choose, and
    // the datagrams could miss the graph, which joins on the card 127.0.0.1.
    setsockopt(m_socket, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    m_to.sin_family = AF_INET;
    m_to.sin_port = htons(port);
    inet_pton(AF_INET, group, &m_to.sin_addr);
  }
  ~Sender() {
    // The sending thread must have ended before the socket is closed, since it uses the
    // descriptor, and before m_thread is destroyed, since destroying a joinable std::thread
    // terminates the process.
    Stop();
    close(m_socket);
  }

  // Hand-made packets get the next continuity counter of their PID (a repeat is a duplicate).
  void SendOnce(Bytes datagram) {
    // Works on its own copy, so the caller's datagram keeps its bytes. Only whole packets are
    // numbered: a 100-byte datagram never enters the loop, and a packet without the sync byte is
    // passed over, yet both are still sent.
    for (size_t at = 0; at + 188 <= datagram.size(); at += 188) {
      if (datagram[at] != 0x47) continue;
      // The PID is 13 bits, the low five of byte 1 and all of byte 2: 0x41 0x00 gives 0x100. A PID
      // seen for the first time starts at counter 0, because the map zero-initialises new entries.
      uint8_t& cc = m_counters[(datagram[at + 1] & 0x1F) << 8 | datagram[at + 2]];
      // Only the low nibble is the counter; the high one holds the scrambling and adaptation field
      // flags and must survive. With counter 3, 0x10 becomes 0x13, and after 15 the count wraps to
      // 0.
      datagram[at + 3] = uint8_t((datagram[at + 3] & 0xF0) | cc);
      cc = (cc + 1) & 0x0F;
    }
    Send(datagram);
  }
  // Sends the bytes untouched, so a file's stream keeps its own continuity counters. The result is
  // dropped: the tests judge by what the graph receives.
  void Send(const Bytes& datagram) {
    (void)sendto(m_socket, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to);
  }

  // The stream in datagrams of 1316 bytes, at bytesPerSecond.
  void Stream(const Bytes& ts, double bytesPerSecond) {
    std::vector<Bytes> datagrams;
    // 1316 is seven packets of 188 bytes, which fits an Ethernet frame. The last datagram is
    // shorter when the file is not a multiple of that, which the std::min takes care of.
    for (size_t at = 0; at < ts.size(); at += 1316)
      datagrams.emplace_back(ts.begin() + long(at), ts.begin() + long(std::min(ts.size(), at + 1316)));
    // The interval is that of a full datagram: at 500000 bytes per second it is 2.632 ms, about
    // 380 datagrams a second.
    Start(std::move(datagrams), 1316.0 / bytesPerSecond, false);
  }
  // The datagrams again and again, one every 5 ms.
  void Repeat(std::vector<Bytes> datagrams) { Start(std::move(datagrams), 0.005, true); }

  // Can be called repeatedly and before the first Start, as a thread that was never started or is
  // already joined is not joinable. When it returns, nothing more is sent until the next start.
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  void Start(std::vector<Bytes> datagrams, double secondsEach, bool stamp) {
    // The old thread has to be joined before the flag is cleared, or it could miss the request and
    // run on. It also has to be gone before m_thread is assigned, because assigning over a
    // joinable thread terminates the process.
    Stop();
    m_stop = false;
    // The list is moved into the closure, so the thread owns its data and the caller's vector may
    // go away.
    m_thread = std::thread([this, datagrams = std::move(datagrams), secondsEach, stamp] {
      using Clock = std::chrono::steady_clock;
      const auto start = Clock::now();
      for (uint64_t n = 0; !m_stop; ++n) {
        // Each deadline is counted from the start, not from the previous send, so delays do not
        // add up: at 5 ms, datagram 1000 is due 5 s after the start. After a stall the late ones
        // go out back to back until the pace is regained.
        std::this_thread::sleep_until(start + std::chrono::duration<double>(secondsEach * double(n)));
        // The modulo starts over after the last datagram, so the list must hold at least one.
        const Bytes& next = datagrams[n % datagrams.size()];
        if (stamp)
          SendOnce(next);
        else
          Send(next);
      }
    });
  }

  int m_socket;
  sockaddr_in m_to{};
  std::atomic<bool> m_stop{false};
  // The counters outlive Stop and a new start, so packets sent with SendOnce and a following
  // Repeat form one unbroken count for each PID.
  std::map<int, uint8_t> m_counters;  // the caller's thread or the sending thread, never both
  std::thread m_thread;
};

// A file that cannot be opened gives an empty result, which lets a test poll the size of a
// recording before the file exists.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// ----- Hand-made PSI -----

struct Stream {
  // The stream_type of the PMT entry. The tests use 2 for MPEG-2 video, 0x1B for H.264, 3 and 4
  // for MPEG audio and 6 for private data.
  uint8_t type;
  uint16_t pid;
};
struct Program {
  uint16_t number, pmtPid;
  std::vector<Stream> streams;
};

// One packet carrying a whole section (payload unit start, pointer field 0).
Bytes SectionPacket(uint16_t pid, const Bytes& section) {
  // The 0xFF fill doubles as the stuffing that follows the section up to the end of the packet.
  Bytes packet(188, 0xFF);
  packet[0] = 0x47;
  // 0x40 marks the payload unit start and the low five bits take the top of the PID, so PID 0x100
  // gives 0x41 0x00. The PID must stay below 0x2000 or it would run into the flags.
  packet[1] = uint8_t(0x40 | pid >> 8);
  packet[2] = uint8_t(pid);
  // Payload only, counter 0; SendOnce puts the real counter in when the packet goes out.
  packet[3] = 0x10;
  packet[4] = 0;
  // Header and pointer field take five bytes, so the section may be at most 183 bytes long; a
  // longer one would be written past the end of the packet.
  std::copy(section.begin(), section.end(), packet.begin() + 5);
  return packet;
}

// A long section of the table with its body; length and CRC filled in.
Bytes Section(uint8_t table, uint16_t id, const Bytes& body) {
  // The two zeros after the table id are the length, set below. 0xC1 means version 0 and currently
  // valid, and the last two bytes say section 0 of 0.
  Bytes s = {table, 0, 0, uint8_t(id >> 8), uint8_t(id), 0xC1, 0, 0};
  s.insert(s.end(), body.begin(), body.end());
  // The length counts what follows the length field, so the first three bytes are out and the four
  // CRC bytes not yet appended are in. A PAT with one program has 12 bytes here, giving 12 - 3 + 4
  // = 13.
  const size_t length = s.size() - 3 + 4;
  s[1] = uint8_t(0xB0 | length >> 8);
  s[2] = uint8_t(length);
  // Has to come after the length is filled in, because the CRC covers those bytes too. It is
  // appended most significant byte first.
  const uint32_t crc = platform::ts::Crc32Mpeg(s.data(), s.size());
  for (int i = 0; i < 4; ++i) s.push_back(uint8_t(crc >> (24 - 8 * i)));
  return s;
}

// PAT and PMTs of the programs in one datagram.
Bytes PsiDatagram(const std::vector<Program>& programs) {
  Bytes pat;
  for (const Program& p : programs) {
    // Four bytes for each program: its number, then the PMT PID under three reserved bits. Program
    // 7 with PID 0x100 becomes 00 07 E1 00.
    pat.insert(pat.end(), {uint8_t(p.number >> 8), uint8_t(p.number), uint8_t(0xE0 | p.pmtPid >> 8),
                           uint8_t(p.pmtPid)});
  }
  Bytes datagram = SectionPacket(0, Section(0x00, 1, pat));
  for (const Program& p : programs) {
    Bytes body = {0xE1, 0x00, 0xF0, 0x00};  // PCR PID 0x100, no descriptors
    // Five bytes for each stream: type, PID under three reserved bits, and a descriptor length of
    // 0. Type 2 on PID 0x200 becomes 02 E2 00 F0 00.
    for (const Stream& s : p.streams)
      body.insert(body.end(), {s.type, uint8_t(0xE0 | s.pid >> 8), uint8_t(s.pid), 0xF0, 0x00});
    // The section's id is the program number and must equal the one in the PAT, which ties the two
    // tables together. Each PMT takes one packet, so two programs make a datagram of 564 bytes.
    const Bytes packet = SectionPacket(p.pmtPid, Section(0x02, p.number, body));
    datagram.insert(datagram.end(), packet.begin(), packet.end());
  }
  return datagram;
}

// ----- Fixture -----

class FakeEpgHelper : public IEpgHelper {
 public:
  // Keeps the service, network, stream, orbital position and graph type of each call, in that
  // order; the unnamed arguments are dropped. Tests compare against this order.
  void Start(int sid, int onid, int tsid, int, int orbital, CFilterGraph*, int type) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_starts.push_back({sid, onid, tsid, orbital, type});
    m_running = true;
  }
  void Stop() override { m_running = false; }
  void Reset() override { m_running = false; }
  bool IsRunning() const override { return m_running; }
  void ClearPresentFollowing() override {}
  void StartWriteEPGFiles() override {}
  // Returns a copy made under the lock, so a test can look through it while another thread adds a
  // start.
  std::vector<std::vector<int>> Starts() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
  }

 private:
  std::mutex m_lock;
  std::vector<std::vector<int>> m_starts;
  std::atomic<bool> m_running{false};
};

class NetworkGraphTest : public graph_test::GraphTest {
 protected:
  static std::unique_ptr<IEpgHelper> MakeEpg(CProgramServices&) {
    return std::make_unique<FakeEpgHelper>();
  }

  // Replaces the base fixture's SetUp without calling it, so the fakes are registered here again;
  // something added to the base's version does not reach these tests by itself. The settings
  // object must be created first, as the rest writes into it.
  void SetUp() override {
    CBDASettings::Services services;
    services.makeEpgHelper = &MakeEpg;
    ASSERT_TRUE(CreateSettings(services));
    glbSettings->m_uMsgExecCmd = 0xC001;
    glbSettings->VideoRender = RENDERER_VMR9;
    glbSettings->TimeOSD = 0;
    glbSettings->ProgramServices().m_pApp = &m_app;
    glbSettings->ProgramServices().m_pMainFrame = &m_frame;
    glbSettings->ProgramServices().m_pVideoView = &m_view;
    m_frame.m_view = &m_view;
    m_frame.m_slot0 = &m_videoWnd.m_widget;
    m_port = NextPort();
    // The same interface the Sender sends on. Card, group and port must all match the sender or
    // the graph receives nothing.
    glbSettings->NetcardIP = "127.0.0.1";
    glbSettings->ReceiveIP = kGroup;
    glbSettings->ReceivePort = m_port;
  }

  // The cast holds because SetUp installs MakeEpg as the maker of the helper; a test that installs
  // another kind must not use this.
  FakeEpgHelper* Epg() { return static_cast<FakeEpgHelper*>(glbSettings->GetEpgHelper()); }

  // As a network item tunes: build, store the service, its PIDs, run.
  void Tune(TestNetworkGraph& graph, LONG sid, LONG video, LONG audio) {
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with a
    // graph that is not running.
    ASSERT_EQ(graph.BuildGraph(nullptr), 0);
    DVBParam block{};
    block.lONID = 1;
    block.lTSID = 1101;
    block.lOrbitalPos = 192;
    // Must come before the PIDs are set: storing a service resets the video and audio PIDs to 0,
    // so the reverse order would leave nothing to show.
    ASSERT_EQ(graph.ChangeParameters(sid, &block), 0);
    (void)graph.ChangePIDs(sid, 0, video, 0, audio, 0, 0);
    ASSERT_EQ(graph.StartGraph(), 0);
  }

  void StreamDemo(Sender& sender) {
    const std::string ini = media_test::DemoIni();
    // Bits per second, 4000000 when the file has no entry; divided by 8 that is 500000 bytes per
    // second. Another call starts the file from its beginning.
    const double bitRate = CIniFile::ReadInt(ini, "dvbs-11836h", "BitRate", 4000000);
    sender.Stream(ReadFile(media_test::DemoStream("dvbs-11836h")), bitRate / 8);
  }

  static constexpr const char* kGroup = "239.255.77.1";
  uint16_t m_port = 0;
};

TEST_F(NetworkGraphTest, BuildsTheDigitalChainBehindTheNetworkSource) {
  TestNetworkGraph graph;
  ASSERT_EQ(graph.BuildGraph(nullptr), 0);
  EXPECT_TRUE(graph.IsBuilt());
  const std::set<std::string> names = graph.Names();
  for (const char* wanted : {"NetSource", "Zorb PinTee", "Demux", "Zorb PSI", "Zorb SI",
                             "Zorb TeleTxt", "Zorb SplitVideo", "zorbMultiplex",
                             "Zorb FileWriter", "CyberLink Demux"})
    EXPECT_EQ(names.count(wanted), 1u) << wanted;
  EXPECT_EQ(names.count("BDA MPEG2 Transport Information Filter"), 0u);
  EXPECT_TRUE(graph.HasH264Path());
  EXPECT_TRUE(graph.IsTSPath()) << "recordings of H.264 services need the dump branch";
  EXPECT_EQ(graph.GetTypeGraph(), GRAPH_NETWORK);
  EXPECT_EQ(graph.GetDeviceTag(), "N0");
  EXPECT_TRUE(graph.IsDigital());
  // The PIDs a built graph reports before ChangePIDs has been called.
  EXPECT_EQ(graph.GetVideoPID(), 69);
  EXPECT_EQ(graph.GetAudioPID(), 68);
  // Going through the base pointer makes this a run-time lookup, as for a caller that knows only
  // CFilterGraph. From the concrete type the compiler could settle it without testing anything.
  EXPECT_NE(dynamic_cast<INetworkGraphControl*>(static_cast<CFilterGraph*>(&graph)), nullptr);
}

// Addresses are in network byte order, the ports in host order; the test converts the port it
// reads back.
struct AddressCase {
  const char* netcard;
  const char* receive;
  int port;
  uint32_t wantedInterface, wantedGroup;
  uint16_t wantedPort;
};

TEST_F(NetworkGraphTest, TheSourceTakesCardGroupAndPortFromTheSettings) {
  const AddressCase cases[] = {
      {"127.0.0.1", "239.255.77.9", 30000, Address("127.0.0.1"), Address("239.255.77.9"), 30000},
      // A unicast address is the server's: any local address receives.
      {"0.0.0.0", "192.168.1.20", 1234, 0, 0, 1234},
      // No card: the build succeeds, the join will fail.
      {"", "239.255.77.9", 30000, INADDR_NONE, Address("239.255.77.9"), 30000},
      {"127.0.0.1", "", 30000, Address("127.0.0.1"), 0, 30000},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(std::string(c.netcard) + " / " + c.receive);
    glbSettings->NetcardIP = c.netcard;
    glbSettings->ReceiveIP = c.receive;
    glbSettings->ReceivePort = c.port;
    // A new graph for each case, built after the settings have changed, since the build carries
    // them into the source.
    TestNetworkGraph graph;
    ASSERT_EQ(graph.BuildGraph(nullptr), 0);
    ASSERT_NE(graph.m_pMulticastConfig, nullptr);
    // Starts at 1 because 0 is an expected result in two cases; a call that wrote nothing would
    // otherwise pass there.
    uint32_t group = 1;
    uint16_t port = 0;
    graph.m_pMulticastConfig->GetMulticastGroup(&group, &port);
    EXPECT_EQ(graph.m_pMulticastConfig->GetNetworkInterface(), c.wantedInterface);
    EXPECT_EQ(group, c.wantedGroup);
    EXPECT_EQ(ntohs(port), c.wantedPort);
  }
}

TEST_F(NetworkGraphTest, AGraphThatCannotJoinTheGroupReportsTheFailure) {
  glbSettings->NetcardIP = "";
  TestNetworkGraph graph;
  ASSERT_EQ(graph.BuildGraph(nullptr), 0);
  testing_support::TraceCapture trace;
  EXPECT_NE(graph.StartGraph(), 0);
  EXPECT_TRUE(trace.Contains("NetSource: join of"));
  EXPECT_TRUE(trace.Contains("Error: CNetworkGraph::RunCore"));
  EXPECT_NE(graph.GetGraphState(), GRAPH_STATE_RUNNING);
  // The same graph is built again: a port of 0 does not fail the build, it is only traced, and the
  // failure surfaces at the start.
  glbSettings->ReceivePort = 0;
  EXPECT_EQ(graph.BuildGraph(nullptr), 0);
  EXPECT_TRUE(trace.Contains("invalid receive port 0"));
  EXPECT_NE(graph.StartGraph(), 0);
}

TEST_F(NetworkGraphTest, RunPauseAndStopAreTracedAsTheNetworkGraphs) {
  TestNetworkGraph graph;
  ASSERT_EQ(graph.BuildGraph(nullptr), 0);
  testing_support::TraceCapture trace;
  EXPECT_EQ(graph.StartGraph(), 0);
  EXPECT_TRUE(trace.Contains("Info: CNetworkGraph::RunCore"));
  (void)graph.PauseGraph();
  EXPECT_TRUE(trace.Contains("Info: CNetworkGraph::PauseCore"));
  (void)graph.StartGraph();
  (void)graph.StopGraph();
  EXPECT_TRUE(trace.Contains("Info: CNetworkGraph::StopCore"));
  // The start is to be traced under the network graph's own name, without the line of the digital
  // graph.
  EXPECT_FALSE(trace.Contains("CDigitalGraph:: graph running."));
}

TEST_F(NetworkGraphTest, ReceivesListsShowsAndRecordsAService) {
  Sender sender(kGroup, m_port);
  StreamDemo(sender);
  TestNetworkGraph graph;
  glbSettings->RecordFormat = 1;
  Tune(graph, 28101, 257, 258);
  EXPECT_EQ(Pids(graph.m_pVideoPIDMap), std::vector<uint16_t>{257});
  // The plain audio PID shows up in the AC-3 map because that map carries whatever is heard, in
  // either format.
  EXPECT_EQ(Pids(graph.m_pAC3PIDMap), std::vector<uint16_t>{258});
  EXPECT_TRUE(WaitUntil([&] { return graph.Frames() > 5; }));

  // The programs of the stream's PAT with their PMTs.
  ASSERT_TRUE(WaitUntil([&] {
    const auto programs = graph.GetProgramList()->GetPrograms();
    return programs.size() == 4 && programs.back().hasPmt && programs.front().hasPmt;
  }));
  const auto programs = graph.GetProgramList()->GetPrograms();
  EXPECT_EQ(programs[0].programNumber, 28101);
  EXPECT_EQ(programs[0].pmtPid, 256);
  // Values the call cannot properly return, so the checks below prove that it wrote all three.
  LONG strength = -1, quality = -1;
  BOOL locked = FALSE;
  EXPECT_EQ(graph.GetSignalStatistics(strength, quality, locked), 1);
  EXPECT_TRUE(locked);
  EXPECT_EQ(strength, 100);
  EXPECT_EQ(quality, 100);
  ASSERT_FALSE(Epg()->Starts().empty());
  EXPECT_EQ(Epg()->Starts().back(), (std::vector<int>{28101, 1, 1101, 192, GRAPH_NETWORK}));

  // Recorded as a transport stream with our PAT and the service's packets.
  const std::string file = ::testing::TempDir() + "/net-28101.ts";
  // A recording left by an earlier run would satisfy the size check below at once.
  std::remove(file.c_str());
  ASSERT_TRUE(graph.StartStopRecord(file.c_str()));
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(file).size() > 300000; }));
  // A null name ends the recording, and FALSE says that none is running now. The file is read only
  // after this.
  EXPECT_FALSE(graph.StartStopRecord(nullptr));
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_RUNNING);
  const Bytes recorded = ReadFile(file);
  ASSERT_EQ(recorded.size() % 188, 0u);
  std::map<int, int> packets;
  for (size_t at = 0; at < recorded.size(); at += 188) {
    ASSERT_EQ(recorded[at], 0x47) << at;
    ++packets[(recorded[at + 1] & 0x1F) << 8 | recorded[at + 2]];
  }
  EXPECT_GT(packets[0], 0);
  EXPECT_GT(packets[257], 100);
  EXPECT_GT(packets[258], 10);
  // 289 is the H.264 video PID of another service in the same multiplex, so a single packet of it
  // would mean that the recording is not filtered.
  EXPECT_EQ(packets.count(289), 0u) << "only the recorded service";
  EXPECT_EQ(ReadFile(file + ".info").size(), 31u);
}

TEST_F(NetworkGraphTest, TheSenderStopsAndResumes) {
  Sender sender(kGroup, m_port);
  StreamDemo(sender);
  TestNetworkGraph graph;
  Tune(graph, 28101, 257, 258);
  ASSERT_TRUE(WaitUntil([&] { return graph.Frames() > 5 && graph.IsSignalLocked(); }));

  sender.Stop();
  EXPECT_TRUE(WaitUntil([&] { return !graph.IsSignalLocked(); }));
  LONG strength = -1, quality = -1;
  BOOL locked = TRUE;
  EXPECT_EQ(graph.GetSignalStatistics(strength, quality, locked), 1);
  // Preset to TRUE above, so FALSE can only come from the call.
  EXPECT_EQ(locked, FALSE);
  EXPECT_EQ(strength, 0);
  EXPECT_EQ(quality, 0);
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_RUNNING);

  const uint64_t before = graph.Frames();
  StreamDemo(sender);
  // The lock is required as well as new frames, because pictures still on their way when the
  // sender stopped could raise the count on their own.
  EXPECT_TRUE(WaitUntil([&] { return graph.Frames() > before + 5 && graph.IsSignalLocked(); }));
}

TEST_F(NetworkGraphTest, BrokenDatagramsAndPsiLeaveTheGraphRunning) {
  const Bytes good = PsiDatagram({{7, 0x100, {{2, 0x200}, {3, 0x201}}}});
  Bytes badCrc = good;
  // The section starts at byte 5 and has 12 bytes before its CRC, so the CRC lies at 17 to 20 and
  // this flips its last byte. The PMT packet behind it stays intact.
  badCrc[20] ^= 0xFF;  // the PAT's CRC
  Bytes hugeLength = SectionPacket(0, Section(0x00, 1, {0, 9, 0xE1, 0x10}));
  // Bytes 6 and 7 are the section's length field. It now claims 4095 bytes where a packet has room
  // for 183; its program 9 must not turn up in the list later.
  hugeLength[6] = 0xBF;  // section length 0xFFF
  hugeLength[7] = 0xFF;
  Bytes noSync = good;
  noSync[0] = 0x00;
  struct Case {
    const char* what;
    Bytes datagram;
  };
  const Case cases[] = {
      {"a few bytes", Bytes(3, 0x47)},
      {"a truncated packet", Bytes(good.begin(), good.begin() + 100)},
      {"no packet at all", Bytes(1500, 0xA5)},
      {"a PAT that fails its CRC", badCrc},
      {"a section longer than its packet", hugeLength},
      {"the first packet out of sync", noSync},
  };
  // One sender serves all cases so that the continuity counters run on, while each case gets its
  // own graph.
  Sender sender(kGroup, m_port);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestNetworkGraph graph;
    Tune(graph, 7, 0x200, 0x201);
    for (int i = 0; i < 3; ++i) sender.SendOnce(c.datagram);
    // Good tables follow the broken ones on the same running graph: only if it recovers does the
    // list come to hold program 7 alone.
    sender.Repeat({good});
    ASSERT_TRUE(WaitUntil([&] {
      const auto programs = graph.GetProgramList()->GetPrograms();
      return programs.size() == 1 && programs[0].hasPmt;
    }));
    const auto programs = graph.GetProgramList()->GetPrograms();
    EXPECT_EQ(programs[0].programNumber, 7);
    EXPECT_EQ(programs[0].streams.size(), 2u);
    EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_RUNNING);
    EXPECT_TRUE(graph.IsSignalLocked());
    // Needed before the next case: the next graph would otherwise see good tables before the
    // broken datagram, and SendOnce would share the counters with the sending thread.
    sender.Stop();
  }
}

struct UpdateCase {
  const char* what;
  std::vector<Program> programs;
  LONG storedVideo, storedAudio;
  LONG wantedSid, wantedVideo, wantedAudio;
};

TEST_F(NetworkGraphTest, UpdateServiceTakesThePidsFromTheStreamsPsi) {
  // A program counts when it has MPEG-2 video and audio, and the last such one wins: beside
  // program 5, program 6 is passed over with H.264 video (0x1B) but chosen with type 2. If either
  // its video or its audio PID equals the stored one, everything stays as it was.
  const UpdateCase cases[] = {
      {"two MPEG-2 videos: the later one",
       {{5, 0x100, {{2, 0x200}, {2, 0x210}, {3, 0x220}}}}, 0x50, 0x51, 5, 0x210, 0x220},
      {"MPEG-2 audio of type 4", {{5, 0x100, {{2, 0x200}, {4, 0x221}}}}, 0x50, 0x51, 5, 0x200, 0x221},
      {"the last program that has both",
       {{5, 0x100, {{2, 0x200}, {3, 0x220}}}, {6, 0x110, {{0x1B, 0x300}, {3, 0x301}}}},
       0x50, 0x51, 5, 0x200, 0x220},
      {"the last of two full programs",
       {{5, 0x100, {{2, 0x200}, {3, 0x220}}}, {6, 0x110, {{2, 0x310}, {3, 0x311}}}},
       0x50, 0x51, 6, 0x310, 0x311},
      {"the same audio: no switch", {{5, 0x100, {{2, 0x210}, {3, 0x220}}}}, 0x200, 0x220, 9,
       0x200, 0x220},
      {"the same video: no switch", {{5, 0x100, {{2, 0x200}, {3, 0x221}}}}, 0x200, 0x220, 9,
       0x200, 0x220},
      {"no audio: no switch", {{5, 0x100, {{2, 0x200}, {6, 0x221}}}}, 0x50, 0x51, 9, 0x50, 0x51},
  };
  Sender sender(kGroup, m_port);
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestNetworkGraph graph;
    // Service 9 is in none of the streams, so reading 9 back afterwards means that no switch took
    // place.
    Tune(graph, 9, c.storedVideo, c.storedAudio);
    const bool threadRan = graph.m_GraphThread.IsRunning();
    sender.Repeat({PsiDatagram(c.programs)});
    // UpdateService works from the list as it stands, so each program must have its PMT and all
    // its streams first. The size comparison comes before the loop because the position in the
    // list serves as index into the case's programs.
    ASSERT_TRUE(WaitUntil([&] {
      const auto programs = graph.GetProgramList()->GetPrograms();
      if (programs.size() != c.programs.size()) return false;
      for (const auto& p : programs)
        if (!p.hasPmt || p.streams.size() != c.programs[&p - &programs[0]].streams.size())
          return false;
      return true;
    }));
    graph.UpdateService();
    EXPECT_EQ(graph.GetServiceID(), c.wantedSid);
    EXPECT_EQ(graph.GetVideoPID(), c.wantedVideo);
    EXPECT_EQ(graph.GetAudioPID(), c.wantedAudio);
    EXPECT_EQ(Pids(graph.m_pVideoPIDMap), std::vector<uint16_t>{uint16_t(c.wantedVideo)});
    EXPECT_EQ(graph.m_GraphThread.IsRunning(), threadRan) << "the graph thread keeps running";
    sender.Stop();
  }
}

TEST_F(NetworkGraphTest, ChangeParametersStoresTheServiceWithoutAnyLnb) {
  TestNetworkGraph graph;
  ASSERT_EQ(graph.BuildGraph(nullptr), 0);
  (void)graph.ChangePIDs(5, 0, 0x200, 0, 0x201, 0, 0);
  DVBParam block{};
  block.lONID = 3;
  block.lTSID = 44;
  block.lOrbitalPos = -1;  // no LNB here
  testing_support::TraceCapture trace;
  EXPECT_EQ(graph.ChangeParameters(12, &block), 0);
  // The missing LNB is traced as an error, yet the call returns 0 and stores the service, dropping
  // the old PIDs and their mappings.
  EXPECT_TRUE(trace.Contains("CNetworkGraph::ChangeParameters() Error GetParamLNB()."));
  EXPECT_EQ(graph.GetServiceID(), 12);
  EXPECT_EQ(graph.GetVideoPID(), 0);
  EXPECT_EQ(graph.GetAudioPID(), 0);
  EXPECT_TRUE(Pids(graph.m_pVideoPIDMap).empty());
  EXPECT_TRUE(Pids(graph.m_pAudioPIDMap).empty());
  EXPECT_EQ(graph.ChangeParameters(12, nullptr), GRAPH_E_POINTER);
  EXPECT_FALSE(graph.m_GraphThread.IsRunning());
}

TEST_F(NetworkGraphTest, WhatIsHeardFollowsRenderDolbyAndTheChoiceIsOnlyKept) {
  struct Case {
    int renderDolby;
    LONG audio, ac3, useDolby;
    std::vector<uint16_t> heard;
  };
  // RenderDolby decides, not the last argument: with 0 the plain audio 0x201 is heard although
  // Dolby is asked for, with 1 the AC-3 PID 0x202 although it is not. Without plain audio, AC-3 is
  // heard either way.
  const Case cases[] = {
      {0, 0x201, 0x202, 1, {0x201}},
      {1, 0x201, 0x202, 0, {0x202}},
      {0, 0, 0x202, 0, {0x202}},  // AC-3 only: still heard
  };
  TestNetworkGraph graph;
  ASSERT_EQ(graph.BuildGraph(nullptr), 0);
  // All cases share one graph, so each ChangePIDs must also remove the PID mapped by the case
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.renderDolby) + "/" + std::to_string(c.audio));
    glbSettings->RenderDolby = c.renderDolby;
    (void)graph.ChangePIDs(5, 0, 0x200, 0, c.audio, c.ac3, c.useDolby);
    EXPECT_EQ(Pids(graph.m_pAC3PIDMap), c.heard);
    EXPECT_EQ(graph.ChangeDolby(c.useDolby), 0);
    // ChangeDolby reports success but leaves the mapping alone, whatever choice it was given.
    EXPECT_EQ(Pids(graph.m_pAC3PIDMap), c.heard);
  }
}

TEST_F(NetworkGraphTest, TheOsdGoesStraightToTheRenderer) {
  glbSettings->TimeOSD = 1;
  TestNetworkGraph graph;
  ASSERT_EQ(graph.BuildGraph(nullptr), 0);
  EXPECT_TRUE(graph.HasOSD());
  EXPECT_EQ(graph.Names().count("Zorb Source OSD"), 1u);
  EXPECT_EQ(graph.Names().count("Color Space Converter"), 0u);
}

TEST_F(NetworkGraphTest, DuringATimeShiftTheH264PidIsKeptFromItsDemultiplexer) {
  struct Case {
    int timeShift, mode;
    bool user;
    bool mapped;
  };
  // Without a time shift the PID is mapped. A job's shift holds it back in mode 0 but not in mode
  // 1; a user's shift holds it back in mode 1 but not in mode 2.
  const Case cases[] = {{0, 0, false, true},  {1, 0, false, false}, {1, 1, false, true},
                        {1, 1, true, false},  {1, 2, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.timeShift) + " mode " + std::to_string(c.mode) +
                 (c.user ? " user" : ""));
    glbSettings->TVPicShowMode = c.mode;
    TestNetworkGraph graph;
    // The request is in place before the build and before the PIDs are set, so ChangePIDs already
    // finds the time shift.
    graph.Recording().Request(c.user ? CRecording::ORIGIN_USER : CRecording::ORIGIN_JOB,
                              c.timeShift);
    ASSERT_EQ(graph.BuildGraph(nullptr), 0);
    ASSERT_NE(graph.m_pH264PID, nullptr);
    (void)graph.ChangePIDs(28102, 288, 0, 289, 290, 0, 0);
    EXPECT_EQ(graph.m_pH264PID->GetSelection().videoPid == 289, c.mapped);
    // Holding the PID back affects only the mapping; the service still counts as H.264.
    EXPECT_TRUE(graph.IsH264Service());
  }
}

}  // namespace
