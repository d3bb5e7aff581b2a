/*
 * Drives CBdaProgItem with recording fake graphs and checks which graph calls a record makes, in
 * what order and with which values. The record is built for a device kind, gets a graph pointer
 * with each call and uses it only if the graph's type fits that kind. Its return value tells that
 * a fitting graph was found, not that the graph succeeded, so failures and refused PIDs are looked
 * up in the captured trace. PIDs are stored in the record even when no graph takes them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "seams/FilterGraph.h"
#include "seams/NullSeams.h"
#include "seams/ValidPid.h"
#include "si/BdaProgItem.h"
#include "tests/common/TraceCapture.h"

namespace {

using testing_support::TraceCapture;

// The literal lies above the range of a signed 32-bit LONG, so it needs the cast; the result is
// negative, like any failed HRESULT.
constexpr LONG kFailure = static_cast<LONG>(0x80004005);

// Records every call as a line of text and answers with the configured result.
class FakeGraph : public CNullFilterGraph {
 public:
  explicit FakeGraph(int type) : m_type(type) {}
  int GetTypeGraph() override { return m_type; }
  // Reads the block without a null check, which holds because the record turns a null block away
  // before it calls a graph.
  LONG ChangeParameters(LONG serviceID, const DVBParam* block) override {
    m_calls.push_back("ChangeParameters " + std::to_string(serviceID) + " " +
                      std::to_string(block->lFrequency));
    return m_result;
  }
  // The numbers are logged in parameter order. Teletext is not among them, as it travels through
  // SetTeletextPID, and the position of that line in m_calls shows which call came first.
  LONG ChangePIDs(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID, LONG audioPID,
                  LONG ac3PID, LONG useDolby) override {
    m_calls.push_back("ChangePIDs");
    for (LONG v : {serviceID, pmtPID, videoPID, h264PID, audioPID, ac3PID, useDolby}) {
      m_calls.back() += " " + std::to_string(v);
    }
    return m_result;
  }
  LONG SetTeletextPID(LONG pid) override {
    m_calls.push_back("SetTeletextPID " + std::to_string(pid));
    return m_teletextResult;
  }

  int m_type;
  LONG m_result = 0;
  // Kept apart from m_result so that a test can let one of the two calls fail while the other
  // succeeds.
  LONG m_teletextResult = 0;
  std::vector<std::string> m_calls;
};

// The record hands its values down to the graph it is given; it finds none of its own.
class GraphSeam : public ::testing::Test {
 protected:
  // All values differ, so two PIDs swapped on their way to the graph show up in the logged line.
  static void FillPIDs(CBdaProgItem& record) {
    record.m_wServiceID = 28006;
    record.m_wPMTPID = 100;
    record.m_wVideoPID = 101;
    record.m_wH264PID = 102;
    record.m_wTeletextPID = 103;
    record.m_wAudioPID = 104;
    record.m_wAC3PID = 105;
  }

  // One fake for each graph type the record can use. GoogleTest builds a new fixture for every
  // test, so the logs start empty, but a loop inside a test has to clear them itself.
  FakeGraph m_digital{GRAPH_DIGITAL};
  FakeGraph m_network{GRAPH_NETWORK};
  FakeGraph m_play{GRAPH_PLAY};
};

TEST_F(GraphSeam, ChangeParametersIsTrueOnceTheGraphOfTheDeviceKindTookTheBlock) {
  struct Case {
    const char* what;
    int deviceKind;
    IFilterGraph* graph;
    LONG result;
    BOOL expected;
    size_t digitalCalls, networkCalls;
  };
  // Kind 1 is served only by the digital graph and kind 4 only by the network graph; kinds 0 and 8
  // are not tuned at all. A failing result still expects TRUE, since the fitting graph was called.
  const Case cases[] = {
      {"card, digital graph succeeds", 1, &m_digital, 0, TRUE, 1, 0},
      {"card, digital graph fails", 1, &m_digital, kFailure, TRUE, 1, 0},
      {"card without graph", 1, nullptr, 0, FALSE, 0, 0},
      {"card given the network graph", 1, &m_network, 0, FALSE, 0, 0},
      {"network stream", 4, &m_network, 0, TRUE, 0, 1},
      {"network graph without LNB record", 4, &m_network, 1, TRUE, 0, 1},
      {"network stream without graph", 4, nullptr, 0, FALSE, 0, 0},
      {"network stream given the digital graph", 4, &m_digital, 0, FALSE, 0, 0},
      {"scan record", 0, &m_digital, 0, FALSE, 0, 0},
      {"played file", 8, &m_play, 0, FALSE, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case keeps a line traced by an earlier case from satisfying the check
    // below.
    TraceCapture trace;
    m_digital.m_calls.clear();
    m_network.m_calls.clear();
    m_digital.m_result = m_network.m_result = c.result;
    CBdaProgItem record(c.deviceKind, CBdaProgItem::NETWORK_DVB_S);
    record.m_wServiceID = 28006;
    // The fields are filled by position; the fourth, 11836000, is the frequency that comes back
    // from GetFrequency and appears in the fake's log.
    DVBParam block{1, 0x437, 0, 11836000, 2, 20, 27500, 1, 192, {}};

    EXPECT_EQ(record.ChangeParameters(c.graph, &block), c.expected);
    EXPECT_EQ(record.GetFrequency(), 11836000);  // the block is kept in every case
    EXPECT_EQ(m_digital.m_calls.size(), c.digitalCalls);
    EXPECT_EQ(m_network.m_calls.size(), c.networkCalls);
    EXPECT_TRUE(m_play.m_calls.empty()) << "a played file is not tuned";
    for (const auto* calls : {&m_digital.m_calls, &m_network.m_calls}) {
      if (!calls->empty()) {
        EXPECT_EQ(calls->front(), "ChangeParameters 28006 11836000");
      }
    }
    // A graph that refused the block is traced, since the caller is not told.
    const bool refused = c.result != 0 && (c.digitalCalls + c.networkCalls) > 0;
    // Compared in both directions: kFailure and the network graph's result 1 must leave a trace
    // line, while a result of 0 or a case without a call must not.
    EXPECT_EQ(trace.Contains("CBdaProgItem::ChangeParameters: graph result"), refused);
  }
}

TEST_F(GraphSeam, ChangeParametersWithoutBlockIsRefused) {
  TraceCapture trace;
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD);
  EXPECT_FALSE(record.ChangeParameters(&m_digital, nullptr));
  EXPECT_TRUE(m_digital.m_calls.empty());
  EXPECT_TRUE(trace.Contains("CBdaProgItem::ChangeParameters"));
}

TEST_F(GraphSeam, KeepingEveryPIDResendsThem) {
  CBdaProgItem card(CBdaProgItem::DEVICE_KIND_CARD);
  FillPIDs(card);
  // -1 keeps the stored PID, yet the kept values are sent again in full. The arguments are video,
  // H.264, teletext, audio, AC-3 and the Dolby choice; service id and PMT PID come from the
  // record.
  EXPECT_TRUE(card.ChangePIDs(&m_digital, -1, -1, -1, -1, -1, 0));
  // The digital graph switches first and takes the teletext PID afterwards.
  EXPECT_EQ(m_digital.m_calls, (std::vector<std::string>{"ChangePIDs 28006 100 101 102 104 105 0",
                                                         "SetTeletextPID 103"}));

  CBdaProgItem stream(CBdaProgItem::DEVICE_KIND_NETWORK);
  FillPIDs(stream);
  EXPECT_TRUE(stream.ChangePIDs(&m_network, -1, -1, -1, -1, -1, 1));
  // The network graph wants the teletext PID before the switch.
  EXPECT_EQ(
      m_network.m_calls,
      (std::vector<std::string>{"SetTeletextPID 103", "ChangePIDs 28006 100 101 102 104 105 1"}));
}

TEST_F(GraphSeam, NewPIDsAreCheckedAndKeptWithoutGraph) {
  TraceCapture trace;
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD);
  FillPIDs(record);
  // video new, H.264 kept, teletext new, audio invalid, AC-3 at the top of the PID range
  EXPECT_FALSE(record.ChangePIDs(nullptr, 0x0200, -1, 0x0030, -2, 0x1FFF, 0));
  EXPECT_EQ(record.m_wVideoPID, 0x0200);
  EXPECT_EQ(record.m_wH264PID, 102);
  EXPECT_EQ(record.m_wTeletextPID, 0x0030);
  EXPECT_EQ(record.m_wAudioPID, 0);
  EXPECT_EQ(record.m_wAC3PID, 0x1FFF);
  EXPECT_TRUE(trace.Contains("Invalid PID\t"));
}

// The limit here is the 13-bit one, 0x1FFF. IsValidPID accepts values up to 0x1FFFFFFF, so it
// alone would let 0x2000 through. A refused PID becomes 0 in the record and in the call, but does
// not stop the switch.
TEST_F(GraphSeam, PIDsAboveThePIDRangeReachTheGraphAsZero) {
  TraceCapture trace;
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD);
  FillPIDs(record);
  // Each would pass as a service id; none is a transport-stream PID.
  EXPECT_TRUE(record.ChangePIDs(&m_digital, 0x2000, 0x12345, static_cast<LONG>(0xFFFFFFFE),
                                0x1FFFFFFF, 0xFFFF, 0));
  EXPECT_EQ(m_digital.m_calls,
            (std::vector<std::string>{"ChangePIDs 28006 100 0 0 0 0 0", "SetTeletextPID 0"}));
  for (WORD pid : {record.m_wVideoPID, record.m_wH264PID, record.m_wTeletextPID,
                   record.m_wAudioPID, record.m_wAC3PID}) {
    EXPECT_EQ(pid, 0);
  }
  const auto lines = trace.Lines();
  // Counting whole lines, rather than looking for one, catches a PID that is refused silently or
  // reported twice.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "<TELVANA> Invalid PID\t\n"), 5)
      << "one line per refused PID";
}

TEST_F(GraphSeam, ChangePIDsIsTrueOnceAGraphWasFound) {
  struct Case {
    LONG result, teletextResult;
  };
  // Both calls succeed, then only the switch fails, then only the teletext call. The return value
  // stays TRUE throughout; just the trace tells them apart.
  const Case cases[] = {{0, 0}, {kFailure, 0}, {0, kFailure}};
  for (const auto& c : cases) {
    TraceCapture trace;
    m_digital.m_result = c.result;
    m_digital.m_teletextResult = c.teletextResult;
    CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD);
    EXPECT_TRUE(record.ChangePIDs(&m_digital, -1, -1, -1, -1, -1, 0));
    EXPECT_EQ(trace.Contains("CBdaProgItem::ChangePIDs: graph results"),
              c.result != 0 || c.teletextResult != 0);
  }
  // A scan record accepts no graph, not even the digital one, but it still stores the new video
  // PID.
  CBdaProgItem scan(CBdaProgItem::DEVICE_KIND_SCAN);
  EXPECT_FALSE(scan.ChangePIDs(&m_digital, 0x100, -1, -1, -1, -1, 0));
  EXPECT_EQ(scan.m_wVideoPID, 0x100);
}

TEST_F(GraphSeam, PlayedFileHandsItsPIDsToThePlayGraph) {
  CBdaProgItem file(CBdaProgItem::DEVICE_KIND_PLAY);
  FillPIDs(file);
  m_play.m_result = kFailure;
  // New audio track; AC-3, teletext and the Dolby choice mean nothing to the play graph.
  EXPECT_TRUE(file.ChangePIDs(&m_play, -1, -1, -1, 0x0150, -1, 1));
  // 336 is 0x0150. AC-3 goes out as -1 although the record holds 105, Dolby as 0 although 1 was
  // asked for, and no SetTeletextPID follows.
  EXPECT_EQ(m_play.m_calls, (std::vector<std::string>{"ChangePIDs 28006 100 101 102 336 -1 0"}));
  EXPECT_TRUE(m_digital.m_calls.empty());
  EXPECT_TRUE(m_network.m_calls.empty());

  EXPECT_FALSE(file.ChangePIDs(nullptr, -1, -1, -1, 0x0151, -1, 0));
  EXPECT_EQ(file.m_wAudioPID, 0x0151);
  EXPECT_EQ(m_play.m_calls.size(), 1u);
}

TEST_F(GraphSeam, AGraphOfAnotherTypeIsNoGraph) {
  TraceCapture trace;
  FakeGraph analog(GRAPH_ANALOG);
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD);
  // The contents do not matter, since the graph's type is checked before the block would be passed
  // on.
  DVBParam block{};
  EXPECT_FALSE(record.ChangeParameters(&analog, &block));
  EXPECT_FALSE(record.ChangePIDs(&analog, -1, -1, -1, -1, -1, 0));
  EXPECT_FALSE(record.ChangePIDs(&m_play, -1, -1, -1, -1, -1, 0));
  EXPECT_TRUE(analog.m_calls.empty());
  EXPECT_TRUE(m_play.m_calls.empty());
  EXPECT_TRUE(trace.Contains("the graph has type 2, expected 1"));
  EXPECT_TRUE(trace.Contains("the graph has type 8, expected 1"));
}

// The argument is unsigned, so -2 arrives as 0xFFFFFFFE and falls to the same upper limit as
// 0x20000000, without a separate test for negative values.
TEST(ValidPid, RangeIsCheckedUnsigned) {
  struct Case {
    DWORD value;
    BOOL valid;
  };
  const Case cases[] = {{0, TRUE},           {0x1FFF, TRUE},      {0x1FFFFFFF, TRUE},
                        {0x20000000, FALSE}, {0xFFFFFFFF, FALSE}, {static_cast<DWORD>(-2), FALSE}};
  for (const auto& c : cases) {
    TraceCapture trace;
    EXPECT_EQ(IsValidPID(c.value), c.valid) << c.value;
    EXPECT_EQ(trace.Contains("Invalid PID\t"), !c.valid) << c.value;
  }
}

}  // namespace
