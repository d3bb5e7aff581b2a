// CA PMT generation: ca_pmt APDUs compared byte by byte with hand-built ones, the CaPmtControl
// modes, versions, service entries and malformed PMT sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "driver/ci/CaPmt.h"
#include "tests/common/TraceCapture.h"
#include "tests/driver/ci/CiRig.h"

namespace {

using Bytes = std::vector<BYTE>;
using testing_support::TraceCapture;

// One elementary stream of a hand-built PMT. The descriptors are raw bytes with their tags and
// lengths, since Pmt() copies them in unchanged and derives only the loop length from them.
struct Stream {
  BYTE type;
  WORD pid;
  Bytes descriptors;
};

// Adds up the sizes first, so that the result is allocated once and each part is copied straight
// to its place; empty parts add nothing.
Bytes Cat(std::initializer_list<Bytes> parts) {
  size_t n = 0;
  for (const Bytes& p : parts) n += p.size();
  Bytes out(n);
  auto it = out.begin();
  for (const Bytes& p : parts) it = std::copy(p.begin(), p.end(), it);
  return out;
}

// A PMT section as a broadcaster sends it (the CRC is not looked at by the CA PMT layer).
Bytes Pmt(WORD programNumber, BYTE version, const Bytes& programDescriptors,
          const std::vector<Stream>& streams) {
  // The fixed nine bytes from the program number to the program info length, then the program
  // descriptors. The version sits in bits 1 to 5 beside the current/next bit, so it must stay
  // below 32: version 5 gives 0xC1 | 0x0A = 0xCB. The PCR PID is fixed at 0x100.
  Bytes body = Cat({{static_cast<BYTE>(programNumber >> 8), static_cast<BYTE>(programNumber & 0xFF),
                     static_cast<BYTE>(0xC1 | (version << 1)), 0x00, 0x00, 0xE1, 0x00,
                     static_cast<BYTE>(0xF0 | (programDescriptors.size() >> 8)),
                     static_cast<BYTE>(programDescriptors.size() & 0xFF)},
                    programDescriptors});
  for (const Stream& s : streams) {
    body = Cat({body,
                {s.type, static_cast<BYTE>(0xE0 | (s.pid >> 8)), static_cast<BYTE>(s.pid & 0xFF),
                 static_cast<BYTE>(0xF0 | (s.descriptors.size() >> 8)),
                 static_cast<BYTE>(s.descriptors.size() & 0xFF)},
                s.descriptors});
  }
  // The section length counts what follows its own field, the four CRC bytes included. FreePmt()
  // has a body of 9 + 5 + 11 = 25 bytes, so the length is 29 and the whole section 32 bytes.
  size_t sectionLength = body.size() + 4;
  Bytes section(3 + sectionLength);
  section[0] = 0x02;
  section[1] = static_cast<BYTE>(0xB0 | (sectionLength >> 8));
  section[2] = static_cast<BYTE>(sectionLength & 0xFF);
  std::copy(body.begin(), body.end(), section.begin() + 3);
  const BYTE crc[] = {0xDE, 0xAD, 0xBE, 0xEF};
  std::copy(crc, crc + 4, section.end() - 4);
  return section;
}

// The descriptors of system 0x0B00 are the ones the tests expect to survive when only matching
// descriptors are kept; 0x1722 stands for a system the module does not announce. Different PIDs
// keep the program's and the stream's descriptor apart in the expected bytes.
const Bytes kCaOurs{0x09, 0x04, 0x0B, 0x00, 0xE0, 0x64};     // CA system 0x0B00, PID 0x64
const Bytes kCaOther{0x09, 0x04, 0x17, 0x22, 0xE0, 0x65};    // CA system 0x1722, PID 0x65
const Bytes kCaStream{0x09, 0x04, 0x0B, 0x00, 0xE0, 0x66};   // CA system 0x0B00, PID 0x66
// Not a CA descriptor: it sits in the audio loop to show that it never reaches a ca_pmt, where the
// audio entry is expected with length 0.
const Bytes kLanguage{0x0A, 0x04, 'd', 'e', 'u', 0x00};


// Free-to-air: video and audio, no CA descriptors.
Bytes FreePmt(BYTE version = 3) {
  return Pmt(0x0102, version, {}, {{0x02, 0x100, {}}, {0x04, 0x101, kLanguage}});
}
// Scrambled: program level ours and another system's, video with its own, audio inherits.
Bytes ScrambledPmt(BYTE version = 5) {
  // The section is 50 bytes long. Its program descriptors start at offset 12 and the video entry
  // at offset 24; MalformedPmtSectionsAreRefused writes to fixed offsets, so a change of this
  // layout must be carried over there.
  return Pmt(0x0203, version, Cat({kCaOurs, kCaOther}),
             {{0x02, 0x200, kCaStream}, {0x04, 0x201, kLanguage}});
}

class CiCaPmt : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves only this helper, not the test that called it; the test then runs
  // on with a rig that did not come up.
  void Start(DWORD control) {
    rig.host.caPmtControl = control;
    ASSERT_TRUE(rig.BringUp());
  }
  // Starts descrambling of the program and hands its PMT over; returns CI_DecodePMT's result.
  WORD Decode(WORD programNumber, const Bytes& pmt, bool request = true) {
    if (request) {
      EXPECT_EQ(rig.stack->CI_RequestServiceDecoding(1, programNumber, nullptr), 1);
    }
    // Switching processing on also forgets the versions seen so far. A PMT handed over through
    // Decode() is therefore taken even if its version was seen before; a test of the version check
    // has to call CI_DecodePMT itself for the second PMT.
    rig.stack->CI_ProcessPMTs(1);
    return rig.stack->CI_DecodePMT(pmt.data(), static_cast<WORD>(pmt.size()));
  }
  // The ca_pmt APDUs the module received once the stack has sent what it queued.
  std::vector<platform::VcamCaPmt> Received(size_t atLeast) {
    // The result of the wait is not checked here: if too few arrive, the caller's check of the
    // size fails. The extra run afterwards lets surplus APDUs arrive too, so that an exact count
    // means something.
    rig.RunUntil([&] { return rig.cam.CaPmts().size() >= atLeast; }, 5000);
    rig.Run(200);
    return rig.cam.CaPmts();
  }
  CiRig rig;
};

TEST_F(CiCaPmt, ServiceWithoutCaDescriptors) {
  Start(4);
  EXPECT_EQ(Decode(0x0102, FreePmt()), 1);
  auto got = Received(1);
  ASSERT_EQ(got.size(), 1u);
  // Length 0x10 is 6 bytes of header and two stream entries of 5. The version byte is 3 << 1 | 1 =
  // 0x07.
  Bytes expected{0x9F, 0x80, 0x32, 0x10,
                 0x03, 0x01, 0x02, 0x07, 0x00, 0x00,  // list only, program, version 3, no info
                 0x02, 0xE1, 0x00, 0x00, 0x00,        // video, no CA descriptors
                 0x04, 0xE1, 0x01, 0x00, 0x00};       // audio
  EXPECT_EQ(got[0].apdu, expected);
  EXPECT_TRUE(rig.cam.Descrambled().empty());
  // The second byte tells the outcome: 0 here, 5 in NoConditionalAccessSession.
  EXPECT_EQ(rig.LastMessage(CI_HOST_CA_PMT_RESULT)->data, (Bytes{0x0E, 0, 0, 0, 0, 0}));
}

TEST_F(CiCaPmt, ServiceWithCaDescriptorsKeepsTheModulesOwn) {
  Start(4);
  EXPECT_EQ(Decode(0x0203, ScrambledPmt()), 1);
  auto got = Received(1);
  ASSERT_EQ(got.size(), 1u);
  // An info length of 7 is the command byte and one 6-byte descriptor; without descriptors the
  // length is 0 and the command byte is left out as well. In total 6 + 7 + 5 + 7 + 5 = 30 = 0x1E.
  // The program's second descriptor, of system 0x1722, is gone.
  Bytes expected = Cat({{0x9F, 0x80, 0x32, 0x1E, 0x03, 0x02, 0x03, 0x0B, 0x00, 0x07, 0x01},
                        kCaOurs,
                        {0x02, 0xE2, 0x00, 0x00, 0x07, 0x01},
                        kCaStream,
                        {0x04, 0xE2, 0x01, 0x00, 0x00}});
  EXPECT_EQ(got[0].apdu, expected);
  // video by its own descriptor, audio by the program's
  EXPECT_EQ(rig.cam.Descrambled().at(0x0203), (std::set<uint16_t>{0x200, 0x201}));
}

TEST_F(CiCaPmt, ControlModesChooseDescriptorsAndCommands) {
  // These modes keep both program descriptors, so the info length grows to 1 + 12 = 0x0D and the
  // APDU to 0x24. Modes 1 and 8 give the same bytes; 0x20 changes only the program level command,
  // from 1 to 3, and leaves the video's at 1.
  struct Case {
    DWORD control;
    Bytes expected;
  } cases[] = {
      {1, Cat({{0x9F, 0x80, 0x32, 0x24, 0x03, 0x02, 0x03, 0x0B, 0x00, 0x0D, 0x01}, kCaOurs,
               kCaOther, {0x02, 0xE2, 0x00, 0x00, 0x07, 0x01}, kCaStream,
               {0x04, 0xE2, 0x01, 0x00, 0x00}})},
      {8, Cat({{0x9F, 0x80, 0x32, 0x24, 0x03, 0x02, 0x03, 0x0B, 0x00, 0x0D, 0x01}, kCaOurs,
               kCaOther, {0x02, 0xE2, 0x00, 0x00, 0x07, 0x01}, kCaStream,
               {0x04, 0xE2, 0x01, 0x00, 0x00}})},
      {0x20, Cat({{0x9F, 0x80, 0x32, 0x24, 0x03, 0x02, 0x03, 0x0B, 0x00, 0x0D, 0x03}, kCaOurs,
                  kCaOther, {0x02, 0xE2, 0x00, 0x00, 0x07, 0x01}, kCaStream,
                  {0x04, 0xE2, 0x01, 0x00, 0x00}})},
  };
  for (const Case& c : cases) {
    // Hides the fixture's rig. A new one for each mode means that the first ca_pmt received was
    // made under that mode, with no versions or services left from the case before.
    CiRig rig;
    rig.host.caPmtControl = c.control;
    ASSERT_TRUE(rig.BringUp());
    rig.stack->CI_RequestServiceDecoding(1, 0x0203, nullptr);
    rig.stack->CI_ProcessPMTs(1);
    Bytes pmt = ScrambledPmt();
    EXPECT_EQ(rig.stack->CI_DecodePMT(pmt.data(), static_cast<WORD>(pmt.size())), 1);
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.cam.CaPmts().empty(); }, 5000)) << c.control;
    EXPECT_EQ(rig.cam.CaPmts()[0].apdu, c.expected) << "CaPmtControl " << c.control;
  }
}

TEST_F(CiCaPmt, DescriptorOfAnUnannouncedSystem) {
  // The only CA descriptor is of system 0x1722. Mode 8 also lets it through in the test above, but
  // there under command 1, as a matching descriptor stands beside it; alone it comes under 4.
  Bytes pmt = Pmt(0x0300, 1, kCaOther, {{0x02, 0x300, {}}});
  struct Case {
    DWORD control;
    Bytes expected;
  } cases[] = {
      // matching only: nothing of it is left, both lengths 0
      {4, {0x9F, 0x80, 0x32, 0x0B, 0x03, 0x03, 0x00, 0x03, 0x00, 0x00, 0x02, 0xE3, 0x00, 0x00, 0x00}},
      // all: the descriptor goes in, under not_selected
      {8, Cat({{0x9F, 0x80, 0x32, 0x12, 0x03, 0x03, 0x00, 0x03, 0x00, 0x07, 0x04}, kCaOther,
               {0x02, 0xE3, 0x00, 0x00, 0x00}})},
  };
  for (const Case& c : cases) {
    CiRig rig;
    rig.host.caPmtControl = c.control;
    ASSERT_TRUE(rig.BringUp());
    rig.stack->CI_RequestServiceDecoding(1, 0x0300, nullptr);
    rig.stack->CI_ProcessPMTs(1);
    rig.stack->CI_DecodePMT(pmt.data(), static_cast<WORD>(pmt.size()));
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.cam.CaPmts().empty(); }, 5000));
    EXPECT_EQ(rig.cam.CaPmts()[0].apdu, c.expected) << "CaPmtControl " << c.control;
    EXPECT_TRUE(rig.cam.Descrambled().empty());
  }
}

TEST_F(CiCaPmt, ModeTwoSendsOnlyWithAMatchingDescriptor) {
  Start(2);
  EXPECT_EQ(Decode(0x0102, FreePmt()), 1);  // generated ...
  EXPECT_FALSE(rig.stack->CaPmtLayer().LastCaPmt().empty());
  // Gives the stack time to send, since a check right after the call could pass merely because the
  // APDU was still queued.
  rig.Run(1000);
  EXPECT_TRUE(rig.cam.CaPmts().empty());  // ... but not sent
}

TEST_F(CiCaPmt, SameVersionOnceUntilTheVersionsAreForgotten) {
  Start(4);
  Bytes pmt = FreePmt(3);
  EXPECT_EQ(Decode(0x0102, pmt), 1);
  // Returns 0 and generates nothing, so the five steps below and above leave three ca_pmts:
  // version 3 as the only one, version 4 as its update, and version 4 again as the only one once
  // the versions are forgotten.
  EXPECT_EQ(rig.stack->CI_DecodePMT(pmt.data(), static_cast<WORD>(pmt.size())), 0);
  Bytes newer = FreePmt(4);
  EXPECT_EQ(rig.stack->CI_DecodePMT(newer.data(), static_cast<WORD>(newer.size())), 1);
  rig.stack->CI_ProcessPMTs(1);  // forgets the versions
  EXPECT_EQ(rig.stack->CI_DecodePMT(newer.data(), static_cast<WORD>(newer.size())), 1);
  auto got = Received(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].listManagement, CA_LIST_ONLY);
  EXPECT_EQ(got[1].listManagement, CA_LIST_UPDATE);
  EXPECT_EQ(got[1].version, 4);
  EXPECT_EQ(got[2].listManagement, CA_LIST_ONLY);
}

TEST_F(CiCaPmt, ProcessingOffIgnoresPmts) {
  Start(4);
  rig.stack->CI_RequestServiceDecoding(1, 0x0102, nullptr);
  // The service stays requested, so the 0 below comes from the switch and not from an unknown
  // program.
  rig.stack->CI_ProcessPMTs(0);
  Bytes pmt = FreePmt();
  EXPECT_EQ(rig.stack->CI_DecodePMT(pmt.data(), static_cast<WORD>(pmt.size())), 0);
}

TEST_F(CiCaPmt, ServiceEntries) {
  Start(4);
  TraceCapture trace;
  // 0xFFFF ends a PID list.
  const WORD pids[] = {0x100, 0x101, 0xFFFF};
  for (WORD pn = 1; pn <= 4; ++pn) EXPECT_EQ(rig.stack->CI_RequestServiceDecoding(1, pn, pids), 1);
  EXPECT_EQ(rig.stack->CI_RequestServiceDecoding(1, 5, nullptr), 0);
  EXPECT_TRUE(trace.Contains("CI_SetCiService: ERROR: no more service entries"));
  // The table is still full here, yet the repeated program is reported as already set: the check
  // for duplicates does not depend on a free entry.
  EXPECT_EQ(rig.stack->CI_RequestServiceDecoding(1, 4, nullptr), 0);
  EXPECT_TRUE(trace.Contains("CI_SetCiService: ERROR: service already set"));
  EXPECT_EQ(rig.stack->CI_RequestServiceDecoding(0, 9, nullptr), 0);
  EXPECT_TRUE(trace.Contains("CI_SetCiService: FAILED to stop service decoding (PNR = 0x9)"));
  // Frees an entry, so that the next request is refused for its PID list and not for a full table.
  EXPECT_EQ(rig.stack->CI_RequestServiceDecoding(0, 4, nullptr), 1);
  // a PID list without its end among the first 32 values is refused
  std::vector<WORD> many(40, 0x100);
  EXPECT_EQ(rig.stack->CI_RequestServiceDecoding(1, 6, many.data()), 0);
  EXPECT_TRUE(trace.Contains("CI_SetCiService:ERROR: too many PIDs"));
}

TEST_F(CiCaPmt, StoppingSendsTheEmptyCaPmtAndResendsTheOthers) {
  Start(4);
  EXPECT_EQ(Decode(0x0203, ScrambledPmt()), 1);
  // The first service stays active, so this one is added to the list; the first is not sent again.
  EXPECT_EQ(Decode(0x0102, FreePmt()), 1);
  ASSERT_EQ(Received(2).size(), 2u);
  EXPECT_EQ(rig.cam.CaPmts()[1].listManagement, CA_LIST_ADD);
  EXPECT_EQ(rig.cam.Descrambled().count(0x0203), 1u);

  // Two APDUs follow, in this order: the stopped service with its descriptors under not_selected,
  // then the remaining one as the new start of the list.
  EXPECT_EQ(rig.stack->CI_RequestServiceDecoding(0, 0x0203, nullptr), 1);
  auto got = Received(4);
  ASSERT_EQ(got.size(), 4u);
  // the stopped service: list add, next version, its descriptors under not_selected
  Bytes empty = Cat({{0x9F, 0x80, 0x32, 0x1E, 0x04, 0x02, 0x03, 0x0D, 0x00, 0x07, 0x04},
                     kCaOurs,
                     {0x02, 0xE2, 0x00, 0x00, 0x07, 0x04},
                     kCaStream,
                     {0x04, 0xE2, 0x01, 0x00, 0x00}});
  EXPECT_EQ(got[2].apdu, empty);
  EXPECT_EQ(got[3].listManagement, CA_LIST_ONLY);
  EXPECT_EQ(got[3].programNumber, 0x0102);
  EXPECT_TRUE(rig.cam.Descrambled().empty());

  // the last one: list only without descriptors
  EXPECT_EQ(rig.stack->CI_RequestServiceDecoding(0, 0x0102, nullptr), 1);
  // With no other service left nothing is resent, so only one more APDU arrives; its version went
  // from 3 to 4, giving 0x09.
  got = Received(5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[4].apdu, (Bytes{0x9F, 0x80, 0x32, 0x10, 0x03, 0x01, 0x02, 0x09, 0x00, 0x00, 0x02,
                                0xE1, 0x00, 0x00, 0x00, 0x04, 0xE1, 0x01, 0x00, 0x00}));
}

TEST_F(CiCaPmt, LengthFieldForms) {
  Start(4);
  // Up to 127 the length is one byte. Above that, 0x81 or 0x82 tells how many length bytes follow:
  // 6 + 30 x 5 = 156 needs one, 6 + 60 x 5 = 306 = 0x0132 needs two.
  struct Case {
    int streams;
    Bytes header;
  } cases[] = {{10, {0x9F, 0x80, 0x32, 56}},                 // 6 + 10 x 5 bytes
               {30, {0x9F, 0x80, 0x32, 0x81, 156}},
               {60, {0x9F, 0x80, 0x32, 0x82, 0x01, 0x32}}};  // 306 bytes
  WORD pn = 0x0400;
  for (const Case& c : cases) {
    std::vector<Stream> streams;
    for (int i = 0; i < c.streams; ++i) streams.push_back({0x06, static_cast<WORD>(0x400 + i), {}});
    Bytes pmt = Pmt(pn, 1, {}, streams);
    EXPECT_EQ(Decode(pn, pmt), 1);
    const Bytes& apdu = rig.stack->CaPmtLayer().LastCaPmt();
    ASSERT_GE(apdu.size(), c.header.size());
    EXPECT_EQ(Bytes(apdu.begin(), apdu.begin() + c.header.size()), c.header) << c.streams;
    EXPECT_EQ(apdu.size(), c.header.size() + 6 + 5u * c.streams);
    // Stopping generates another ca_pmt, so it must come after the checks of the last one. It also
    // leaves the next program as the only service.
    rig.stack->CI_RequestServiceDecoding(0, pn, nullptr);
    ++pn;
  }
}

TEST_F(CiCaPmt, MalformedPmtSectionsAreRefused) {
  Start(4);
  Bytes good = ScrambledPmt();
  // Each case breaks one rule of the 50-byte section: 44 bytes are fewer than its length field
  // claims; a length of 8 cannot hold the nine fixed bytes and the CRC; 0x3FF bytes of program
  // info and 0x106 of ES info run past the end; a first descriptor of 0x20 bytes exceeds its
  // 12-byte loop.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  } cases[] = {
      {"cut short", [](Bytes& s) { s.resize(s.size() - 6); }},
      {"section length below the header", [](Bytes& s) { s[1] = 0xB0; s[2] = 0x08; }},
      {"program info beyond the section", [](Bytes& s) { s[10] = 0xF3; s[11] = 0xFF; }},
      {"descriptor beyond its loop", [](Bytes& s) { s[13] = 0x20; }},
      {"ES info beyond the section", [](Bytes& s) { s[27] = 0xF1; }},
      {"not a PMT", [](Bytes& s) { s[0] = 0x00; }},
      {"a few bytes", [](Bytes& s) { s.resize(5); }},
  };
  rig.stack->CI_RequestServiceDecoding(1, 0x0203, nullptr);
  rig.stack->CI_ProcessPMTs(1);
  for (const Case& c : cases) {
    TraceCapture trace;
    // A fresh copy, so that the damage of one case does not hide that of the next. The spoiled
    // sections keep version 5 of the good one, which is taken at the end: a refused section must
    // not count as a version already seen.
    Bytes bad = good;
    c.spoil(bad);
    EXPECT_EQ(rig.stack->CI_DecodePMT(bad.data(), static_cast<WORD>(bad.size())), 0) << c.what;
    EXPECT_TRUE(trace.Contains("malformed PMT")) << c.what;
  }
  rig.Run(500);
  EXPECT_TRUE(rig.cam.CaPmts().empty());
  // the good one still goes through afterwards
  EXPECT_EQ(rig.stack->CI_DecodePMT(good.data(), static_cast<WORD>(good.size())), 1);
}

TEST_F(CiCaPmt, NoConditionalAccessSession) {
  CiRig bare;
  // Opened without BringUp(), which the other tests use to get a module that receives ca_pmts.
  bare.Open();
  bare.stack->CI_RequestServiceDecoding(1, 0x0102, nullptr);
  bare.stack->CI_ProcessPMTs(1);
  Bytes pmt = FreePmt();
  // The 1 says that the PMT was taken, not that a module got it; the failure shows only in the
  // result message.
  EXPECT_EQ(bare.stack->CI_DecodePMT(pmt.data(), static_cast<WORD>(pmt.size())), 1);
  EXPECT_EQ(bare.LastMessage(CI_HOST_CA_PMT_RESULT)->data, (Bytes{0x0E, 5, 0, 0, 0, 0}));
}

}  // namespace
