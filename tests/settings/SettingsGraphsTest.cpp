// The graphs of the picture-in-picture slots: lookup, the quiet start-up, the typed getters and
// the current graph's queries.
#include <gtest/gtest.h>

#include <string>

#include "settings/BDASettings.h"
#include "si/BdaProgItem.h"
#include "tests/settings/SettingsDoubles.h"
#include "tests/settings/TraceLevels.h"

namespace {

using settings_test::AnyContains;
using settings_test::FakeApp;
using settings_test::FakeGraph;
using settings_test::LinesAtLevel;

// Places FakeGraph objects in the fake application's slots, picks the current one through LastPIP,
// and checks what the settings and their program services return for it. Most questions to the
// settings go through the current slot, while GetGraph takes a slot number. LinesAtLevel runs a
// call and returns the trace lines it wrote, so a test can check the answer and the report
// together. The fixture must connect the application and end the start-up phase first, because a
// missing graph is reported differently before that.
constexpr const char* kNotBuiltError = "ERR: CBDASettings:: GetGraph not build!";
// Same text as the error line apart from the prefix, so the prefix tells the two reports apart:
// the error is looked for at trace level 1, this one at level 2.
constexpr const char* kNotBuiltInfo = "Info: CBDASettings:: GetGraph not build!";

class SettingsGraphs : public ::testing::Test {
 protected:
  void SetUp() override {
    m_settings.ProgramServices().m_pApp = &m_app;
    // A new settings object starts with the phase at 1, where a missing graph gives the
    // information line. Without this reset the tests that wait for the error line would fail.
    m_settings.m_bStartupPhase = 0;
  }
  // Puts the graph into the slot and makes the slot current.
  void Show(FakeGraph& graph, int pip) {
    // Slots count from 1 but the array from 0, so slot 4 is m_slots[3]. Passing 0 would index in
    // front of the array.
    m_app.m_slots[pip - 1] = &graph;
    m_settings.LastPIP = pip;
  }

  // Declared before the settings, so it is destroyed after them; the settings hold a pointer to
  // it.
  FakeApp m_app;
  CBDASettings m_settings;
};

TEST_F(SettingsGraphs, AGraphCountsOnlyWhenItIsBuiltAndHasAType) {
  FakeGraph digital(GRAPH_DIGITAL);
  FakeGraph unbuilt(GRAPH_DIGITAL, false);
  FakeGraph typeless(GRAPH_NONE);
  m_app.m_slots = {&digital, &unbuilt, &typeless, nullptr};
  EXPECT_EQ(m_settings.ProgramServices().GetGraph(1, TRUE), &digital);
  // Slot 2 holds a graph that is not built, slot 3 one without a type, slot 4 nothing, and 0, 5
  // and -1 lie outside the slots. A caller can't tell these apart: each gives null and the same
  // error line.
  for (int pip : {2, 3, 4, 0, 5, -1}) {
    auto lines = LinesAtLevel(1, [&] { EXPECT_EQ(m_settings.ProgramServices().GetGraph(pip, TRUE), nullptr); });
    EXPECT_TRUE(AnyContains(lines, kNotBuiltError)) << "slot " << pip;
  }
}

TEST_F(SettingsGraphs, AMissingGraphIsAnErrorOnlyAfterStartUpAndWhenAsked) {
  struct Case {
    int startup;
    BOOL reportError;
    bool error;
  };
  // Of the four combinations only start-up 0 with reportError TRUE gives the error. The other
  // three give the information line instead, so a missing graph still leaves a trace.
  const Case cases[] = {{1, TRUE, false}, {1, FALSE, false}, {0, FALSE, false}, {0, TRUE, true}};
  for (const Case& c : cases) {
    m_settings.m_bStartupPhase = c.startup;
    // The lookup runs once for each trace level, since one capture covers one level. It has to
    // report afresh on the second call for both checks to hold.
    auto errors = LinesAtLevel(1, [&] { m_settings.ProgramServices().GetGraph(2, c.reportError); });
    auto messages = LinesAtLevel(2, [&] { m_settings.ProgramServices().GetGraph(2, c.reportError); });
    EXPECT_EQ(AnyContains(errors, kNotBuiltError), c.error)
        << "startup " << c.startup << " reportError " << c.reportError;
    EXPECT_EQ(AnyContains(messages, kNotBuiltInfo), !c.error)
        << "startup " << c.startup << " reportError " << c.reportError;
  }
}

TEST_F(SettingsGraphs, WithoutAnApplicationThereIsNoGraph) {
  m_settings.ProgramServices().m_pApp = nullptr;
  auto lines = LinesAtLevel(1, [&] { EXPECT_EQ(m_settings.ProgramServices().GetGraph(1, TRUE), nullptr); });
  // Two lines are expected from one call: the one that names the missing application and then the
  // general one that no graph was found.
  EXPECT_TRUE(AnyContains(lines, "GetApp() == NULL"));
  EXPECT_TRUE(AnyContains(lines, kNotBuiltError));
  // This query needs the application as well, and without one it answers no instead of following
  // the null pointer.
  EXPECT_FALSE(m_settings.IsAnyGraphRecording());
}

TEST_F(SettingsGraphs, TheCurrentGraphIsTheOneOfTheCurrentSlot) {
  FakeGraph first(GRAPH_DIGITAL);
  FakeGraph third(GRAPH_PLAY);
  m_app.m_slots = {&first, nullptr, &third, nullptr};
  m_settings.LastPIP = 3;
  // Each lookup is made twice so that a repeated call must agree with the first one. After LastPIP
  // changes from 3 to 1, the very next call must give the new slot's graph and not a remembered
  // one.
  EXPECT_EQ(m_settings.ProgramServices().GetCurrentGraph(TRUE), &third);
  EXPECT_EQ(m_settings.ProgramServices().GetCurrentGraph(TRUE), &third);
  m_settings.LastPIP = 1;
  EXPECT_EQ(m_settings.ProgramServices().GetCurrentGraph(TRUE), &first);
  EXPECT_EQ(m_settings.ProgramServices().GetCurrentGraph(TRUE), &first);
}

TEST_F(SettingsGraphs, TypedGettersAnswerOnlyForTheirType) {
  struct Getter {
    int type;
    // A pointer to a member function, so that one loop can call all four getters on the same
    // settings object.
    IFilterGraph* (CBDASettings::*get)();
    const char* missing;
  };
  const Getter getters[] = {
      {GRAPH_DIGITAL, &CBDASettings::GetDigitalGraph,
       "CBDASettings::GetDigitalGraph() GetDigitalGraph = NULL"},
      {GRAPH_ANALOG, &CBDASettings::GetAnalogGraph, "GetAnalogGraph() AnalogGraph = NULL"},
      {GRAPH_NETWORK, &CBDASettings::GetNetworkGraph,
       "CBDASettings::GetNetworkGraph() NetworkGraph = NULL"},
      {GRAPH_PLAY, &CBDASettings::GetPlayGraph, "GetPlayGraph() PlayGraph = NULL"},
  };
  for (int type : {GRAPH_DIGITAL, GRAPH_ANALOG, GRAPH_NETWORK, GRAPH_PLAY}) {
    FakeGraph graph(type);
    // The graph lives for one round of the loop, so each round must put its own graph into slot 2
    // before a getter looks there.
    Show(graph, 2);
    for (const Getter& getter : getters) {
      IFilterGraph* found = nullptr;
      auto lines = LinesAtLevel(1, [&] { found = (m_settings.*getter.get)(); });
      // Four graph types against four getters make 16 pairs, of which four match. A mismatch must
      // give null and the getter's own trace line, and a match must not write that line.
      const bool match = getter.type == type;
      EXPECT_EQ(found, match ? &graph : nullptr) << "graph type " << type;
      EXPECT_EQ(AnyContains(lines, getter.missing), !match) << "graph type " << type;
    }
  }
}

TEST_F(SettingsGraphs, QueriesOfTheCurrentGraph) {
  FakeGraph play(GRAPH_PLAY);
  Show(play, 4);
  play.SetState(GRAPH_STATE_RUNNING);
  // The first argument says that a recording runs, the second that it is paused. The two queries
  // below read them separately, so a paused recording still counts as a recording.
  play.SetRecording(TRUE, FALSE);
  play.m_recordTime = 65000;
  EXPECT_TRUE(m_settings.IsGraphRunning(TRUE));
  EXPECT_FALSE(m_settings.IsGraphPaused(TRUE));
  EXPECT_TRUE(m_settings.IsRecording(TRUE));
  EXPECT_FALSE(m_settings.IsRecordPaused(TRUE));
  EXPECT_EQ(m_settings.GetRecTime(), 65000u);
  EXPECT_FALSE(m_settings.IsTimeShift(TRUE));
  EXPECT_FALSE(m_settings.IsFullScreen());

  // The same graph object changes its state while it stays in the slot. The answers below must
  // follow, which shows that the settings ask the graph at each call.
  play.SetState(GRAPH_STATE_PAUSED);
  play.SetRecording(TRUE, TRUE);
  // A partner slot is what turns a graph into half of a time shift; before this call IsTimeShift
  // was false. Since this graph is of the play type, it also counts as time-shift play.
  play.SetTimeShiftPartner(1);
  play.SetFullScreen(TRUE);
  EXPECT_FALSE(m_settings.IsGraphRunning(TRUE));
  EXPECT_TRUE(m_settings.IsGraphPaused(TRUE));
  EXPECT_TRUE(m_settings.IsRecordPaused(TRUE));
  EXPECT_TRUE(m_settings.IsTimeShift(TRUE));
  EXPECT_TRUE(m_settings.IsTimeShiftPlay(TRUE));
  EXPECT_TRUE(m_settings.IsFullScreen());

  // The recording half of a time shift is no time-shift play.
  FakeGraph digital(GRAPH_DIGITAL);
  digital.SetTimeShiftPartner(4);
  Show(digital, 1);
  EXPECT_TRUE(m_settings.IsTimeShift(TRUE));
  EXPECT_FALSE(m_settings.IsTimeShiftPlay(TRUE));
}

TEST_F(SettingsGraphs, QueriesWithoutAGraphAnswerZero) {
  // No slot holds a graph here. The queries with a parameter get FALSE, which keeps the missing
  // graph from being an error; GetRecTime has no such parameter and writes its own error line at
  // level 1.
  auto lines = LinesAtLevel(1, [&] {
    EXPECT_FALSE(m_settings.IsGraphRunning(FALSE));
    EXPECT_FALSE(m_settings.IsRecording(FALSE));
    EXPECT_FALSE(m_settings.IsRecordPaused(FALSE));
    EXPECT_FALSE(m_settings.IsGraphPaused(FALSE));
    EXPECT_FALSE(m_settings.IsTimeShift(FALSE));
    EXPECT_FALSE(m_settings.IsTimeShiftPlay(FALSE));
    EXPECT_EQ(m_settings.GetRecTime(), 0u);
  });
  EXPECT_TRUE(AnyContains(lines, "CBDASettings::GetRecTime() Invalid Graph Handle!"));
  // This answer comes from the application and doesn't depend on the current slot, so it can be
  // yes although no graph is there.
  m_app.m_anyRecording = TRUE;
  EXPECT_TRUE(m_settings.IsAnyGraphRecording());
}

TEST_F(SettingsGraphs, GraphPositionReportsWhichStepFailed) {
  // This line appears only when a graph was found but could not give its position. The invalid
  // handle line below appears on both ways to fail, so it alone doesn't tell which step went
  // wrong.
  constexpr const char* kFailed = "CBDASettings::GetGraphPosition() failed";
  constexpr const char* kNoHandle = "CBDASettings::GetGraphPosition() invalid Handle!";
  FakeGraph play(GRAPH_PLAY);
  play.m_position = "00:01:02 / 01:30:00";
  Show(play, 1);
  std::string position;
  auto lines = LinesAtLevel(1, [&] { EXPECT_TRUE(m_settings.GetGraphPosition(position)); });
  EXPECT_EQ(position, "00:01:02 / 01:30:00");
  EXPECT_TRUE(lines.empty());

  // The graph is still in its slot but refuses the position, so both lines are due.
  play.m_positionOk = false;
  lines = LinesAtLevel(1, [&] { EXPECT_FALSE(m_settings.GetGraphPosition(position)); });
  EXPECT_TRUE(AnyContains(lines, kFailed));
  EXPECT_TRUE(AnyContains(lines, kNoHandle));

  // With the slot emptied there is no graph to ask, so the handle line must come without the
  // failure line.
  m_app.m_slots[0] = nullptr;
  lines = LinesAtLevel(1, [&] { EXPECT_FALSE(m_settings.GetGraphPosition(position)); });
  EXPECT_FALSE(AnyContains(lines, kFailed));
  EXPECT_TRUE(AnyContains(lines, kNoHandle));
}

TEST_F(SettingsGraphs, TheTypedGettersAnswerOnlyTheCurrentSlot) {
  FakeGraph first(GRAPH_DIGITAL);
  FakeGraph second(GRAPH_DIGITAL);
  FakeGraph network(GRAPH_NETWORK);
  FakeGraph play(GRAPH_PLAY);
  // Two digital graphs are present on purpose: a getter that searched the slots by type would stop
  // at the first one, while the right answer for LastPIP 2 is the second.
  m_app.m_slots = {&first, &second, &network, &play};
  m_settings.LastPIP = 2;
  EXPECT_EQ(m_settings.GetDigitalGraph(), &second);
  EXPECT_EQ(m_settings.GetNetworkGraph(), nullptr);
  EXPECT_EQ(m_settings.GetPlayGraph(), nullptr);
  m_settings.LastPIP = 3;
  EXPECT_EQ(m_settings.GetNetworkGraph(), &network);
  EXPECT_EQ(m_settings.GetDigitalGraph(), nullptr);
  m_settings.LastPIP = 4;
  EXPECT_EQ(m_settings.GetPlayGraph(), &play);
  EXPECT_EQ(m_settings.GetNetworkGraph(), nullptr);

  // A service record retunes the graph it is handed, and only that one.
  m_settings.LastPIP = 1;
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_S);
  record.m_wServiceID = 28006;
  // The braces set all fields to zero, so the frequency is the one value given on purpose.
  DVBParam block{};
  block.lFrequency = 11836000;
  EXPECT_TRUE(record.ChangeParameters(m_settings.GetDigitalGraph(), &block));
  // An assertion that ends the test, because the next line reads element 0 and must not do so on
  // an empty list.
  ASSERT_EQ(first.m_calls.size(), 1u);
  // The fake writes down the service number and then the frequency, which shows that the first
  // came from the record and the second from the parameter block.
  EXPECT_EQ(first.m_calls[0], "ChangeParameters 28006 11836000");
  EXPECT_TRUE(second.m_calls.empty());
}

}  // namespace
