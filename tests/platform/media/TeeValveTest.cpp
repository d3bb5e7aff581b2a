/*
 * Two small graphs check how a stream is split between sinks. A feeder pushes samples into the
 * filter under test, and test sinks keep what reaches them. The tee must copy its input to each
 * connected output, while the valve lets its two outputs be switched on and off while the graph
 * runs. Pins are connected before Run, and the sinks are read straight after Push, so delivery has
 * to be finished when Push returns.
 */
#include <gtest/gtest.h>

#include "platform/media/Graph.h"
#include "platform/media/PinTee.h"
#include "platform/media/Valve.h"
#include "tests/platform/media/Feeder.h"
#include "tests/platform/media/TestSink.h"

using namespace platform::media;
using namespace media_test;

namespace {
const MediaType kTs = MediaType::Of(MediaKind::TransportPackets);
}  // namespace

TEST(PinTee, FansOutAndAlwaysKeepsAFreeOutputOfTheInputsType) {
  Graph g;
  Feeder* feeder = AddTo(g, std::make_unique<Feeder>(kTs));
  PinTee* tee = AddTo(g, std::make_unique<PinTee>());
  TestSink* a = AddTo(g, std::make_unique<TestSink>(kTs), "a");
  TestSink* b = AddTo(g, std::make_unique<TestSink>(kTs), "b");
  EXPECT_EQ(g.ConnectDirect(*tee->FindPin("Output1"), *a->Input()), Result::TypeRejected)
      << "nothing to offer before the input is connected";
  ASSERT_EQ(g.ConnectDirect(*feeder->Output(), *tee->FindPin("Input")), Result::Ok);
  ASSERT_EQ(g.ConnectDirect(*tee->FindPin("Output1"), *a->Input()), Result::Ok);
  // Outputs grow on demand: connecting Output1 brings Output2, and connecting that brings Output3,
  // which stays free and offers the input's type.
  ASSERT_NE(tee->FindPin("Output2"), nullptr);
  ASSERT_EQ(g.ConnectDirect(*tee->FindPin("Output2"), *b->Input()), Result::Ok);
  ASSERT_NE(tee->FindPin("Output3"), nullptr);
  EXPECT_EQ(tee->FindPin("Output3")->MediaTypes(), std::vector{kTs});
  ASSERT_EQ(g.Run(), Result::Ok);
  feeder->Push({1, 2, 3});
  EXPECT_EQ(a->AllBytes(), (Bytes{1, 2, 3}));
  EXPECT_EQ(b->AllBytes(), (Bytes{1, 2, 3}));
}

TEST(Valve, SwitchesEachOutputAndMarksTheFirstSampleAfterResuming) {
  Graph g;
  Feeder* feeder = AddTo(g, std::make_unique<Feeder>(MediaType::Of(MediaKind::Mpeg2Video)));
  Valve* valve = AddTo(g, std::make_unique<Valve>(), "Zorb SplitVideo");
  TestSink* record = AddTo(g, std::make_unique<TestSink>(), "record");
  TestSink* render = AddTo(g, std::make_unique<TestSink>(), "render");
  ASSERT_EQ(g.ConnectDirect(*feeder->Output(), *valve->FindPin("Input")), Result::Ok);
  ASSERT_EQ(g.ConnectDirect(*valve->FindPin("Output0"), *record->Input()), Result::Ok);
  ASSERT_EQ(g.ConnectDirect(*valve->FindPin("Output1"), *render->Input()), Result::Ok);
  IValve* v = valve->Query<IValve>();
  ASSERT_NE(v, nullptr);
  // The outputs are numbered 0 and 1, so 2 is the first index out of range.
  EXPECT_EQ(v->SwitchOff(2), Result::InvalidArg);
  EXPECT_EQ(v->SwitchOn(99), Result::InvalidArg);
  ASSERT_EQ(g.Run(), Result::Ok);

  ASSERT_EQ(v->SwitchOff(0), Result::Ok);
  feeder->Push({1});
  ASSERT_EQ(v->SwitchOn(0), Result::Ok);
  ASSERT_EQ(v->SwitchOff(1), Result::Ok);
  feeder->Push({2});
  feeder->Push({3});
  ASSERT_EQ(v->Reset(), Result::Ok);
  EXPECT_TRUE(v->IsOn(0) && v->IsOn(1));
  feeder->Push({4});

  // Output0 was off for sample 1 only, so the record sink holds 2, 3 and 4, and just the 2 carries
  // the mark.
  auto rec = record->Samples();
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0].data, Bytes{2});
  EXPECT_TRUE(rec[0].discontinuity);
  EXPECT_FALSE(rec[1].discontinuity);
  EXPECT_FALSE(rec[2].discontinuity);
  // Output1 missed 2 and 3, so the render sink holds 1 and 4, with the gap marked on the 4.
  auto ren = render->Samples();
  ASSERT_EQ(ren.size(), 2u);
  EXPECT_EQ(ren[1].data, Bytes{4});
  EXPECT_TRUE(ren[1].discontinuity);
}
