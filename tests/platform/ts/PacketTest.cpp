#include <gtest/gtest.h>

#include <vector>

#include "platform/ts/Packet.h"
#include "platform/ts/PcrPacer.h"
#include "tests/platform/ts/TsTestSupport.h"

using namespace platform::ts;
using ts_test::Bytes;

namespace {

// A packet with an adaptation field of `length` bytes (flags first) and control bits `control`.
Bytes Adapted(uint8_t control, uint8_t length, uint8_t flags) {
  Bytes p = ts_test::Packet(0x100, false, 5, {});
  p[3] = uint8_t(control << 4 | 5);
  p[4] = length;
  if (length) p[5] = flags;
  return p;
}

TEST(TsPacket, ParsesHeaderAdaptationAndPayloadBounds) {
  struct Case {
    const char* what;
    Bytes packet;
    PacketParse result;
    size_t payloadOffset;
    bool hasPayload;
  } cases[] = {
      {"payload only", ts_test::Packet(0x1234 & 0x1FFF, true, 3, {1, 2}), PacketParse::Ok, 4,
       true},
      {"adaptation and payload", Adapted(3, 10, 0), PacketParse::Ok, 15, true},
      {"adaptation only fills the packet", Adapted(2, 183, 0), PacketParse::Ok, 188, false},
      {"adaptation only, too short", Adapted(2, 100, 0), PacketParse::BadAdaptation, 0, false},
      {"adaptation leaves no payload byte", Adapted(3, 183, 0), PacketParse::BadAdaptation, 0,
       false},
      {"reserved adaptation control", Adapted(0, 0, 0), PacketParse::BadAdaptation, 0, false},
  };
  for (const Case& c : cases) {
    PacketInfo info;
    ASSERT_EQ(ParsePacket(c.packet.data(), &info), c.result) << c.what;
    if (c.result != PacketParse::Ok) continue;
    EXPECT_EQ(info.payloadOffset, c.payloadOffset) << c.what;
    EXPECT_EQ(info.hasPayload, c.hasPayload) << c.what;
  }
  Bytes p = ts_test::Packet(0x1ABC, true, 9, {});
  PacketInfo info;
  ASSERT_EQ(ParsePacket(p.data(), &info), PacketParse::Ok);
  EXPECT_EQ(info.pid, 0x1ABC);
  EXPECT_EQ(info.continuity, 9);
  EXPECT_TRUE(info.unitStart);
  p[0] = 0x48;
  EXPECT_EQ(ParsePacket(p.data(), &info), PacketParse::BadSync);
  p[0] = 0x47;
  p[1] |= 0x80;
  EXPECT_EQ(ParsePacket(p.data(), &info), PacketParse::TransportError);
}

TEST(TsPacket, PcrRoundTripsAndIsReadOnlyFromAWellFormedField) {
  const uint64_t pcrs[] = {0, 299, 300, 27'000'000, uint64_t(kPcrWrap - 1)};
  for (uint64_t pcr : pcrs) {
    Bytes p = Adapted(3, 7, 0x10);
    WritePcr(p.data() + 6, pcr);
    EXPECT_EQ(PacketPcr(p.data()), int64_t(pcr));
  }
  Bytes noFlag = Adapted(3, 7, 0x00);
  EXPECT_EQ(PacketPcr(noFlag.data()), -1);
  Bytes tooShort = Adapted(3, 6, 0x10);  // the flag set, but no room for the six bytes
  EXPECT_EQ(PacketPcr(tooShort.data()), -1);
  // An adaptation field longer than the packet allows carries no PCR to be trusted (a reader
  // of the PCR alone once took it).
  Bytes overlong = Adapted(3, 190, 0x10);
  WritePcr(overlong.data() + 6, 12345);
  EXPECT_EQ(PacketPcr(overlong.data()), -1);
}

TEST(TsPacket, PcrAndHeaderFieldsAreRewrittenInPlace) {
  Bytes p = Adapted(3, 7, 0x90);  // discontinuity and PCR
  WritePcr(p.data() + kPcrFieldOffset, uint64_t(kPcrWrap - 300));
  AddToPcr(p.data() + kPcrFieldOffset, 600);
  PacketInfo info;
  ASSERT_EQ(ParsePacket(p.data(), &info), PacketParse::Ok);
  EXPECT_EQ(info.pcr, 300);  // across the wrap
  ASSERT_TRUE(info.discontinuityFlag);
  ClearDiscontinuity(p.data());
  ASSERT_EQ(ParsePacket(p.data(), &info), PacketParse::Ok);
  EXPECT_FALSE(info.discontinuityFlag);
  EXPECT_EQ(info.pcr, 300);

  EXPECT_TRUE(PacketHasPayload(p.data()));
  EXPECT_FALSE(PacketHasPayload(Adapted(2, 183, 0).data()));
  SetContinuity(p.data(), 0x1E);
  EXPECT_EQ(PacketContinuity(p.data()), 0x0E);
  EXPECT_EQ(p[3] >> 4, 3);  // the control bits stay
}

TEST(TsPacket, ContinuityCheckFollowsTheCounter) {
  struct Step {
    uint8_t counter;
    bool payload;
    bool discontinuityFlag;
    ContinuityCheck::Result expected;
  } steps[] = {
      {14, true, false, ContinuityCheck::InStep},   // the first packet
      {15, true, false, ContinuityCheck::InStep},
      {15, false, false, ContinuityCheck::InStep},  // no payload: the counter does not count
      {0, true, false, ContinuityCheck::InStep},    // wraps
      {0, true, false, ContinuityCheck::Repeated},
      {2, true, false, ContinuityCheck::Lost},
      {3, true, false, ContinuityCheck::InStep},    // counting goes on from the gap
      // An announced discontinuity is no loss (the section assembler of the receivers once
      // dropped the section in progress here; the demultiplexer did not).
      {9, true, true, ContinuityCheck::InStep},
      {10, true, false, ContinuityCheck::InStep},
  };
  ContinuityCheck check;
  for (const Step& s : steps) {
    PacketInfo info;
    info.continuity = s.counter;
    info.hasPayload = s.payload;
    info.discontinuityFlag = s.discontinuityFlag;
    EXPECT_EQ(check.Check(info), s.expected) << int(s.counter);
  }
  check.Reset();
  PacketInfo any;
  any.hasPayload = true;
  any.continuity = 7;
  EXPECT_EQ(check.Check(any), ContinuityCheck::InStep);
}

struct PacerStep {
  int64_t pcr, nowUs, delayUs;
};

void Expect(PcrPacer& pacer, const std::vector<PacerStep>& steps) {
  for (const PacerStep& s : steps) EXPECT_EQ(pacer.DelayUs(s.pcr, s.nowUs), s.delayUs) << s.pcr;
}

TEST(PcrPacer, RunsOnAcrossTheClockWrap) {
  PcrPacer pacer;
  // The base 1 ms before the clock wraps; after the wrap the stream's time runs on, with no new
  // base (the media layer's pacer once started one here).
  Expect(pacer, {{kPcrWrap - 27'000, 1'000'000, 0}, {27'000, 1'000'000, 2'000},
              {54'000, 1'000'500, 2'500}});
}

TEST(PcrPacer, StartsANewBaseOnAStepBackOrAJumpAhead) {
  PcrPacer pacer;
  Expect(pacer, {
                 {0, 0, 0},
                 {27'000'000, 1'000'000, 0},
                 {54'000'000, 2'000'000, 0},
                 // Half a second back (a splice): a new base, so the next data waits for its
                 // time instead of going out at once (the media layer's pacer once sent it).
                 {40'500'000, 2'000'000, 0},
                 {43'200'000, 2'000'000, 100'000},
                 {45'900'000, 2'300'000, 0},  // late data is not waited for; the base stays
                 // Ten seconds ahead (a loop of the file): a new base, no ten-second stall.
                 {315'900'000, 2'300'000, 0},
                 {318'600'000, 2'300'000, 100'000},
             });
}

TEST(PcrPacer, FollowsTheFirstPcrPid) {
  PcrPacer pacer;
  EXPECT_TRUE(pacer.Paces(0x100));
  EXPECT_FALSE(pacer.Paces(0x101));
  EXPECT_FALSE(pacer.Based());
  EXPECT_EQ(pacer.DelayUs(1000, 0), 0);
  EXPECT_TRUE(pacer.Based());
  pacer.Reset();  // a new pass: a new base, the same PID
  EXPECT_FALSE(pacer.Based());
  EXPECT_FALSE(pacer.Paces(0x101));
  pacer.Restart();  // a new stream
  EXPECT_TRUE(pacer.Paces(0x101));
}

}  // namespace
