/*
 * Exercises the component graph from outside: naming, the rules for connecting pins, converters
 * put in automatically, the order of state changes, the clock, interface lookup and the registry
 * that builds components by class id. The graph tests build their own Graph and hand components
 * over with AddTo, which returns a plain pointer for later checks. Where order matters, the Stage
 * components append to a vector in the test, and comparing that vector proves the sequence of
 * calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/ClassIds.h"
#include "platform/media/ComponentRegistry.h"
#include "platform/media/Graph.h"
#include "platform/media/IDemux.h"
#include "platform/media/TsDemux.h"
#include "tests/platform/media/TestSink.h"

using namespace platform::media;
using media_test::AddTo;
using media_test::TestSink;

namespace {

// A component with one input and one output of given types, which logs its state changes and
// can be told to refuse the step to Paused.
class Stage : public Component {
 public:
  // The log may be null for tests that don't care about order. Where one is passed, the vector is
  // declared before the graph, so it outlives the stages that write to it.
  Stage(std::string name, MediaType in, MediaType out, std::vector<std::string>* log,
        bool refuse = false)
      : Component(Guid::FromText("{00000000-0000-0000-0000-0000000051A6}"), std::move(name)),
        m_log(log),
        m_refuse(refuse) {
    // Each pin offers exactly one type, so whether two stages fit is decided by these two
    // arguments alone. In() and Out() find the pins by these names.
    AddPin(std::make_unique<Pin>(*this, "In", PinDirection::Input, std::vector{in}));
    AddPin(std::make_unique<Pin>(*this, "Out", PinDirection::Output, std::vector{out}));
  }
  // The entry is written before the refusal is decided, so a refused step shows up in the log too.
  // The numbers are the enum values: a run of stage "c" gives "c:0>1" for Stopped to Paused, then
  // "c:1>2" for Paused to Running.
  Result ChangeState(GraphState from, GraphState to) override {
    if (m_log)
      m_log->push_back(Name() + ":" + std::to_string(int(from)) + ">" + std::to_string(int(to)));
    // Only the way up is refused; a step from Running back to Paused succeeds even with m_refuse
    // set.
    return m_refuse && to == GraphState::Paused && from == GraphState::Stopped ? Result::Fail
                                                                                : Result::Ok;
  }
  Pin* In() { return FindPin("In"); }
  Pin* Out() { return FindPin("Out"); }

 private:
  std::vector<std::string>* m_log;
  bool m_refuse;
};

const MediaType kTs = MediaType::Of(MediaKind::TransportPackets);
const MediaType kVideo = MediaType::Of(MediaKind::Mpeg2Video);
const MediaType kRaw = MediaType::Of(MediaKind::RawVideo);


}  // namespace

TEST(Guid, ParsesAndPrintsTheBracedForm) {
  // Being constexpr, this also proves that the text can be parsed at compile time.
  constexpr Guid g = Guid::FromText("{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}");
  EXPECT_EQ(g.ToText(), "{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}");
  // Lower case digits give the same value, while ToText prints upper case.
  EXPECT_EQ(Guid::FromText("{afb6c280-2c41-11d3-8a60-0000f81e0e4a}"), g);
  // Malformed text gives the null Guid. The cases are empty text, missing braces, a digit that
  // isn't hexadecimal (two adjacent literals joined into one entry) and text that ends too early.
  for (const char* bad : {"", "AFB6C280-2C41-11D3-8A60-0000F81E0E4A", "{AFB6C280-2C41-11D3-8A60-"
                          "0000F81E0E4X}", "{AFB6C280}"})
    EXPECT_TRUE(Guid::FromText(bad).IsNull()) << bad;
}

TEST(Graph, NamesAreUniqueAndComponentsCanBeFoundAndRemoved) {
  Graph g;
  TestSink* a = AddTo(g, std::make_unique<TestSink>(), "Sink");
  // A name already taken gets a number appended, and a component added without a name keeps its
  // own.
  TestSink* b = AddTo(g, std::make_unique<TestSink>(), "Sink");
  TestSink* c = AddTo(g, std::make_unique<TestSink>());
  EXPECT_EQ(a->Name(), "Sink");
  EXPECT_EQ(b->Name(), "Sink 0001");
  EXPECT_EQ(c->Name(), "Test Sink");
  EXPECT_EQ(g.Find("Sink 0001"), b);
  EXPECT_EQ(g.Find("nothing"), nullptr);
  EXPECT_EQ(g.Add(nullptr, "x"), Result::NullPointer);
  EXPECT_EQ(g.Remove(b), Result::Ok);
  // The graph no longer lists this pointer, so a second removal is reported instead of ignored.
  EXPECT_EQ(g.Remove(b), Result::NotFound);
  // The remaining components keep the order in which they were added.
  EXPECT_EQ(g.Components(), (std::vector<Component*>{a, c}));
}

TEST(Graph, DirectConnectionChecksDirectionTypesAndState) {
  Graph g;
  Stage* up = AddTo(g, std::make_unique<Stage>("up", kTs, kVideo, nullptr));
  Stage* down = AddTo(g, std::make_unique<Stage>("down", kRaw, kRaw, nullptr));
  TestSink* videoSink = AddTo(g, std::make_unique<TestSink>(MediaType::AnyOf(MediaMajor::Video)));

  // Two inputs: the first pin has to be an output.
  EXPECT_EQ(g.ConnectDirect(*up->In(), *down->In()), Result::InvalidArg);
  // ConnectDirect puts nothing in between, so MPEG-2 video can't reach an input that takes raw
  // video.
  EXPECT_EQ(g.ConnectDirect(*up->Out(), *down->In()), Result::TypeRejected);
  // The sink takes any video, but the type asked for must suit the output as well, and that one
  // offers only MPEG-2 video.
  EXPECT_EQ(g.ConnectDirect(*up->Out(), *videoSink->Input(), &kRaw), Result::TypeRejected);
  ASSERT_EQ(g.ConnectDirect(*up->Out(), *videoSink->Input(), &kVideo), Result::Ok);
  EXPECT_EQ(up->Out()->ConnectedTo(), videoSink->Input());
  EXPECT_EQ(videoSink->Input()->ConnectionType(), kVideo);
  EXPECT_EQ(g.ConnectDirect(*up->Out(), *videoSink->Input()), Result::AlreadyConnected);

  Graph other;
  TestSink* stranger = AddTo(other, std::make_unique<TestSink>());
  // Both pins have to belong to the graph that is asked; the stranger's lives in the other one.
  EXPECT_EQ(g.ConnectDirect(*down->Out(), *stranger->Input()), Result::NotFound);

  ASSERT_EQ(g.Run(), Result::Ok);
  // Connections and components are fixed while the graph runs; the same Disconnect works after
  // Stop.
  EXPECT_EQ(g.Disconnect(*up->Out()), Result::WrongState);
  EXPECT_EQ(g.Remove(up), Result::WrongState);
  ASSERT_EQ(g.Stop(), Result::Ok);
  // Disconnecting from the input's side frees the output at the other end too.
  EXPECT_EQ(g.Disconnect(*videoSink->Input()), Result::Ok);
  EXPECT_FALSE(up->Out()->IsConnected());
  EXPECT_EQ(g.Disconnect(*videoSink->Input()), Result::NotConnected);
}

TEST(Graph, RenderConnectsToAComponentAlreadyInTheGraph) {
  Graph g;
  auto demux = std::make_unique<TsDemux>();
  // The pin belongs to the demux. Moving the unique_ptr into the graph leaves the object where it
  // is, so this pointer stays valid.
  Pin* psi = nullptr;
  ASSERT_EQ(demux->CreateOutputPin("PSI", MediaType::Of(MediaKind::PsiSections), &psi),
            Result::Ok);
  AddTo(g, std::move(demux));
  // Added before the section sink, so that simply taking the first free input would fail the test.
  TestSink* videoSink = AddTo(g, std::make_unique<TestSink>(MediaType::AnyOf(MediaMajor::Video)));
  TestSink* sectionSink =
      AddTo(g, std::make_unique<TestSink>(MediaType::AnyOf(MediaMajor::Sections)));
  ASSERT_EQ(g.Render(*psi), Result::Ok);
  EXPECT_EQ(psi->ConnectedTo(), sectionSink->Input());
  EXPECT_FALSE(videoSink->Input()->IsConnected());
  EXPECT_EQ(g.Render(*psi), Result::AlreadyConnected);
}

TEST(Graph, IntelligentConnectionInsertsARegisteredConverterAndRollsBackFailures) {
  ComponentRegistry registry;
  // The factory makes a stage from MPEG-2 video to raw video, the step missing between the source
  // and rawSink. Nothing registered leads to audio.
  registry.Register({Guid::FromText("{00000000-0000-0000-0000-0000000000C1}"), "Decoder",
                     [] { return std::make_unique<Stage>("Decoder", kVideo, kRaw, nullptr); },
                     true});
  // The graph gets only a pointer to the registry, which is declared first and so outlives it.
  Graph g(&registry);
  Stage* source = AddTo(g, std::make_unique<Stage>("source", kTs, kVideo, nullptr));
  TestSink* rawSink = AddTo(g, std::make_unique<TestSink>(kRaw));
  TestSink* audioSink =
      AddTo(g, std::make_unique<TestSink>(MediaType::Of(MediaKind::MpegAudio)));

  EXPECT_EQ(g.Connect(*source->Out(), *audioSink->Input()), Result::TypeRejected);
  EXPECT_EQ(g.Components().size(), 3u) << "a failed insertion leaves nothing behind";
  ASSERT_EQ(g.Connect(*source->Out(), *rawSink->Input()), Result::Ok);
  Component* decoder = g.Find("Decoder");
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(source->Out()->ConnectedTo(), decoder->FindPin("In"));
  EXPECT_EQ(decoder->FindPin("Out")->ConnectedTo(), rawSink->Input());
}

TEST(Graph, RunStartsDownstreamFirstAndStopStopsUpstreamFirst) {
  std::vector<std::string> log;
  Graph g;
  Stage* a = AddTo(g, std::make_unique<Stage>("a", kTs, kTs, &log));
  // Added out of stream order (a, c, b), so the log can match only if the graph follows the
  // connections.
  Stage* c = AddTo(g, std::make_unique<Stage>("c", kTs, kTs, &log));
  Stage* b = AddTo(g, std::make_unique<Stage>("b", kTs, kTs, &log));
  ASSERT_EQ(g.ConnectDirect(*a->Out(), *b->In()), Result::Ok);
  ASSERT_EQ(g.ConnectDirect(*b->Out(), *c->In()), Result::Ok);

  ASSERT_EQ(g.Run(), Result::Ok);
  EXPECT_EQ(g.State(), GraphState::Running);
  // All components reach Paused before the first goes on to Running, and in each round a receiver
  // moves before the component that feeds it.
  EXPECT_EQ(log, (std::vector<std::string>{"c:0>1", "b:0>1", "a:0>1", "c:1>2", "b:1>2", "a:1>2"}));
  log.clear();
  ASSERT_EQ(g.Stop(), Result::Ok);
  // The way down also passes through Paused in two rounds, now with the senders first.
  EXPECT_EQ(log, (std::vector<std::string>{"a:2>1", "b:2>1", "c:2>1", "a:1>0", "b:1>0", "c:1>0"}));
  EXPECT_EQ(a->State(), GraphState::Stopped);
}

TEST(Graph, AComponentThatRefusesToStartLeavesTheGraphStopped) {
  std::vector<std::string> log;
  Graph g;
  Stage* a = AddTo(g, std::make_unique<Stage>("a", kTs, kTs, &log, true));
  Stage* b = AddTo(g, std::make_unique<Stage>("b", kTs, kTs, &log));
  ASSERT_EQ(g.ConnectDirect(*a->Out(), *b->In()), Result::Ok);
  EXPECT_EQ(g.Run(), Result::Fail);
  EXPECT_EQ(g.State(), GraphState::Stopped);
  EXPECT_EQ(b->State(), GraphState::Stopped);
  // b was already paused when a refused, so it is taken back to Stopped. a never left Stopped and
  // gets no further call.
  EXPECT_EQ(log, (std::vector<std::string>{"b:0>1", "a:0>1", "b:1>0"}));
  EXPECT_EQ(g.Pause(), Result::Fail);
  EXPECT_EQ(g.State(), GraphState::Stopped);
}

TEST(Graph, ClockRunsOnlyWhileRunning) {
  Graph g;
  EXPECT_EQ(g.Clock().Now90kHz(), 0);
  ASSERT_EQ(g.Run(), Result::Ok);
  ASSERT_EQ(g.Pause(), Result::Ok);
  // Run and Pause may fall within one tick, so zero is allowed here; what counts is that two
  // readings in Paused agree. Stop sets the clock back to zero.
  int64_t paused = g.Clock().Now90kHz();
  EXPECT_GE(paused, 0);
  EXPECT_EQ(g.Clock().Now90kHz(), paused);
  ASSERT_EQ(g.Stop(), Result::Ok);
  EXPECT_EQ(g.Clock().Now90kHz(), 0);
}

TEST(Graph, FindsInterfacesOnComponentsAndPins) {
  Graph g;
  EXPECT_EQ(g.FindInterface<IDemuxControl>(), nullptr);
  EXPECT_EQ(g.FindInterface<IPidMap>(), nullptr);
  TsDemux* demux = AddTo(g, std::make_unique<TsDemux>());
  Pin* pin = nullptr;
  ASSERT_EQ(demux->CreateOutputPin("TS", kTs, &pin), Result::Ok);
  EXPECT_EQ(g.FindInterface<IDemuxControl>(), demux);
  // The PID map belongs to the output pin, not the demux, so the search has to look at pins as
  // well.
  EXPECT_EQ(g.FindInterface<IPidMap>(), pin->Query<IPidMap>());
  EXPECT_EQ(demux->Query<IPidMap>(), nullptr);
}

TEST(ComponentRegistry, AnswersAvailabilityForKnownBuiltAndUnknownComponents) {
  // The default registry's entries, one of them only known (as where GStreamer lacks a part).
  ComponentRegistry r;
  RegisterBuiltins(r);
  // A null factory makes an entry known but not creatable: NameOf answers, while IsAvailable is
  // false and Create returns NotAvailable.
  r.Register({clsid::AudioEncoder, "Audio Encoder", nullptr});
  struct Case {
    Guid id;
    const char* name;
    bool available;
  } cases[] = {
      {clsid::Mpeg2Demux, "Demux", true},
      {clsid::ZorbSI, "Zorb SI", true},
      {clsid::ZorbPSI, "Zorb PSI", true},
      {clsid::PinTee, "Zorb PinTee", true},
      {clsid::FileWriter, "Zorb FileWriter", true},
      {clsid::FileReader, "Zorb FileReader", true},
      {clsid::TStreamReader, "Zorb TS Reader", true},
      {clsid::NetReceive, "NetSource", true},
      {clsid::TeleTxt, "Zorb TeleTxt", true},
      {clsid::VideoDecoderOther, "Video Decoder", true},
      {clsid::VideoMixingRenderer9, "Video Mixing Renderer(9)", true},
      {clsid::VideoEncoder, "Video Encoder", true},
      {clsid::AudioEncoder, "Audio Encoder", false},
      {Guid::FromText("{12345678-1234-1234-1234-123456789ABC}"), "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.IsAvailable(c.id), c.available) << c.id.ToText();
    EXPECT_EQ(r.NameOf(c.id), c.name);
    std::unique_ptr<Component> made;
    EXPECT_EQ(r.Create(c.id, &made), c.available ? Result::Ok : Result::NotAvailable);
    if (c.available) {
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->ClassId(), c.id);
      // A component made by the registry bears the registered name before any graph names it.
      EXPECT_EQ(made->Name(), c.name);
    }
  }
  EXPECT_TRUE(r.IsAvailableByName("Zorb SI"));
  EXPECT_FALSE(r.IsAvailableByName("Audio Encoder"));
  Graph g(&r);
  Component* added = nullptr;
  EXPECT_EQ(g.AddNew(clsid::AudioEncoder, "Audio Encoder", &added), Result::NotAvailable);
  // A failed AddNew leaves the caller's pointer null.
  EXPECT_EQ(added, nullptr);
  EXPECT_EQ(g.AddNew(clsid::SplitSwitch, "Zorb SplitVideo", &added), Result::Ok);
  EXPECT_EQ(g.Find("Zorb SplitVideo"), added);
}
