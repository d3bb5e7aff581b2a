// The receiver source on the virtual receivers and the demo set: the device components as the
// engine finds them, tuning through a network provider and the tuner's control nodes, signal
// statistics, the capture's stream (discontinuity after a retune), removal of the receiver,
// and the transport information filter's PID list.
#include <gtest/gtest.h>

#include <chrono>

#include <set>
#include <string>
#include <vector>

#include "foundation/IniFile.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/media/ClassIds.h"
#include "platform/media/DeviceMoniker.h"
#include "platform/media/TransportInfoFilter.h"
#include "platform/media/TsDemux.h"
#include "platform/threads/Wait.h"
#include "tests/platform/media/TestSink.h"
#include "tests/platform/media/support/ReceiverGraph.h"

using namespace platform::media;
using namespace media_test;

namespace {

// SetUp runs before each test, so every test asks for the demo receivers itself and does not count
// on what an earlier one, such as the removal test, left behind.
class Receivers : public ::testing::Test {
 protected:
  void SetUp() override { UseDemoReceivers(); }
};

// Keeps the enumeration order and any duplicates, so callers can compare whole lists, including
// two devices with the same name.
std::vector<std::string> NamesOf(const Guid& wanted) {
  std::vector<std::string> names;
  for (const DeviceMoniker& m : EnumerateDeviceComponents(wanted))
    names.push_back(m.FriendlyName());
  return names;
}

// The transport stream id of every PAT section that starts in the packets.
std::vector<int> PatTsids(const Bytes& packets) {
  std::vector<int> ids;
  // The bytes must begin on a packet boundary, since the loop steps by 188 without searching for
  // one. An incomplete packet at the end is ignored.
  for (size_t off = 0; off + 188 <= packets.size(); off += 188) {
    const uint8_t* p = &packets[off];
    // The PID is 13 bits, the low five of byte 1 followed by byte 2, and the PAT is on PID 0. Bit
    // 0x40 marks a packet in which a section starts, so continuation packets are skipped.
    if ((((p[1] & 0x1F) << 8) | p[2]) != 0 || !(p[1] & 0x40)) continue;
    size_t at = 4;
    // An adaptation field sits between the 4-byte header and the payload, and its length byte does
    // not count itself. A length of 7 moves the payload from 4 to 12.
    if (p[3] & 0x20) at += 1 + p[4];
    // The length byte can be as large as 255, which would put the payload beyond the packet, so
    // this must come before p[at] is read.
    if (at >= 188) continue;
    // The payload opens with a pointer byte giving the distance to the section. With no adaptation
    // field and a pointer of 0, the section starts at byte 5.
    at += 1 + p[at];
    // Five bytes are needed: the table id, two length bytes and the two id bytes read below. Table
    // id 0 is the PAT.
    if (at + 5 > 188 || p[at] != 0x00) continue;
    // The id is stored high byte first: 0x04 and 0x4D give 1101.
    ids.push_back((p[at + 3] << 8) | p[at + 4]);
  }
  return ids;
}

// A missing key gives -1, which no valid id or frequency equals, so a comparison with it fails.
int DemoInt(const std::string& section, const char* key) {
  return CIniFile::ReadInt(DemoIni(), section, key, -1);
}

// The levels start at -1 so that a value nobody wrote cannot pass for a real reading of 0.
struct SignalSeen {
  bool present = false, locked = false;
  int32_t strength = -1, quality = -1;
};

// Expects all four readings to succeed even when there is no signal: a lost signal is a value, not
// an error. Once a receiver is removed the lock query does return an error, so that test asks the
// tuner directly.
SignalSeen SignalOf(ISignalStatistics& s) {
  SignalSeen seen;
  EXPECT_EQ(s.GetSignalPresent(&seen.present), Result::Ok);
  EXPECT_EQ(s.GetSignalLocked(&seen.locked), Result::Ok);
  EXPECT_EQ(s.GetSignalStrength(&seen.strength), Result::Ok);
  EXPECT_EQ(s.GetSignalQuality(&seen.quality), Result::Ok);
  return seen;
}

// The graph owns the sink and the returned pointer is borrowed, so it must not outlive the graph.
// Tests call this before they run or pause the graph, so the sink sees the stream from its first
// sample.
TestSink* SinkOn(ReceiverGraph& r) {
  TestSink* sink = AddTo(r.graph, std::make_unique<TestSink>());
  EXPECT_EQ(r.graph.ConnectDirect(*r.capture->Output(), *sink->Input()), Result::Ok);
  return sink;
}

}  // namespace

// The lists are compared in order, because later tests and the checks below pick a receiver by its
// index.
TEST_F(Receivers, EachReceiverShowsItsTunerAndCaptureUnderTheNamesItsDriverReports) {
  EXPECT_EQ(NamesOf(category::NetworkTuner),
            (std::vector<std::string>{"Korvalen BDA/DVB-S Tuner", "USB 2.0 Zorb BDA DVB-C Tuner",
                                      "USB 2.0 Zorb BDA DVB-T Tuner"}));
  EXPECT_EQ(NamesOf(category::ReceiverComponent),
            (std::vector<std::string>{"Korvalen BDA/DVB Capture", "USB 2.0 Zorb BDA DVB Capture",
                                      "USB 2.0 Zorb BDA DVB Capture"}));
  EXPECT_EQ(NamesOf(category::TransportInformation),
            std::vector<std::string>{names::TransportInformation});
  EXPECT_TRUE(NamesOf(clsid::ZorbSI).empty()) << "not a device category";

  // The two USB receivers share their capture name; the hardware index on the medium and the
  // medium itself tell them apart.
  auto captures = EnumerateDeviceComponents(category::ReceiverComponent);
  // Stops the test here if the count is wrong, since the lines below index up to 2.
  ASSERT_EQ(captures.size(), 3u);
  EXPECT_EQ(captures[1].Receiver().medium.id, 0u);
  EXPECT_EQ(captures[2].Receiver().medium.id, 1u);
  std::set<std::string> sets;
  // A set drops duplicates, so three entries from three captures mean that no two receivers share
  // a medium.
  for (const auto& c : captures) sets.insert(c.Receiver().medium.set.ToText());
  EXPECT_EQ(sets.size(), 3u);
  EXPECT_TRUE(captures[0].Receiver().satellite);
  EXPECT_FALSE(captures[1].Receiver().satellite);
}

TEST_F(Receivers, ATunerConnectsOnlyToTheCaptureOfItsOwnReceiver) {
  // All three components go into one graph, so a refusal below comes from the pins and not from
  // the components being in different graphs.
  Graph g;
  auto* tuner = AddTo(g, BindReceiverComponent(category::NetworkTuner, "cable"));
  auto* other = AddTo(g, BindReceiverComponent(category::ReceiverComponent, "terrestrial"));
  auto* own = AddTo(g, BindReceiverComponent(category::ReceiverComponent, "cable"));
  ASSERT_TRUE(tuner && other && own);
  Pin* out = tuner->FindPin("Output");
  ASSERT_TRUE(out);
  // What the engine reads to match a receiver: the hardware index on the first medium.
  ASSERT_FALSE(out->Mediums().empty());
  // The cable tuner has index 0 and the terrestrial capture index 1, the difference that the two
  // refused connections rest on.
  EXPECT_EQ(out->Mediums().front().id, 0u);
  EXPECT_EQ(other->FindPin("Input")->Mediums().front().id, 1u);
  // Both ways of connecting must refuse the wrong capture. The refusals must also leave the output
  // free, or the connection to its own capture would fail.
  EXPECT_EQ(g.ConnectDirect(*out, *other->FindPin("Input")), Result::TypeRejected);
  EXPECT_EQ(g.Connect(*out, *other->FindPin("Input")), Result::TypeRejected);
  EXPECT_EQ(g.ConnectDirect(*out, *own->FindPin("Input")), Result::Ok);
  // The capture's stream goes nowhere near a tuner input.
  auto* demux = AddTo(g, std::make_unique<TsDemux>());
  // The output is still joined to its capture by the connection made above, hence AlreadyConnected
  // and not a type error.
  EXPECT_EQ(g.ConnectDirect(*out, *demux->Input()), Result::AlreadyConnected);
  EXPECT_EQ(g.ConnectDirect(*own->FindPin("Output"), *tuner->FindPin("Input")),
            Result::TypeRejected);
}

TEST_F(Receivers, EachDemoMultiplexTunesLocksAndStreamsItsTransportStream) {
  struct Case {
    const char* multiplex;
    int strength, quality;  // as the default receivers.ini gives them
  };
  for (const Case& c : {Case{"dvbs-11836h", 82, 91}, Case{"dvbs-12551v", 76, 88},
                        Case{"dvbc-346", 90, 95}, Case{"dvbt-506", 70, 85}}) {
    SCOPED_TRACE(c.multiplex);
    // The graph lives for one pass of the loop, so each multiplex is tuned from a newly built
    // graph.
    ReceiverGraph r;
    ASSERT_TRUE(r.BuildAndTune(c.multiplex));
    TestSink* sink = SinkOn(r);
    ASSERT_EQ(r.graph.Run(), Result::Ok);
    // 2000 packets are 376,000 bytes, which must hold at least one PAT for the id check below to
    // have something to compare.
    ASSERT_TRUE(sink->WaitForBytes(188 * 2000));

    SignalSeen s = SignalOf(*r.tuner);
    EXPECT_TRUE(s.present);
    EXPECT_TRUE(s.locked);
    EXPECT_EQ(s.strength, c.strength);
    EXPECT_EQ(s.quality, c.quality);
    // The engine asks the tuner's input pin for the lock.
    auto* pinStats = r.tuner->Input()->Query<ISignalStatistics>();
    ASSERT_TRUE(pinStats);
    EXPECT_TRUE(SignalOf(*pinStats).locked);

    // The graph is stopped before the samples are read, so the sample list and the byte list below
    // describe the same finished stream.
    ASSERT_EQ(r.graph.Stop(), Result::Ok);
    std::vector<Received> samples = sink->Samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_TRUE(samples.front().discontinuity) << "the stream starts after a gap";
    for (const Received& sample : samples) {
      ASSERT_EQ(sample.data.size() % 188, 0u);
      ASSERT_EQ(sample.data[0], 0x47);
    }
    std::vector<int> tsids = PatTsids(sink->AllBytes());
    ASSERT_FALSE(tsids.empty());
    // The PAT repeats, so the ids are reduced to a set. One packet from another multiplex with a
    // PAT would add a second entry and fail the comparison.
    EXPECT_EQ(std::set<int>(tsids.begin(), tsids.end()),
              std::set<int>{DemoInt(c.multiplex, "TransportStreamId")});
    DvbTuneRequest last;
    ASSERT_EQ(r.provider->GetTuneRequest(&last), Result::Ok);
    EXPECT_EQ(last.locator->carrierFrequencyKHz, DemoInt(c.multiplex, "FrequencyKHz"));
  }
}

// Failure comes in two forms here. A request that is incomplete, for another network or out of
// range is refused with an error, while a valid one that matches no transponder is accepted and
// simply finds no signal. The cases share one graph, and the good request comes last to show that
// the earlier ones did not leave the tuner unable to lock.
TEST_F(Receivers, TuneRequestsThatCannotTuneAreRefusedOrFindNoSignal) {
  ReceiverGraph r;
  ASSERT_TRUE(r.Build("cable", TuningNetwork::DvbC));
  const DvbTuneRequest good = DemoTuneRequest("dvbc-346");
  struct Case {
    const char* what;
    // A plain function pointer is enough because none of the lambdas below captures anything.
    void (*change)(DvbTuneRequest&);
    Result expected;
    bool signal;
  };
  const Case cases[] = {
      {"no locator", [](DvbTuneRequest& q) { q.locator.reset(); }, Result::InvalidArg, false},
      {"another network", [](DvbTuneRequest& q) { q.space.network = TuningNetwork::DvbT; },
       Result::InvalidArg, false},
      {"no frequency", [](DvbTuneRequest& q) { q.locator->carrierFrequencyKHz = kNotSet; },
       Result::InvalidArg, false},
      {"outside the tuner's range",
       [](DvbTuneRequest& q) { q.locator->carrierFrequencyKHz = 900000; }, Result::Fail, false},
      {"no transponder there", [](DvbTuneRequest& q) { q.locator->carrierFrequencyKHz = 402000; },
       Result::Ok, false},
      {"another symbol rate", [](DvbTuneRequest& q) { q.locator->symbolRate = 6111; }, Result::Ok,
       false},
      {"another modulation", [](DvbTuneRequest& q) { q.locator->modulation = kModulation64Qam; },
       Result::Ok, false},
      {"the transponder", [](DvbTuneRequest&) {}, Result::Ok, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DvbTuneRequest request = good;
    c.change(request);
    EXPECT_EQ(r.provider->SubmitTuneRequest(request), c.expected);
    // Read after refused requests too: a refusal must not leave a signal from before on show.
    SignalSeen s = SignalOf(*r.tuner);
    EXPECT_EQ(s.present, c.signal);
    EXPECT_EQ(s.locked, c.signal);
  }
  // The provider keeps the last request that tuned.
  DvbTuneRequest last;
  ASSERT_EQ(r.provider->GetTuneRequest(&last), Result::Ok);
  // The wrong symbol rate of 6111 was also accepted, so reading 6900 shows that a later accepted
  // request replaces an earlier one.
  EXPECT_EQ(last.locator->symbolRate, 6900);

  // This graph holds a provider with no tuner attached. Its request fails, and the failed request
  // must not be stored, so the query after it finds nothing.
  ReceiverGraph unconnected;
  ASSERT_EQ(unconnected.graph.AddNew(clsid::ZorbNetworkProvider, "", nullptr), Result::Ok);
  auto* maker = dynamic_cast<NetworkProvider*>(unconnected.graph.Find(names::ZorbNetworkProvider));
  ASSERT_TRUE(maker);
  EXPECT_EQ(maker->SubmitTuneRequest(good), Result::NotConnected);
  EXPECT_EQ(maker->GetTuneRequest(&last), Result::NotFound);
  TuningSpace space;
  EXPECT_EQ(maker->GetTuningSpace(&space), Result::NotFound);
  // The first provider was built for cable and refuses a terrestrial space, which the other one
  // accepts.
  EXPECT_EQ(r.provider->SetTuningSpace(DemoTuneRequest("dvbt-506").space), Result::InvalidArg);
  EXPECT_EQ(maker->SetTuningSpace(DemoTuneRequest("dvbt-506").space), Result::Ok)
      << "the maker's provider takes every network";
}

TEST_F(Receivers, SatelliteSwitchInputBandAndPolarisationReachTheReceiver) {
  ReceiverGraph r;
  ASSERT_TRUE(r.Build("sat", TuningNetwork::DvbS));
  auto receiver = platform::FindVirtualReceiver("sat");
  ASSERT_TRUE(receiver);
  const DvbTuneRequest good = DemoTuneRequest("dvbs-11836h");
  // Fetches the state anew on each call, so it must be called after the tune it checks. With
  // nothing sent it returns an empty list, which fails the comparison instead of reading the end
  // of an empty vector.
  auto lastDiseqc = [&] {
    auto messages = receiver->GetState().diseqcMessages;
    return messages.empty() ? std::vector<uint8_t>{} : messages.back();
  };

  // The switch input is packed as two bytes, one for position and one for option, each 0 or 1.
  // These two values put a 2 in one byte and then in the other.
  EXPECT_EQ(r.tuner->SetRange(2), Result::InvalidArg);
  EXPECT_EQ(r.tuner->SetRange(0x200), Result::InvalidArg);
  EXPECT_EQ(r.tuner->SetPolarity(5), Result::InvalidArg);

  // Input D (position B, option B): the committed switch goes there, and finds no LNB with
  // the transponder on it.
  ASSERT_EQ(r.tuner->SetRange(0x0101), Result::Ok);
  ASSERT_EQ(r.provider->SubmitTuneRequest(good), Result::Ok);
  // Ports count from 0, so input D, the fourth, is 3.
  EXPECT_EQ(receiver->GetState().port, 3);
  EXPECT_EQ(lastDiseqc(), (std::vector<uint8_t>{0xE0, 0x10, 0x38, 0xFF}));  // D, H, high band
  EXPECT_FALSE(SignalOf(*r.tuner).locked);

  ASSERT_EQ(r.tuner->SetRange(0), Result::Ok);
  ASSERT_EQ(r.provider->SubmitTuneRequest(good), Result::Ok);
  EXPECT_EQ(receiver->GetState().port, 0);
  // Compared with 0xFF for input D, the two input bits are now clear and the two for horizontal
  // and high band stay set, which gives 0xF3.
  EXPECT_EQ(lastDiseqc(), (std::vector<uint8_t>{0xE0, 0x10, 0x38, 0xF3}));
  EXPECT_TRUE(receiver->GetState().toneOn);
  EXPECT_TRUE(SignalOf(*r.tuner).locked);

  // An LNB switching at 12 GHz puts the transponder in the low band, where it is not.
  DvbTuneRequest lowBand = good;
  // The transponder at 11,836,000 kHz lies below this switch point of 12,000,000 kHz, so the low
  // band is chosen and the tone goes off.
  lowBand.space.lnbSwitchKHz = 12000000;
  ASSERT_EQ(r.provider->SubmitTuneRequest(lowBand), Result::Ok);
  EXPECT_EQ(r.tuner->GetSwitchFrequency(), 12000000);
  EXPECT_FALSE(receiver->GetState().toneOn);
  EXPECT_FALSE(SignalOf(*r.tuner).locked);

  // Starts again from the good request, so its own switch frequency applies and the low band of
  // the last tune must not linger. Of the bits in 0xF3 just the horizontal one is cleared, giving
  // 0xF1.
  DvbTuneRequest vertical = good;
  vertical.locator->polarisation = kPolarisationV;
  ASSERT_EQ(r.provider->SubmitTuneRequest(vertical), Result::Ok);
  EXPECT_EQ(lastDiseqc(), (std::vector<uint8_t>{0xE0, 0x10, 0x38, 0xF1}));
  EXPECT_FALSE(SignalOf(*r.tuner).locked);

  // Without a switch input nothing is sent; the receiver keeps its input.
  ASSERT_EQ(r.tuner->SetRange(kNotSet), Result::Ok);
  // The messages are counted because the last one would look the same whether or not another tune
  // had sent it again. The lock below relies on input 0, chosen by the earlier tunes, still being
  // selected.
  size_t sent = receiver->GetState().diseqcMessages.size();
  ASSERT_EQ(r.provider->SubmitTuneRequest(good), Result::Ok);
  EXPECT_EQ(receiver->GetState().diseqcMessages.size(), sent);
  EXPECT_TRUE(SignalOf(*r.tuner).locked);
}

// The tuner is driven through its own interfaces, without a graph or a provider. The settings are
// made first and ApplyChanges then tunes with them.
TEST_F(Receivers, ControlNodeTuningWithoutAProviderTunesTheReceiver) {
  auto tunerComponent = BindReceiverComponent(category::NetworkTuner, "terrestrial");
  ASSERT_TRUE(tunerComponent);
  auto* frequency = tunerComponent->Query<IFrequencyFilter>();
  auto* control = tunerComponent->Query<IDeviceControl>();
  auto* stats = tunerComponent->Query<ISignalStatistics>();
  ASSERT_TRUE(frequency && control && stats && tunerComponent->Query<IDemodulator>() &&
              tunerComponent->Query<ILnbInfo>());
  // Checked before any setting is made: both the trial and the real change must refuse a tuner
  // with no frequency.
  EXPECT_EQ(control->VerifyChanges(), Result::InvalidArg) << "no frequency yet";
  EXPECT_EQ(control->ApplyChanges(), Result::InvalidArg);
  ASSERT_EQ(control->BeginChanges(), Result::Ok);
  ASSERT_EQ(frequency->SetFrequency(506000), Result::Ok);
  ASSERT_EQ(frequency->SetBandwidth(7), Result::Ok);
  ASSERT_EQ(control->ApplyChanges(), Result::Ok);
  EXPECT_FALSE(SignalOf(*stats).present) << "the multiplex is 8 MHz wide";
  // The frequency set above stays in force and the bandwidth alone changes, so the lock that
  // follows is due to it.
  ASSERT_EQ(frequency->SetBandwidth(0), Result::Ok);
  ASSERT_EQ(control->ApplyChanges(), Result::Ok);
  EXPECT_TRUE(SignalOf(*stats).locked) << "0 lets the tuner choose";
}

TEST_F(Receivers, ARetuneStartsTheNewMultiplexWithADiscontinuityAndNothingOfTheOld) {
  ReceiverGraph r;
  ASSERT_TRUE(r.BuildAndTune("dvbs-11836h"));
  TestSink* sink = SinkOn(r);
  ASSERT_EQ(r.graph.Run(), Result::Ok);
  ASSERT_TRUE(sink->WaitForBytes(188 * 2000));
  // Marks where the search for the retune starts. It is taken before the new request, so the gap
  // cannot lie ahead of it.
  const size_t before = sink->Count();
  ASSERT_EQ(r.provider->SubmitTuneRequest(DemoTuneRequest("dvbs-12551v")), Result::Ok);
  // The target is counted from what has arrived by now, so data from before the retune cannot
  // satisfy the wait.
  ASSERT_TRUE(sink->WaitForBytes(sink->AllBytes().size() + 188 * 2000));
  ASSERT_EQ(r.graph.Stop(), Result::Ok);

  std::vector<Received> samples = sink->Samples();
  // The sample count stands for "not found". The search starts at the mark because the first
  // sample of the run carries a discontinuity of its own.
  size_t retuned = samples.size();
  for (size_t i = before; i < samples.size(); ++i)
    if (samples[i].discontinuity) {
      retuned = i;
      break;
    }
  ASSERT_LT(retuned, samples.size()) << "no discontinuity after the retune";
  // The sample with the mark belongs to the new stream. Splitting there makes a late packet of the
  // old multiplex visible, as its PAT would put 1101 among the new ids.
  Bytes oldBytes, newBytes;
  for (size_t i = 0; i < samples.size(); ++i)
    (i < retuned ? oldBytes : newBytes)
        .insert((i < retuned ? oldBytes : newBytes).end(), samples[i].data.begin(),
                samples[i].data.end());
  std::vector<int> oldIds = PatTsids(oldBytes), newIds = PatTsids(newBytes);
  ASSERT_FALSE(newIds.empty());
  EXPECT_EQ(std::set<int>(oldIds.begin(), oldIds.end()), std::set<int>{1101});
  EXPECT_EQ(std::set<int>(newIds.begin(), newIds.end()), std::set<int>{1102});
}

TEST_F(Receivers, RemovingTheReceiverEndsTheStreamWithASourceErrorAndNothingRunsAfterStop) {
  // Taken while the receiver is still there, so that the last step can bind a moniker whose device
  // has gone.
  auto monikers = EnumerateDeviceComponents(category::ReceiverComponent);
  ReceiverGraph r;
  ASSERT_TRUE(r.BuildAndTune("dvbc-346"));
  TestSink* sink = SinkOn(r);
  ASSERT_EQ(r.graph.Run(), Result::Ok);
  ASSERT_TRUE(sink->WaitForBytes(188 * 1000));

  ASSERT_TRUE(platform::RemoveVirtualReceiver("cable"));
  // The error must arrive while the graph is running, before Stop. The list is then checked for
  // exactly one event, so a repeated report fails the test too.
  ASSERT_TRUE(r.events.WaitFor(GraphEventCode::SourceError));
  std::vector<GraphEvent> events = r.events.List();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].component, r.capture);
  EXPECT_EQ(events[0].detail, Result::DeviceRemoved);

  // Starts as true so that reading false proves the call wrote the value along with its error.
  bool locked = true;
  EXPECT_EQ(r.tuner->GetSignalLocked(&locked), Result::DeviceRemoved);
  EXPECT_FALSE(locked);
  EXPECT_EQ(r.provider->SubmitTuneRequest(DemoTuneRequest("dvbc-346")), Result::DeviceRemoved);
  ASSERT_EQ(r.graph.Stop(), Result::Ok);
  // Counted after Stop has returned, so any delivery in the 200 ms that follow raises the number.
  const size_t count = sink->Count();
  (void)platform::Sleep(200);
  EXPECT_EQ(sink->Count(), count);

  // A failed start must leave the graph stopped, not halfway between states.
  EXPECT_EQ(r.graph.Run(), Result::DeviceRemoved) << "the receiver is gone";
  EXPECT_EQ(r.graph.State(), GraphState::Stopped);
  std::unique_ptr<Component> late;
  // Index 1 is the cable receiver's capture, the one removed above. The failed bind must also
  // leave the pointer empty.
  EXPECT_EQ(monikers[1].Bind(&late), Result::DeviceRemoved);
  EXPECT_FALSE(late);
}

TEST_F(Receivers, NothingIsDeliveredAfterTheGraphStops) {
  ReceiverGraph r;
  ASSERT_TRUE(r.BuildAndTune("dvbt-506"));
  TestSink* sink = SinkOn(r);
  // The same graph is started and stopped three times, so a restart is tested as well as the stop.
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(r.graph.Run(), Result::Ok);
    // The sink keeps its bytes between runs, so the target is set from the current total. A fixed
    // one would already be met in the second run.
    ASSERT_TRUE(sink->WaitForBytes(sink->AllBytes().size() + 188 * 500));
    ASSERT_EQ(r.graph.Stop(), Result::Ok);
    const size_t count = sink->Count();
    (void)platform::Sleep(100);
    ASSERT_EQ(sink->Count(), count) << "run " << run;
  }
  EXPECT_EQ(r.capture->GetStatistics().droppedPackets, 0u);
}

TEST_F(Receivers, AFullQueueDropsNewPacketsAndTheSampleAfterTheGapSaysSo) {
  ReceiverGraph r;
  ASSERT_TRUE(r.BuildAndTune("dvbt-506"));
  TestSink* sink = SinkOn(r);
  // A limit of 200 whole packets, 37,600 bytes, small enough to overflow soon after the pause.
  constexpr size_t kLimit = 188 * 200;
  // Set before the pause, because the queue starts to fill from then on.
  r.capture->SetQueueLimit(kLimit);
  // Paused, the receiver's stream goes into the queue and nothing comes out.
  ASSERT_EQ(r.graph.Pause(), Result::Ok);
  for (int i = 0; i < 200 && r.capture->GetStatistics().droppedPackets == 0; ++i)
    (void)platform::Sleep(50);
  // The wait above ends after about 10 seconds at most, and this tells an overflow from a timeout.
  ASSERT_GT(r.capture->GetStatistics().droppedPackets, 0u);
  EXPECT_EQ(sink->Count(), 0u);

  ASSERT_EQ(r.graph.Run(), Result::Ok);
  // Waits for 500 packets more than the queue can hold, so data from after the gap must have
  // arrived.
  ASSERT_TRUE(sink->WaitForBytes(kLimit + 188 * 500));
  ASSERT_EQ(r.graph.Stop(), Result::Ok);
  std::vector<Received> samples = sink->Samples();
  // The search for the gap starts at sample 1, since sample 0 is marked as the start of the
  // stream.
  size_t queued = 0, gap = 1;
  while (gap < samples.size() && !samples[gap].discontinuity) ++gap;
  for (size_t i = 0; i < gap; ++i) queued += samples[i].data.size();
  ASSERT_LT(gap, samples.size()) << "no sample marks the gap";
  EXPECT_TRUE(samples.front().discontinuity);
  // The bytes ahead of the gap are what was queued before the overflow, so they cannot exceed
  // 37,600. Dropping old packets in favour of new ones would put the gap elsewhere.
  EXPECT_LE(queued, kLimit) << "the queue kept what it had, not more";
}

// A held stream (a service switch) goes out on release with the moments its packets came, so
// the decoders time the program clock by when it came, not by the release.
TEST_F(Receivers, AHeldStreamKeepsTheMomentsItsPacketsCame) {
  ReceiverGraph r;
  ASSERT_TRUE(r.BuildAndTune("dvbt-506"));
  TestSink* sink = SinkOn(r);
  ASSERT_EQ(r.graph.Run(), Result::Ok);
  ASSERT_TRUE(sink->WaitForBytes(188 * 100));
  // Arrival times are compared with these values directly, so both must be nanoseconds of the
  // steady clock.
  auto steadyNs = [] {
    return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
  };
  r.capture->HoldStream();
  const int64_t held = steadyNs();
  // The packet counter goes on rising during the hold, which makes it the way to tell that 500
  // packets are waiting.
  const uint64_t before = r.capture->GetStatistics().packets;
  for (int i = 0; i < 400 && r.capture->GetStatistics().packets < before + 500; ++i)
    (void)platform::Sleep(10);
  ASSERT_GE(r.capture->GetStatistics().packets, before + 500);
  // Read before the release, so it divides the packets that came during the hold from those that
  // came later.
  const int64_t queued = steadyNs();
  // Samples from this index on are the ones to check; those before it were delivered ahead of the
  // release.
  const size_t from = sink->Count();
  r.capture->ReleaseStream();
  ASSERT_TRUE(sink->WaitForBytes(sink->AllBytes().size() + 188 * 500));
  ASSERT_EQ(r.graph.Stop(), Result::Ok);
  const std::vector<Received> samples = sink->Samples();
  ASSERT_GT(samples.size(), from + 1);
  std::vector<int64_t> heldArrivals;
  for (size_t i = from; i < samples.size(); ++i) {
    // Each sample needs a time, and the times may not run backwards, even where held data gives
    // way to live data.
    ASSERT_NE(samples[i].arrival, kNoTime) << "sample " << i;
    if (i > from) {
      EXPECT_GE(samples[i].arrival, samples[i - 1].arrival) << "sample " << i;
    }
    // Samples stamped with the release time would be later than this limit, leaving the list empty
    // and failing the count below.
    if (samples[i].arrival <= queued) heldArrivals.push_back(samples[i].arrival);
  }
  // What was held went out with the moments it came, spread over the hold.
  ASSERT_GE(heldArrivals.size(), 2u);
  EXPECT_LT(heldArrivals.front(), heldArrivals.back());
  EXPECT_LE(heldArrivals.back(), queued);
  // Allows 50 ms before the hold for packets that had come in but were not yet delivered when it
  // began.
  EXPECT_GE(heldArrivals.front(), held - 50'000'000) << "older than the hold";
}

TEST_F(Receivers, TheInformationFilterMapsItsPidsAndTheProviderTrimsThem) {
  ReceiverGraph r;
  ASSERT_TRUE(r.BuildAndTune("dvbc-346"));
  // Without the filter in the graph the provider has no PIDs to trim.
  uint32_t count = 99;
  EXPECT_EQ(r.provider->CountPids(&count), Result::Ok);
  EXPECT_EQ(count, 0u);
  uint32_t pat = 0;
  EXPECT_EQ(r.provider->RemovePids({&pat, 1}), Result::NotFound);

  auto* demux = AddTo(r.graph, std::make_unique<TsDemux>());
  ASSERT_EQ(r.graph.ConnectDirect(*r.capture->Output(), *demux->Input()), Result::Ok);
  Pin* psi = nullptr;
  ASSERT_EQ(demux->CreateOutputPin("TIF", MediaType::Of(MediaKind::PsiSections), &psi), Result::Ok);
  auto monikers = EnumerateDeviceComponents(category::TransportInformation);
  ASSERT_EQ(monikers.size(), 1u);
  std::unique_ptr<Component> bound;
  ASSERT_EQ(monikers[0].Bind(&bound), Result::Ok);
  // Ownership passes from the general pointer to one of the filter's own type, which the test
  // needs for SectionsSeen.
  auto* tif = AddTo(r.graph, std::unique_ptr<TransportInfoFilter>(
                                 dynamic_cast<TransportInfoFilter*>(bound.release())));
  ASSERT_TRUE(tif);
  ASSERT_EQ(r.graph.ConnectDirect(*psi, *tif->Input()), Result::Ok);
  auto* map = psi->Query<IPidMap>();
  ASSERT_TRUE(map);
  // The test maps no PIDs itself, so the six expected here must have been set by the filter when
  // it was connected. They carry the basic tables, such as the PAT on 0x00 and the SDT on 0x11.
  std::vector<PidMapping> expected;
  for (uint16_t pid : {0x00, 0x01, 0x10, 0x11, 0x12, 0x14})
    expected.push_back({pid, PidMappingType::Psi});
  EXPECT_EQ(map->EnumPidMap(), expected);
  ASSERT_EQ(r.provider->CountPids(&count), Result::Ok);
  EXPECT_EQ(count, 6u);

  ASSERT_EQ(r.graph.Run(), Result::Ok);
  for (int i = 0; i < 200 && tif->SectionsSeen() == 0; ++i) (void)platform::Sleep(50);
  EXPECT_GT(tif->SectionsSeen(), 0u) << "the tables reach the filter";

  // What the tuning code does after a tune: delete PIDs 0 to 21 one by one.
  for (uint32_t pid = 0; pid <= 21; ++pid) ASSERT_EQ(r.provider->RemovePids({&pid, 1}), Result::Ok);
  // Six of the 22 PIDs were mapped, yet each removal had to succeed: with the filter present,
  // removing an unmapped PID is no error, unlike the NotFound seen without it.
  ASSERT_EQ(r.provider->CountPids(&count), Result::Ok);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(map->EnumPidMap().empty());

  // PIDs have 13 bits, so 0x2000 is one above the highest, 0x1FFF. The valid PID comes first to
  // show that it is not added before the bad one is noticed.
  const uint32_t bad[] = {0x11, 0x2000};
  EXPECT_EQ(r.provider->AddPids(bad), Result::InvalidArg);
  EXPECT_EQ(r.provider->CountPids(&count), Result::Ok);
  EXPECT_EQ(count, 0u) << "a list with a bad PID is refused whole";
  ASSERT_EQ(r.provider->AddPids({&pat, 1}), Result::Ok);
  std::vector<uint32_t> pids;
  ASSERT_EQ(r.provider->ListPids(&pids), Result::Ok);
  EXPECT_EQ(pids, std::vector<uint32_t>{0});
  ASSERT_EQ(r.graph.Stop(), Result::Ok);
}
