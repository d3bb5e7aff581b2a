// The WinLIRC client against local servers (TCP and Unix socket) that send the protocol's lines:
// the messages they become, lines split or bunched across packets, malformed and overlong lines,
// a refused connection, a server that restarts, and the client's place in the receivers' open and close.
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

#include "remote/RemoteCtrl.h"
#include "tests/common/TraceCapture.h"
#include "tests/remote/RemoteTestSupport.h"

namespace remote_test {
namespace {

using testing_support::TraceCapture;

TEST(LircLine, FieldsOfALine) {
  struct Case {
    const char* line;
    bool ok;
    uint64_t code;
    int repeat;
    const char* button;
    const char* remote;
  } cases[] = {
      {"000000000000a25e 1 VOL+ RC5\n", true, 0xA25E, 1, "VOL+", "RC5"},
      {"00000001000000ff 0 OK myremote\n", true, 0x1000000FF, 0, "OK", "myremote"},
      {"10 1f KEY my remote with blanks  \n", true, 0x10, 0x1F, "KEY", "my remote with blanks"},
      {"10\t2\tKEY\tremote\r\n", true, 0x10, 2, "KEY", "remote"},
      {"0x10 0 KEY r", true, 0x10, 0, "KEY", "r"},
      {"10 100 KEY r\n", true, 0x10, 255, "KEY", "r"},  // the count stops at 255
      {"10 ffffffffffffffffffffff KEY r\n", true, 0x10, 255, "KEY", "r"},
      {"ffffffffffffffff 0 KEY r\n", true, ~0ull, 0, "KEY", "r"},
      {"single\n", false, 0, 0, "", ""},
      {"10 1 KEY\n", false, 0, 0, "", ""},
      {"10 1 KEY \n", false, 0, 0, "", ""},
      {"\n", false, 0, 0, "", ""},
      {"xyz 1 KEY r\n", false, 0, 0, "", ""},
      {"10 -1 KEY r\n", false, 0, 0, "", ""},
      {"10 1g KEY r\n", false, 0, 0, "", ""},
      {"10000000000000000 0 KEY r\n", false, 0, 0, "", ""},  // beyond 64 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LircKey key;
    ASSERT_EQ(ParseLircLine(c.line, key) != 0, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(key.code, c.code);
    EXPECT_EQ(key.repeat, c.repeat);
    EXPECT_EQ(key.button, c.button);
    EXPECT_EQ(key.remote, c.remote);
  }
}

class LircClientTest : public RemoteTest {
 protected:
  void SetUp() override {
    RemoteTest::SetUp();
    ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
    QObject::connect(&m_server, &QTcpServer::newConnection,
                     [this] { m_peer = m_server.nextPendingConnection(); });
  }
  // Connects the client and waits until the server has the connection.
  void ConnectClient(const std::string& address = "127.0.0.1") {
    m_client.SetTarget(&m_frame, Msg());
    ASSERT_TRUE(m_client.Connect(address, m_server.serverPort()));
    ASSERT_TRUE(FakeFrame::PumpUntil([&] { return m_peer && m_client.IsConnected(); }));
  }
  void Send(const std::string& bytes) {
    m_peer->write(bytes.data(), qint64(bytes.size()));
    m_peer->flush();
  }
  UINT Msg() const { return glbSettings->m_uMsgRemote; }

  QTcpServer m_server;
  QTcpSocket* m_peer = nullptr;
  CLircIRReceiver m_client;
};

TEST_F(LircClientTest, EachLineBecomesTheRemoteMessage) {
  ConnectClient();
  TraceCapture trace(2);
  Send("000000000000a25e 1 VOL+ RC5\n");
  ASSERT_TRUE(m_frame.PumpUntilPosts(1));
  EXPECT_EQ(m_frame.Posts()[0], (Posted{Msg(), 1, 0xA25E}));
  EXPECT_TRUE(trace.Contains("000000000000a25e 1 VOL+ RC5"));
  // Only the low 32 bits of the code; two lines in one block both at once; a line in two
  // packets when its end has come.
  Send("00000001000000ff 0 OK myremote\n0000000000000010 0 K1 r\n00000000000000");
  ASSERT_TRUE(m_frame.PumpUntilPosts(3));
  Send("20 3 K2 r\n");
  ASSERT_TRUE(m_frame.PumpUntilPosts(4));
  EXPECT_EQ(m_frame.Posts(), (std::vector<Posted>{{Msg(), 1, 0xA25E},
                                                  {Msg(), 0, 0xFF},
                                                  {Msg(), 0, 0x10},
                                                  {Msg(), 3, 0x20}}));
}

TEST_F(LircClientTest, MalformedAndOverlongLinesAreDroppedAndTheRestGoesOn) {
  ConnectClient();
  TraceCapture trace;
  // A line of one word; a line too long for the buffer whose tail looks like a line; then a
  // good one.
  Send("single\n");
  Send(std::string(5000, 'A') + " 00000000000000ff 0 OK r\n");
  Send("0000000000000030 0 K r\n");
  ASSERT_TRUE(m_frame.PumpUntilPosts(1));  // lines are taken in order: the others are done
  EXPECT_EQ(m_frame.Posts(), (std::vector<Posted>{{Msg(), 0, 0x30}}));
  EXPECT_TRUE(trace.Contains("a WinLIRC line longer than 4096 bytes is dropped"));
  EXPECT_TRUE(m_client.IsConnected());
}

TEST_F(LircClientTest, ClosingEndsTheMessages) {
  ConnectClient();
  m_client.Close();
  EXPECT_FALSE(m_client.IsOpen());
  if (m_peer->state() == QAbstractSocket::ConnectedState) Send("40 0 K r\n");
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(m_frame.Posts().empty());

}

// lircd restarted: the client notices, says so once, and is back with the next key press.
TEST_F(LircClientTest, AServerThatStopsAndStartsAgainGetsTheClientBack) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("lircd");
  auto server = std::make_unique<QLocalServer>();
  ASSERT_TRUE(server->listen(path));
  QLocalSocket* peer = nullptr;
  auto accept = [&] {
    QObject::connect(server.get(), &QLocalServer::newConnection,
                     [&] { peer = server->nextPendingConnection(); });
  };
  accept();
  m_client.SetTarget(&m_frame, Msg());
  ASSERT_TRUE(m_client.Connect(path.toStdString(), 0));
  ASSERT_TRUE(FakeFrame::PumpUntil([&] { return peer && m_client.IsConnected(); }));

  TraceCapture trace(2);
  server.reset();  // stops listening and drops the connection
  peer = nullptr;
  ASSERT_TRUE(FakeFrame::PumpUntil([&] { return !m_client.IsConnected(); }));
  // A few tries find nobody; none of them is traced.
  const auto lost = [&] {
    int n = 0;
    for (const std::string& line : trace.Lines())
      n += line.find("closed the connection") != std::string::npos ||
           line.find("Failed to connect") != std::string::npos;
    return n;
  };
  EXPECT_TRUE(m_client.IsRetrying());
  ASSERT_TRUE(FakeFrame::PumpUntil(
      [&] { return m_client.NextRetryPauseMs() >= 4 * CMySocket::kFirstRetryMs; }));
  EXPECT_EQ(lost(), 1) << ::testing::PrintToString(trace.Lines());

  server = std::make_unique<QLocalServer>();
  ASSERT_TRUE(server->listen(path));
  accept();
  ASSERT_TRUE(FakeFrame::PumpUntil([&] { return peer && m_client.IsConnected(); }));
  EXPECT_TRUE(trace.Contains("connected to the WinLIRC server again"));
  peer->write("000000000000a25f 0 VOL- RC5\n");
  peer->flush();
  ASSERT_TRUE(m_frame.PumpUntilPosts(1));
  EXPECT_EQ(m_frame.Posts()[0], (Posted{Msg(), 0, 0xA25F}));
  EXPECT_EQ(lost(), 1);

  EXPECT_EQ(m_client.NextRetryPauseMs(), CMySocket::kFirstRetryMs);

  // Closed by the program, it stays closed.
  m_client.Close();
  EXPECT_FALSE(m_client.IsOpen());
  EXPECT_FALSE(m_client.IsRetrying());
}

// A client whose connections fail on demand: the failures come as the socket reports them.
class FailingClient : public CMySocket {
 public:
  void FailConnection() { OnConnect(1); }
};

// However long lircd stays away, the next try is at most a few seconds off, so the key pressed
// once it is back arrives with that try at the latest.
TEST_F(LircClientTest, ThePauseBetweenTriesStaysShortHoweverLongTheServerIsAway) {
  const quint16 port = m_server.serverPort();
  m_server.close();
  FailingClient client;
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  std::vector<int> pauses;
  for (int failure = 0; failure < 12; ++failure) {
    client.FailConnection();
    ASSERT_TRUE(client.IsRetrying());
    pauses.push_back(client.PlannedRetryPauseMs());
  }
  EXPECT_EQ(pauses.front(), CMySocket::kFirstRetryMs);
  EXPECT_TRUE(std::is_sorted(pauses.begin(), pauses.end()));
  EXPECT_GT(pauses.back(), 1000);  // the tries do slow down
  EXPECT_LE(pauses.back(), 3000);
  EXPECT_LE(client.NextRetryPauseMs(), 3000);
  client.Close();
  EXPECT_EQ(client.PlannedRetryPauseMs(), -1);
}

TEST_F(LircClientTest, ARefusedConnectionIsOnlyTraced) {
  const quint16 port = m_server.serverPort();
  m_server.close();
  TraceCapture trace(2);
  m_client.SetTarget(&m_frame, Msg());
  ASSERT_TRUE(m_client.Connect("127.0.0.1", port));
  ASSERT_TRUE(FakeFrame::PumpUntil([&] { return !m_client.IsOpen(); }));
  EXPECT_TRUE(trace.Contains("Failed to connect to WinLIRC server. WinLIRC server running?"));
  EXPECT_FALSE(m_client.IsConnected());
  // A server started after the program is found by a later try.
  EXPECT_TRUE(m_client.IsRetrying());
  EXPECT_FALSE(m_client.Connect("127.0.0.1", 0));
  EXPECT_FALSE(m_client.Connect("127.0.0.1", 70000));
}

TEST_F(LircClientTest, AnyAddressMeansThisComputer) {
  ConnectClient("0.0.0.0");
  Send("50 0 K r\n");
  ASSERT_TRUE(m_frame.PumpUntilPosts(1));
  EXPECT_EQ(m_frame.Posts()[0].lParam, 0x50);
}

TEST_F(LircClientTest, AUnixSocketSpeaksTheSameLines) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("lircd");
  QLocalServer server;
  ASSERT_TRUE(server.listen(path));
  QLocalSocket* peer = nullptr;
  QObject::connect(&server, &QLocalServer::newConnection,
                   [&] { peer = server.nextPendingConnection(); });
  m_client.SetTarget(&m_frame, Msg());
  ASSERT_TRUE(m_client.Connect(path.toStdString(), 0));
  ASSERT_TRUE(FakeFrame::PumpUntil([&] { return peer && m_client.IsConnected(); }));
  peer->write("000000000000a25e 2 VOL+ RC5\n");
  peer->flush();
  ASSERT_TRUE(m_frame.PumpUntilPosts(1));
  EXPECT_EQ(m_frame.Posts()[0], (Posted{Msg(), 2, 0xA25E}));
}

TEST_F(LircClientTest, TheReceiversConnectItAfterTheirOpenAndCloseIt) {
  glbSettings->IRReceiverType = 2;  // no infrared receiver, the client all the same
  glbSettings->LircHostAddress = "127.0.0.1";
  glbSettings->LircHostPort = m_server.serverPort();
  CRemoteCtrl ctrl(*glbSettings);
  EXPECT_TRUE(ctrl.OpenByType(&m_frame, BDAAPI_INVALID_HANDLE));
  ASSERT_TRUE(FakeFrame::PumpUntil([&] { return m_peer && ctrl.Lirc().IsConnected(); }));
  Send("60 0 K r\n");
  ASSERT_TRUE(m_frame.PumpUntilPosts(1));
  EXPECT_EQ(m_frame.Posts()[0], (Posted{Msg(), 0, 0x60}));
  ctrl.Close(BDAAPI_INVALID_HANDLE);
  EXPECT_FALSE(ctrl.Lirc().IsOpen());
  EXPECT_FALSE(ctrl.Lirc().IsRetrying());
}

}  // namespace
}  // namespace remote_test
