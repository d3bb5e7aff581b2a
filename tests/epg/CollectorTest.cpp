// The collector: the demo schedule through the section readers, the completeness rule, the
// present/following pair, texts from the broadcast, and sections that lie about their sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>

#include "epg/EPG_Helper.h"
#include "epg/EpgFiles.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "si/DVBTime.h"
#include "tests/epg/EpgSupport.h"
#include "tools/demo/DvbTime.h"
#include "tools/demo/EventTables.h"

namespace fs = std::filesystem;
using namespace epg_test;

namespace {

constexpr uint16_t kOnid = 0x0001;
constexpr uint16_t kTsid = 0x0401;
constexpr uint16_t kService = 0x1001;

// The tests feed the collector in two ways: through a SectionGraph over a fake source, where
// results arrive later and have to be waited for, or with a null graph and direct ProcessEPG
// calls, whose results are checked right after the call.
class CollectorTest : public EpgFixture {
 protected:
  // Uses the same network, stream and trailing arguments that the tests pass to Start, so the key
  // leads to the page the helper writes for that service.
  std::string Key(uint16_t service) const {
    return GenerateEpgKey(kOnid, kTsid, service, 0, 0, 1);
  }
};

TEST_F(CollectorTest, DemoScheduleThroughTheReadersIsCollectedAndWritten) {
  const demo::MultiplexDef& mux = demo::DemoSet()[0];
  ASSERT_GE(mux.services.size(), 2u);
  const int64_t dayStart = demo::StartOfDay(Utc(2030, 6, 14, 12, 0));
  std::vector<demo::Sections> schedules;
  std::vector<size_t> planned;
  // The plan sizes are kept as the yardstick: they are compared with the collected events and
  // later with the recording links in the pages.
  for (size_t i = 0; i < 2; ++i) {
    const std::vector<demo::EventDef> plan = demo::DayPlan(mux.services[i], dayStart);
    planned.push_back(plan.size());
    schedules.push_back(demo::BuildEitSchedule(mux, mux.services[i], plan, dayStart));
  }
  FakeSectionSource source;
  SectionGraph graph(&source);
  CEPG_Helper helper(glbSettings->ProgramServices());
  const uint16_t first = mux.services[0].serviceId;
  // Start names the first service only, yet the schedules of both services are expected to be
  // collected. The current service matters for the present/following pair.
  helper.Start(first, mux.originalNetworkId, mux.transportStreamId, 0, 0, &graph, 1);
  // Nothing is pushed until both streams are open: table 0x50 carries the schedule and 0x4E the
  // present/following pair.
  ASSERT_TRUE(WaitFor([&] {
    return source.OpenStreams(0x50) == 1 && source.OpenStreams(0x4E) == 1;
  }));
  // The two services' schedules interleaved, then the first section of the first again.
  for (size_t s = 0; s < schedules[0].size(); ++s) {
    for (const demo::Sections& schedule : schedules) {
      if (s < schedule.size()) source.Push(0x12, schedule[s]);
    }
  }
  source.Push(0x12, schedules[0][0]);
  ASSERT_TRUE(WaitFor([&] { return m_frame.CountCommand(CMD_EPGWRITEFILES) == 1; }));
  // The current service's present/following reaches the info view on the GUI thread.
  const std::vector<demo::EventDef> plan = demo::DayPlan(mux.services[0], dayStart);
  // A moment 60 seconds into plan[3] makes that event the present one and plan[4] the following
  // one. Each of the two sections causes a repaint, so the pair is complete only in the second
  // entry, index 1.
  for (const auto& section :
       demo::BuildEitPresentFollowing(mux, mux.services[0], plan, plan[3].start + 60)) {
    source.Push(0x12, section);
  }
  ASSERT_TRUE(WaitFor([&] { return m_frame.RepaintedPairs().size() == 2; }));
  EXPECT_EQ(m_frame.RepaintedPairs()[1].first.Name, plan[3].title);
  EXPECT_EQ(m_frame.RepaintedPairs()[1].second.Name, plan[4].title);
  EXPECT_EQ(m_frame.OffThreadCalls(), 0);
  ASSERT_TRUE(WaitFor([&] { return !helper.ScheduleReader().IsRunning(); }));
  // The reader has ended: a further round changes nothing and posts no second 1033.
  source.Push(0x12, schedules[0][1]);
  // The first section was pushed twice, so equal counts also show that a repeated section adds no
  // events.
  EXPECT_EQ(helper.CountEvents(mux.services[0].serviceId), planned[0]);
  EXPECT_EQ(helper.CountEvents(mux.services[1].serviceId), planned[1]);
  EXPECT_TRUE(helper.IsScheduleSeen());

  // The test starts the writer itself after seeing the command. Once the files are reported
  // written the collected services are gone, which is why the events are counted before this call
  // and the pages are read from disk after it.
  helper.StartWriteEPGFiles();
  ASSERT_TRUE(WaitFor([&] { return helper.AreFilesWritten() != FALSE; }));
  EXPECT_EQ(m_frame.CountCommand(CMD_EPGWRITEFILES), 1);
  EXPECT_EQ(helper.CountServices(), 0u);
  for (size_t i = 0; i < 2; ++i) {
    const demo::ServiceDef& service = mux.services[i];
    const std::string key =
        GenerateEpgKey(mux.originalNetworkId, mux.transportStreamId, service.serviceId, 0, 0, 1);
    const std::string page = ReadFile(PageOf(key));
    // A page holds one such link per event, so counting the links counts the events written.
    EXPECT_EQ(CountOf(page, "onClick=\"recTimer(this)\""), planned[i]) << key;
    const demo::EventDef firstEvent = demo::DayPlan(service, dayStart).front();
    EXPECT_NE(page.find(EpgHtmlEscape(firstEvent.title)), std::string::npos) << key;
  }
  // The current service's page is today's now: the guide button is shown.
  EXPECT_GE(m_frame.CountCommand(CMD_EPGBUTTONON), 1);
  // There is no wait after Reset: the present/following stream has to be closed by the time it
  // returns.
  helper.Reset();
  EXPECT_EQ(source.OpenStreams(0x4E), 0);
}

TEST_F(CollectorTest, PresentFollowingOfTheCurrentServiceOnlyIsReported) {
  CEPG_Helper helper(glbSettings->ProgramServices());
  helper.Start(kService, kOnid, kTsid, 0, 0, nullptr, 1);
  const int64_t t = Utc(2030, 6, 14, 20, 15);
  // The section is a temporary that lives until the end of the full expression, so its data
  // pointer is valid during the call. The result 0 marks a refusal.
  EXPECT_EQ(helper.ProcessEPG(EitSection(0x4E, kService + 1, 0,
                                         {{7, t, 1800, ShortEvent("Other", "no")}}).data(),
                              0, 0x4E, nullptr),
            0);  // length 0: refused before anything
  const std::vector<uint8_t> other =
      EitSection(0x4E, kService + 1, 0, {{7, t, 1800, ShortEvent("Other", "no")}});
  // A well-formed section of another service still returns 1. What sets it apart is that no
  // repaint follows, because its service id is not the one given to Start.
  EXPECT_EQ(helper.ProcessEPG(other.data(), int(other.size()), 0x4E, nullptr), 1);
  EXPECT_TRUE(m_frame.RepaintedPairs().empty());

  // Section number 0 carries the present event and section number 1 the following one. Each fills
  // its half of the pair, so the second repaint is the first to show both.
  const std::vector<uint8_t> present =
      EitSection(0x4E, kService, 0, {{8, t, 1800, ShortEvent("News", "Today")}});
  const std::vector<uint8_t> following =
      EitSection(0x4E, kService, 1, {{9, t + 1800, 3600, ShortEvent("Film", "Later")}});
  EXPECT_EQ(helper.ProcessEPG(present.data(), int(present.size()), 0x4E, nullptr), 1);
  EXPECT_EQ(helper.ProcessEPG(following.data(), int(following.size()), 0x4E, nullptr), 1);
  // The same section again is no change.
  EXPECT_EQ(helper.ProcessEPG(following.data(), int(following.size()), 0x4E, nullptr), 1);
  const auto pairs = m_frame.RepaintedPairs();
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(m_frame.ValidCalls(), 2);
  EXPECT_EQ(pairs[1].first.Name, "News");
  EXPECT_EQ(pairs[1].first.TimeText, "20:15");
  // The low 16 bits of Flag hold the event id, masked here because the upper bits are not part of
  // it.
  EXPECT_EQ(pairs[1].first.Flag & 0xFFFF, 8);
  EXPECT_EQ(pairs[1].second.Name, "Film");
  EXPECT_EQ(pairs[1].second.Percent, 1);
  // The following event starts 1800 seconds after 20:15.
  EXPECT_EQ(pairs[1].second.TimeText, "20:45");
  // Present/following events are never kept for the pages.
  EXPECT_EQ(helper.CountServices(), 0u);
}

TEST_F(CollectorTest, TheFirstEventOfAStartTimeIsKept) {
  CEPG_Helper helper(glbSettings->ProgramServices());
  helper.Start(kService, kOnid, kTsid, 0, 0, nullptr, 1);
  const int64_t t = Utc(2030, 6, 14, 0, 30);
  // Events 2 and 3 both start at 00:30 and event 1 starts at 01:00. Event 2 arrives before event 3
  // and is kept, which its duration confirms: 600 seconds give 00:10, where event 3 would give
  // 00:15. The result is in time order, so event 1 comes last although it was sent first.
  const std::vector<uint8_t> section = EitSection(
      0x50, kService, 0,
      {{1, t + 1800, 600, ShortEvent("Later", "")}, {2, t, 600, ShortEvent("First", "")},
       {3, t, 900, ShortEvent("Second", "")}});
  EXPECT_EQ(helper.ProcessEPG(section.data(), int(section.size()), 0x50, nullptr), 1);
  const std::vector<DVB_EXTENDED_EVENT> events = helper.GetEvents(kService);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Name, "First");
  EXPECT_EQ(events[0].StartTime, "00:30");
  EXPECT_EQ(events[0].StartDate, "20300614");
  // 14 June 2030 is a Friday, which counts as 5.
  EXPECT_EQ(events[0].DayOfWeek, 5);
  EXPECT_EQ(events[0].Duration, "00:10");
  EXPECT_EQ(events[1].Name, "Later");
}

// One schedule section with one event (its short texts, then an extended descriptor per part)
// collected by the helper; the service's events.
std::vector<DVB_EXTENDED_EVENT> CollectOneEvent(CEPG_Helper& helper, const std::string& name,
                                                const std::string& text,
                                                const std::vector<std::string>& extendedParts) {
  helper.Start(kService, kOnid, kTsid, 0, 0, nullptr, 1);
  std::vector<uint8_t> descriptors = ShortEvent(name, text);
  for (const std::string& part : extendedParts) {
    const std::vector<uint8_t> extended = ExtendedEvent(part);
    descriptors.insert(descriptors.end(), extended.begin(), extended.end());
  }
  const std::vector<uint8_t> section =
      EitSection(0x50, kService, 0, {{1, Utc(2030, 6, 14, 20, 0), 3600, descriptors}});
  // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which does
  // not compile in a function that returns a vector. Callers check the number of events
  // themselves.
  EXPECT_EQ(helper.ProcessEPG(section.data(), int(section.size()), 0x50, nullptr), 1);
  return helper.GetEvents(kService);
}

// The fields name, text and extended are the bytes as broadcast, with their control codes. The
// want fields are the decoded texts before HTML escaping, and inPage is a piece of the page after
// escaping.
struct TextCase {
  const char* what;
  std::string name, text, extended;
  std::string wantName, wantText, wantExtended;
  const char* inPage;  // must appear in the page
};

class BroadcastTextTest : public CollectorTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(BroadcastTextTest, TextsAreDecodedAndEscapedInThePage) {
  const TextCase& c = GetParam();
  CEPG_Helper helper(glbSettings->ProgramServices());
  // An empty extended text sends no extended descriptor at all, rather than one with an empty
  // text.
  const std::vector<DVB_EXTENDED_EVENT> events = CollectOneEvent(
      helper, c.name, c.text, c.extended.empty() ? std::vector<std::string>{} : std::vector{c.extended});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Name, c.wantName);
  EXPECT_EQ(events[0].Text, c.wantText);
  EXPECT_EQ(events[0].ExtendedText, c.wantExtended);
  helper.WriteAllFiles();
  const std::string page = ReadFile(PageOf(Key(kService)));
  EXPECT_NE(page.find(c.inPage), std::string::npos) << page;
  // These two checks look for the broadcast markup in its raw form. The x belongs to the case's
  // own script text, so a script element of the page itself is not mistaken for it.
  EXPECT_EQ(page.find("<script>x"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
}

// Byte 0x8A is a line break: it becomes a newline in the short text and is dropped from the
// extended text. 0x86 and 0x87 switch emphasis on and off and are dropped too. A first byte of
// 0x15 selects UTF-8 and 0x05 a Latin table, where E9 is decoded to C3 A9. Literals such as "\x86"
// "Bold" are split because a hex escape takes in every hex digit that follows, and B is one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BroadcastTextTest,
    ::testing::Values(
        TextCase{"markup", "<script>x()</script>", "a & b", "\"<img src=x>\"",
                 "<script>x()</script>", "a & b", "\"<img src=x>\"",
                 "&lt;script&gt;x()&lt;/script&gt;</span><br>a &amp; b"},
        TextCase{"line break in the short text", "News", "One\x8ATwo", "", "News", "One\nTwo", "",
                 "One<br>Two"},
        TextCase{"no break in the extended text", "News", "", "Ext\x8Atext", "News", "", "Exttext",
                 "class=\"tdee\">Exttext"},
        TextCase{"control codes dropped", "\x86" "Bold\x87 \x01\x1Fx", "t\x9Fu", "", "Bold x",
                 "tu", "", ">Bold x</span><br>tu"},
        TextCase{"character table", "\x15" "Caf\xC3\xA9", "\x05" "\xE9t\xE9", "", "Caf\xC3\xA9",
                 "\xC3\xA9t\xC3\xA9", "", "Caf\xC3\xA9</span>"},
        TextCase{"comment breaker", "--><b>", "", "", "--><b>", "", "", "--&gt;&lt;b&gt;"},
        TextCase{"blanks around", "  News  ", "  The day.  ", "  More.  ", "News", "The day.",
                 "More.", ">News</span><br>The day."}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
      // Test names may hold only letters, digits and underscores, so the readable label is
      // converted: "blanks around" becomes "blanks_around".
      std::string name = info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

struct JoinCase {
  const char* what;
  std::vector<std::string> parts;  // the texts of the extended descriptors, in order
  std::string want;
};

class ExtendedJoinTest : public CollectorTest, public ::testing::WithParamInterface<JoinCase> {};

// Each descriptor's text is decoded on its own; the joined text is trimmed once, at its ends.
TEST_P(ExtendedJoinTest, TheDescriptorsTextsAreJoinedInOrder) {
  const JoinCase& c = GetParam();
  CEPG_Helper helper(glbSettings->ProgramServices());
  const std::vector<DVB_EXTENDED_EVENT> events = CollectOneEvent(helper, "Film", "", c.parts);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].ExtendedText, c.want);
}

// The parts "  Start " and " end  " join to "  Start  end  ", and trimming the ends leaves both
// inner blanks. Trimming each part would lose them. In "coded_after_plain" the table byte 0x15
// counts for its own part only: it is removed there, and "Caf" before it is read with the default
// table. An empty first part does not stop the later ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtendedJoinTest,
    ::testing::Values(
        JoinCase{"two_plain", {"First part ", "and second."}, "First part and second."},
        JoinCase{"blanks_inside_stay", {"  Start ", " end  "}, "Start  end"},
        JoinCase{"coded_after_plain", {"Caf", "\x15\xC3\xA9 au lait"}, "Caf\xC3\xA9 au lait"},
        JoinCase{"plain_after_coded", {"\x15\xC3\xA9t\xC3\xA9 ", "long"}, "\xC3\xA9t\xC3\xA9 long"},
        JoinCase{"empty_first", {"", " Only this "}, "Only this"},
        JoinCase{"three_parts_one_coded", {"a", "\x86" "b\x87", "c"}, "abc"}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return info.param.what; });

// Hundreds of events with texts up to nearly a descriptor's size, sent out of time order with
// some start times twice: every event comes back whole, in time order, the first one received
// of a start time.
TEST_F(CollectorTest, ManyEventsOutOfOrderComeBackWholeInTimeOrder) {
  CEPG_Helper helper(glbSettings->ProgramServices());
  helper.Start(kService, kOnid, kTsid, 0, 0, nullptr, 1);
  struct Sent {
    uint16_t id;
    std::string name, text, extended;
  };
  // Mirrors the collector's rule: emplace does nothing when the start is already present, so the
  // first event sent for a start stays the expected one.
  std::map<int64_t, Sent> expected;  // by start: what must be kept
  const int64_t first = Utc(2030, 6, 14, 0, 0);
  std::vector<int> order(300);
  std::iota(order.begin(), order.end(), 0);
  // The fixed seed makes a failing order repeatable.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  // The sizes follow from the index. For i = 250 the short text is 50 times 'q', and the extended
  // text is ten 'x' in one descriptor followed by "end 250" in a second one, which the collector
  // has to join again. At i = 239 the first extended part reaches its longest, 239 characters.
  auto send = [&](int i, uint16_t id, const std::string& name) {
    const Sent sent{id, name, std::string(size_t(i % 200), char('a' + i % 26)),
                    std::string(size_t(i % 240), 'x') + "end " + std::to_string(i)};
    std::vector<uint8_t> descriptors = ShortEvent(sent.name, sent.text);
    for (const std::string& part : {std::string(size_t(i % 240), 'x'), "end " + std::to_string(i)}) {
      const std::vector<uint8_t> extended = ExtendedEvent(part);
      descriptors.insert(descriptors.end(), extended.begin(), extended.end());
    }
    // One hour per index gives each i its own start, so two events collide only when the same i is
    // sent twice.
    const int64_t start = first + int64_t(i) * 3600;
    const std::vector<uint8_t> section =
        EitSection(0x50, kService, 0, {{id, start, 1800, descriptors}});
    // A failed ASSERT leaves only this lambda, not the test. The event is then not added to
    // expected, and the loop below goes on.
    ASSERT_EQ(helper.ProcessEPG(section.data(), int(section.size()), 0x50, nullptr), 1);
    expected.emplace(start, sent);
  };
  for (int i : order) {
    send(i, uint16_t(i + 1), "Event " + std::to_string(i));
    // Each tenth index is sent a second time with another id and name, 30 repeats in all. None of
    // them may show up, so 300 events remain.
    if (i % 10 == 0) send(i, uint16_t(1000 + i), "Again");
  }
  const std::vector<DVB_EXTENDED_EVENT> events = helper.GetEvents(kService);
  ASSERT_EQ(events.size(), expected.size());
  size_t k = 0;
  // The map iterates by ascending start, so comparing entry by entry checks the time order as well
  // as the contents.
  for (const auto& [start, sent] : expected) {
    const DVB_EXTENDED_EVENT& e = events[k++];
    EXPECT_EQ(e.EventId, sent.id);
    EXPECT_EQ(e.Name, sent.name);
    EXPECT_EQ(e.Text, sent.text);
    EXPECT_EQ(e.ExtendedText, sent.extended);
    EXPECT_EQ(e.SortKey, e.StartDate + e.StartTime);
    EXPECT_EQ(e.Duration, "00:30");
  }
}

// The list keeps what it is given: a sort key that is not the start, texts of any size a
// section can carry; a text it could not keep whole is refused, not cut.
TEST(EventListTest, KeepsWhatItIsGiven) {
  CService service;
  std::unique_ptr<DVB_EXTENDED_EVENT> odd = MakeEvent("20300614", "20:15", 1, "Odd key");
  // The key shares its first eight characters with "2030061421:00". At the ninth a blank meets the
  // digit 2, and the blank sorts first.
  odd->SortKey = "20300614 late";
  odd->SectionNumber = 7;
  odd->DayOfWeek = 5;
  ASSERT_TRUE(service.AddEvent(std::move(odd)));
  ASSERT_TRUE(service.AddEvent(MakeEvent("20300614", "21:00", 2, "Long", 5, "01:00",
                                         std::string(12000, 't'), std::string(20000, 'e'))));
  // Both refused calls must leave the list as it was, which the count of 2 below confirms.
  EXPECT_FALSE(service.AddEvent(MakeEvent("20300614", "22:00", 3, std::string(70000, 'n'))));
  EXPECT_FALSE(service.AddEvent(nullptr));
  ASSERT_EQ(service.Count(), 2u);
  const DVB_EXTENDED_EVENT first = service.Event(0);  // "20300614 late" sorts before "...21:00"
  EXPECT_EQ(first.SortKey, "20300614 late");
  EXPECT_EQ(first.StartDate, "20300614");
  EXPECT_EQ(first.StartTime, "20:15");
  EXPECT_EQ(first.SectionNumber, 7);
  EXPECT_EQ(first.DayOfWeek, 5);
  EXPECT_EQ(first.EventId, 1);
  const DVB_EXTENDED_EVENT longest = service.Event(1);
  EXPECT_EQ(longest.Name, "Long");
  EXPECT_EQ(longest.SortKey, "2030061421:00");
  EXPECT_EQ(longest.Text, std::string(12000, 't'));
  EXPECT_EQ(longest.ExtendedText, std::string(20000, 'e'));
}

// make is a function pointer, so a section is built when its test runs. keptFromBadSection is the
// number of events that survive from the bad section, on top of the two good ones.
struct BadSectionCase {
  const char* what;
  std::vector<uint8_t> (*make)();
  size_t keptFromBadSection;
};

std::vector<uint8_t> LoopIntoCrc() {
  std::vector<uint8_t> s =
      EitSection(0x50, kService, 0, {{5, Utc(2030, 6, 14, 10, 0), 600, ShortEvent("Bad", "")}});
  // The section header takes 14 bytes, and byte 11 of the event header is the low byte of the
  // descriptor loop length. Raising it by 3 makes the loop run past the payload, and the whole
  // event is expected to be dropped.
  s[14 + 11] = static_cast<uint8_t>(s[14 + 11] + 3);  // the loop claims 3 bytes of the CRC
  return s;
}
std::vector<uint8_t> HeaderIntoCrc() {
  std::vector<uint8_t> s =
      EitSection(0x50, kService, 0, {{5, Utc(2030, 6, 14, 10, 0), 600, ShortEvent("Good", "")}});
  // A second event header of 8 bytes, cut short, before the CRC.
  s.insert(s.end() - 4, {0x00, 0x06, 0xE0, 0x00, 0x10, 0x00, 0x00, 0x00});
  return s;
}
// These 12 bytes end before the 14-byte section header is complete.
std::vector<uint8_t> TooShort() { return {0x50, 0xF0, 0x0C, 0x10, 0x01, 0xC1, 0, 0, 0, 0, 0, 0}; }
std::vector<uint8_t> HeaderOnly() {
  std::vector<uint8_t> s = EitSection(0x50, kService, 0, {});
  // A section without events is 18 bytes, the header of 14 and the CRC of 4. The resize appends
  // one zero byte, far too little for an event header of 12.
  s.resize(19);
  return s;
}
std::vector<uint8_t> ItemsPastPayload() {
  std::vector<uint8_t> d = ShortEvent("Items", "");
  std::vector<uint8_t> e = ExtendedEvent("lost", "ab");
  // Byte 6 follows the tag, the length, the number byte and three language bytes. With 200 here
  // the text cannot be located: the event is kept, but its extended text must stay empty.
  e[6] = 200;  // length_of_items far beyond the descriptor
  d.insert(d.end(), e.begin(), e.end());
  return EitSection(0x50, kService, 0, {{5, Utc(2030, 6, 14, 10, 0), 600, d}});
}
std::vector<uint8_t> DescriptorPastLoop() {
  std::vector<uint8_t> d = ShortEvent("Cut", "");
  // Byte 1 is the descriptor's length. The damage is confined to the descriptor, so the event
  // itself still counts.
  d[1] = 250;  // longer than the loop
  return EitSection(0x50, kService, 0, {{5, Utc(2030, 6, 14, 10, 0), 600, d}});
}

class BadSectionTest : public CollectorTest, public ::testing::WithParamInterface<BadSectionCase> {};

// The good events start at 08:00 and 09:00 and the bad section's at 10:00. Whatever is kept from
// the bad section therefore sorts last, and the first two entries are One and Two in each case.
TEST_P(BadSectionTest, IsSkippedAndCollectionGoesOn) {
  const BadSectionCase& c = GetParam();
  CEPG_Helper helper(glbSettings->ProgramServices());
  helper.Start(kService, kOnid, kTsid, 0, 0, nullptr, 1);
  const std::vector<uint8_t> first =
      EitSection(0x50, kService, 0, {{1, Utc(2030, 6, 14, 8, 0), 600, ShortEvent("One", "")}});
  ASSERT_EQ(helper.ProcessEPG(first.data(), int(first.size()), 0x50, nullptr), 1);
  const std::vector<uint8_t> bad = c.make();
  // The result is not checked, since the cases differ in how much of the section can be used. What
  // matters is the state afterwards.
  helper.ProcessEPG(bad.data(), int(bad.size()), 0x50, nullptr);
  const std::vector<uint8_t> good =
      EitSection(0x50, kService, 2, {{2, Utc(2030, 6, 14, 9, 0), 600, ShortEvent("Two", "")}});
  ASSERT_EQ(helper.ProcessEPG(good.data(), int(good.size()), 0x50, nullptr), 1);
  const std::vector<DVB_EXTENDED_EVENT> events = helper.GetEvents(kService);
  ASSERT_EQ(events.size(), 2 + c.keptFromBadSection);
  EXPECT_EQ(events[0].Name, "One");
  EXPECT_EQ(events[1].Name, "Two");
  for (const DVB_EXTENDED_EVENT& e : events) EXPECT_EQ(e.ExtendedText, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSectionTest,
    ::testing::Values(BadSectionCase{"loop_into_crc", &LoopIntoCrc, 0},
                      BadSectionCase{"header_into_crc", &HeaderIntoCrc, 1},
                      BadSectionCase{"too_short", &TooShort, 0},
                      BadSectionCase{"header_only", &HeaderOnly, 0},
                      BadSectionCase{"items_past_payload", &ItemsPastPayload, 1},
                      BadSectionCase{"descriptor_past_loop", &DescriptorPastLoop, 1}),
    [](const ::testing::TestParamInfo<BadSectionCase>& info) { return info.param.what; });

TEST_F(CollectorTest, ATodaysPageIsNotCollectedAgain) {
  // The page has no events in it, yet its presence is enough for Start to leave the schedule
  // alone.
  ASSERT_TRUE(WriteEpgPageFile(PageOf(Key(kService)), "<html></html>"));
  FakeSectionSource source;
  SectionGraph graph(&source);
  CEPG_Helper helper(glbSettings->ProgramServices());
  helper.Start(kService, kOnid, kTsid, 0, 0, &graph, 1);
  // Waiting for the present/following stream first shows that reading has begun, so the zero for
  // table 0x50 means more than that nothing has happened yet. The PID of -1 confirms that the
  // schedule reader was given nothing to read.
  ASSERT_TRUE(WaitFor([&] { return source.OpenStreams(0x4E) == 1; }));
  EXPECT_EQ(source.OpenStreams(0x50), 0);
  EXPECT_EQ(helper.ScheduleReader().GetPid(), -1);
  EXPECT_EQ(m_frame.CountCommand(CMD_EPGBUTTONON), 1);
  EXPECT_TRUE(helper.IsRunning());
}

TEST_F(CollectorTest, StopWithNothingStartedOnlyClearsStarted) {
  // Construction counts as a start without a graph.
  CEPG_Helper helper(glbSettings->ProgramServices());
  EXPECT_TRUE(helper.IsRunning());
  helper.Stop();
  EXPECT_FALSE(helper.IsRunning());
  EXPECT_FALSE(helper.ScheduleReader().IsRunning());
  EXPECT_FALSE(helper.PresentFollowingReader().IsRunning());
}

TEST_F(CollectorTest, ResetEndsTheWriterBeforeTheServicesGo) {
  CEPG_Helper helper(glbSettings->ProgramServices());
  helper.Start(kService, kOnid, kTsid, 0, 0, nullptr, 1);
  // 200 services with 8 events each give the writer enough work that it is probably still busy
  // when Reset is called straight after the start.
  for (uint16_t service = 1; service <= 200; ++service) {
    std::vector<EventSpec> events;
    for (uint16_t e = 0; e < 8; ++e) {
      events.push_back({e, Utc(2030, 6, 14, e, 0), 3600, ShortEvent("Event", "Text")});
    }
    const std::vector<uint8_t> s = EitSection(0x50, service, 0, events);
    ASSERT_EQ(helper.ProcessEPG(s.data(), int(s.size()), 0x50, nullptr), 1);
  }
  helper.StartWriteEPGFiles();
  helper.Reset();
  // Checked without waiting: Reset must not return while the writer runs, because it also removes
  // the services the writer reads.
  EXPECT_FALSE(helper.IsWriterRunning());
  EXPECT_EQ(helper.CountServices(), 0u);
  // An interrupted write must not leave a file behind under another extension.
  for (const auto& entry : fs::directory_iterator(m_epg)) {
    EXPECT_EQ(entry.path().extension(), ".htm") << entry.path();
  }
}

// The collector's direct conversion gives what CDVBTime gives, around midnight and the year's
// end, with offsets both ways, and hands odd fields to CDVBTime itself.
TEST(EventStartTextsTest, AgreesWithTheDvbTime) {
  // Hours, minutes and seconds are BCD, so 0x23 means 23. The hours 0x25 and 0x1A are the odd
  // ones: the first is past the end of the day and the second is not valid BCD.
  const struct {
    int year, month, day;
    BYTE hour, minute, second;
  } times[] = {{2030, 6, 14, 0x20, 0x15, 0x00}, {2030, 6, 14, 0x23, 0x59, 0x59},
               {2030, 12, 31, 0x23, 0x30, 0x00}, {2031, 1, 1, 0x00, 0x10, 0x30},
               {2028, 2, 28, 0x22, 0x00, 0x00}, {2030, 6, 14, 0x25, 0x00, 0x00},
               {2030, 6, 14, 0x1A, 0x00, 0x00}, {2099, 12, 31, 0x23, 0x00, 0x00},
               {2003, 12, 31, 0x23, 0x00, 0x00}};
  for (const auto& t : times) {
    // The Unix epoch is day 40587 of the Modified Julian Date. 14 June 2030 lies 22079 days after
    // it, which gives 62666.
    const DWORD mjd = static_cast<DWORD>(Utc(t.year, t.month, t.day, 0, 0) / 86400 + 40587);
    // The offsets are in seconds. One hour moves 23:30 on 31 December 2030 to 00:30 on 1 January
    // 2031, and minus five hours move 00:10 on 1 January back to 19:10 on the day before. Two
    // hours move 22:00 on 28 February 2028 to midnight of the leap day.
    for (int32_t offset : {0, 3600, 7200, -5 * 3600, 13 * 3600 + 1800}) {
      CDVBTime reference;
      reference.SetTime(mjd, t.hour, t.minute, t.second, offset);
      std::string time, date;
      int32_t dayOfWeek = 0;
      EventStartTexts(mjd, t.hour, t.minute, t.second, offset, time, date, dayOfWeek);
      const std::string what = std::to_string(mjd) + " " + std::to_string(t.hour) + " " +
                               std::to_string(offset);
      EXPECT_EQ(time, reference.FormatTime(FALSE)) << what;
      EXPECT_EQ(date, reference.FormatDate()) << what;
      EXPECT_EQ(dayOfWeek, reference.GetDayOfWeek()) << what;
    }
  }
}

TEST_F(CollectorTest, KeysNameTheGraphKinds) {
  // A key is five fields of four hex digits each, in argument order: 0x401 becomes 0401 and 192
  // becomes 00C0. The last argument selects the graph kind and is not part of the key. Kinds 1 and
  // 4 give a key, while kind 2 gives an empty string.
  EXPECT_EQ(GenerateEpgKey(1, 0x401, 0x1001, 0, 192, 1), "00010401100100000" "0C0");
  EXPECT_EQ(GenerateEpgKey(1, 2, 3, 0, 0, 4), "00010002000300000000");
  EXPECT_EQ(GenerateEpgKey(1, 2, 3, 0, 0, 2), "");
}

}  // namespace
