/*
 * Pushes hand-made SI sections into the global section collector and checks what comes out at the
 * other end. A section passes the header and CRC checks, joins the tree of its table and version,
 * and once the tree is complete the table goes to the global controller's list and to the client.
 * The fixture switches on the PAT, CAT and SDT scans first, and tests that use TDT or TOT add
 * those themselves. Collector and controller are shared by the whole process, so the tests rely on
 * the fixture for a clean start.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ts/Crc32.h"
#include "si/ProgramAssociationTable.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "tests/common/TraceCapture.h"
#include "tests/si/SiTestSupport.h"

namespace si_test {
namespace {

using testing_support::TraceCapture;

// Goes straight to the collector, past any section filter. No PID travels with the section, so its
// table id alone decides how it is treated.
void Feed(const Bytes& section) {
  glbSectionCollector.OnDataArrival(section.data(), static_cast<DWORD>(section.size()));
}

int ListLength(SiTableKind kind) {
  int n = 0;
  for (CTableBase* t = glbSILibController.GetTableList(kind); t; t = t->m_pNextTable.get()) ++n;
  return n;
}

class SectionCollectorTest : public SiFixture {
 protected:
  // The flags must be set before startScan, which switches on the scans flagged at that moment.
  void SetUp() override {
    SiFixture::SetUp();
    for (SiTableKind kind : {SI_PAT, SI_CAT, SI_SDT}) m_Client.m_bScan[kind] = TRUE;
    m_Client.startScan();
  }
  RecordingClient m_Client;
};

TEST(SectionCrc, CheckValueAndSectionsWithAndWithoutCrc) {
  const char* check = "123456789";
  // 0x0376E6E7 is the published check value of CRC-32/MPEG-2 for these nine digits.
  EXPECT_EQ(platform::ts::Crc32Mpeg(reinterpret_cast<const BYTE*>(check), 9), 0x0376E6E7u);

  Bytes pat = Pat(1, 0, {{1, 0x100}});
  EXPECT_TRUE(CSectionCollector::SectionCrcCheck(pat.data(), DWORD(pat.size())));
  // One bit is flipped in each byte in turn, the CRC bytes included. In byte 2 this turns
  // section_length 13 into 29, more than the 16-byte buffer holds, and the check must still answer
  // FALSE.
  for (size_t i = 0; i < pat.size(); ++i) {
    Bytes bad = pat;
    bad[i] ^= 0x10;
    EXPECT_FALSE(CSectionCollector::SectionCrcCheck(bad.data(), DWORD(bad.size()))) << "byte " << i;
  }
  // TDT, RST, DIT, the stuffing table and short private sections carry no CRC. (The stuffing
  // table was once checked and so dropped: it has no CRC field to pass.)
  for (BYTE tid : {0x70, 0x71, 0x72, 0x7E, 0x90}) {
    Bytes s = ShortSection(tid, {1, 2, 3, 4, 5});
    EXPECT_TRUE(CSectionCollector::SectionCrcCheck(s.data(), DWORD(s.size()))) << int(tid);
  }
}

TEST_F(SectionCollectorTest, CorruptCrcIsDroppedWithoutTraceAndTdtPassesUnchecked) {
  glbSILibController.setScanTDT(TRUE);
  Bytes pat = Pat(7, 1, {{1, 0x100}});
  // The last byte belongs to the CRC, so the header and the entries stay valid and the CRC check
  // is what has to stop the section.
  pat[pat.size() - 1] ^= 0xFF;
  TraceCapture trace;
  Feed(pat);
  EXPECT_EQ(glbSILibController.GetPAT(), nullptr);
  EXPECT_TRUE(trace.Lines().empty());

  Feed(ShortSection(0x70, {0xC0, 0x79, 0x12, 0x45, 0x00}));
  ASSERT_NE(glbSILibController.GetTableList(SI_TDT), nullptr);
  // The stored payload starts behind the three header bytes.
  EXPECT_EQ(glbSILibController.GetTableList(SI_TDT)->m_pSectionPayload[0].m_pSectionData,
            Bytes({0xC0, 0x79, 0x12, 0x45, 0x00}));
}

TEST_F(SectionCollectorTest, RepeatedSectionsDispatchEachVersionOnce) {
  // A section counts as a duplicate when it matches the version held now, not one seen earlier.
  // That is why v1 is handed over again after v2 has replaced it.
  Bytes v1 = Pat(0x22, 1, {{1, 0x100}});
  Bytes v2 = Pat(0x22, 2, {{1, 0x101}});
  for (const Bytes* s : {&v1, &v1, &v1, &v2, &v2, &v1, &v1}) Feed(*s);

  // v1, then v2, then v1 again: each change is handed over once, copies are duplicates.
  ASSERT_EQ(m_Client.Count(0x00), 3);
  EXPECT_EQ(m_Client.m_Seen[0].m_cVersion, 1);
  EXPECT_EQ(m_Client.m_Seen[1].m_cVersion, 2);
  EXPECT_EQ(m_Client.m_Seen[2].m_cVersion, 1);
  // Older versions do not pile up, neither as trees nor as tables.
  EXPECT_EQ(glbSectionCollector.GetTreeCount(), 1u);
  EXPECT_EQ(ListLength(SI_PAT), 1);
  EXPECT_EQ(glbSILibController.GetPAT()->m_pProgramMapPID[0], 0x100);
}

TEST_F(SectionCollectorTest, MultiSectionTableCompletesWhenItsLastMissingSectionArrives) {
  Bytes s0 = LongSection(0x00, 9, 3, 0, 2, PatPayload({{1, 0x100}}));
  Bytes s1 = LongSection(0x00, 9, 3, 1, 2, PatPayload({{2, 0x200}}));
  Bytes s2 = LongSection(0x00, 9, 3, 2, 2, PatPayload({{3, 0x300}}));
  Feed(s2);
  Feed(s0);
  // The second copy of s2 must not count towards completeness: three sections have arrived by now,
  // but section 1 is still missing.
  Feed(s2);
  EXPECT_EQ(m_Client.Count(0x00), 0);
  Feed(s1);
  ASSERT_EQ(m_Client.Count(0x00), 1);
  // A late copy of a section in a finished table must not hand the table over again.
  Feed(s0);
  EXPECT_EQ(m_Client.Count(0x00), 1);

  // Sections are decoded in number order, whatever order they came in.
  const CProgramAssociationTable* pat = glbSILibController.GetPAT();
  EXPECT_EQ(pat->m_pProgramNumber, (std::vector<WORD>{1, 2, 3}));
  // The length is the sum of the payloads: three sections with one 4-byte entry each give 12.
  EXPECT_EQ(pat->m_wSectionLength, 12);
}

// Zero is a valid extension and a valid version. A collector that read zero as "nothing here yet"
// would lose this table.
TEST_F(SectionCollectorTest, TableOfExtensionZeroAndVersionZeroIsCollected) {
  Feed(Pat(0, 0, {{1, 0x100}}));
  ASSERT_NE(glbSILibController.GetPAT(), nullptr);
  EXPECT_EQ(m_Client.Count(0x00), 1);
}

TEST_F(SectionCollectorTest, SdtOfOtherTransportStreamReachesTheSdtList) {
  // Table id 0x46 describes another transport stream and 0x42 the actual one. Both go into the
  // same list, and the later arrival stands at its head.
  Feed(LongSection(0x46, 0x33, 0, 0, 0, {0x00, 0x01, 0xFF}));
  Feed(LongSection(0x42, 0x34, 0, 0, 0, {0x00, 0x01, 0xFF}));
  CTableBase* sdt = glbSILibController.GetTableList(SI_SDT);
  ASSERT_NE(sdt, nullptr);
  ASSERT_NE(sdt->m_pNextTable, nullptr);
  EXPECT_EQ(sdt->m_cTableID, 0x42);
  EXPECT_EQ(sdt->m_pNextTable->m_cTableID, 0x46);
}

TEST_F(SectionCollectorTest, PausedCollectorHandsNothingOver) {
  // The CAT has two sections so that the pause falls in the middle of the table.
  Bytes s0 = LongSection(0x01, 0, 4, 0, 1, Descriptor(0x09, {0x01, 0x00, 0xE1, 0x00}));
  Bytes s1 = LongSection(0x01, 0, 4, 1, 1, Descriptor(0x09, {0x01, 0x01, 0xE1, 0x01}));
  Feed(s0);
  glbSILibController.pauseScan();
  Feed(s1);
  EXPECT_EQ(m_Client.Count(0x01), 0);
  EXPECT_EQ(glbSILibController.GetTableList(SI_CAT), nullptr);

  // The tree kept section 0: after a restart section 1 completes the table.
  EXPECT_EQ(glbSILibController.GetRefCount(SI_CAT), 0);
  m_Client.startScan();
  Feed(s1);
  EXPECT_EQ(m_Client.Count(0x01), 1);
}

TEST_F(SectionCollectorTest, LoopThroughOffDropsSectionsWithATrace) {
  glbSILibController.LoopThrough = FALSE;
  TraceCapture trace;
  Feed(Pat(1, 0, {{1, 0x100}}));
  EXPECT_TRUE(trace.Contains("CSectionCollector::OnDataArrival() LoopThrough = FALSE"));
  EXPECT_EQ(glbSILibController.GetPAT(), nullptr);
}

TEST_F(SectionCollectorTest, SectionsThatDoNotFitTheirLengthsAreDroppedWithATrace) {
  Bytes pat = Pat(1, 0, {{1, 0x100}, {2, 0x200}});
  // Two entries make 8 payload bytes and a section of 3 + 5 + 8 + 4 = 20 bytes, of which 15
  // remain.
  Bytes truncated(pat.begin(), pat.end() - 5);
  Bytes shortLong = LongSection(0x00, 1, 0, 0, 0, {});
  // The payload length is section_length less 5 header bytes and 4 CRC bytes, here 5 - 5 - 4 = -4.
  // The short TOT below has just the CRC to subtract: 2 - 4 = -2.
  shortLong[2] = 5;  // section_length below the long header
  Bytes shortTot = ShortSection(0x73, {1, 2});
  Bytes numberAboveLast = LongSection(0x00, 1, 0, 3, 1, PatPayload({{1, 0x100}}));
  Bytes noSyntax = Pat(1, 0, {{1, 0x100}});
  noSyntax[1] &= 0x7F;  // a PAT without the section syntax has no long header to read
  struct Case {
    const char* name;
    const BYTE* data;
    DWORD length;
    const char* trace;
  } cases[] = {
      {"null buffer", nullptr, 10, "OnDataArrival() cIncomingBuffer = NULL"},
      {"empty", pat.data(), 0, "OnDataArrival() len < 1"},
      {"two bytes", pat.data(), 2, "parseHeader() section of 2 bytes has no header"},
      {"truncated", truncated.data(), DWORD(truncated.size()), "parseHeader() PayloadLength: 8"},
      {"section_length 5", shortLong.data(), DWORD(shortLong.size()), "PayloadLength: -4"},
      {"TOT of 2 bytes", shortTot.data(), DWORD(shortTot.size()), "PayloadLength: -2"},
      {"number above last", numberAboveLast.data(), DWORD(numberAboveLast.size()),
       "section number 3 above last section number 1"},
      {"no section syntax", noSyntax.data(), DWORD(noSyntax.size()),
       "parseHeader() table 0x00 without the section syntax"},
  };
  glbSILibController.setScanTOT(TRUE);
  // Several of these sections were altered after their CRC was computed. A CRC failure leaves no
  // trace, so the header checks have to come before the CRC check for the expected texts to
  // appear.
  for (const Case& c : cases) {
    TraceCapture trace;
    glbSectionCollector.OnDataArrival(c.data, c.length);
    EXPECT_TRUE(trace.Contains(c.trace)) << c.name;
  }
  EXPECT_EQ(glbSectionCollector.GetTreeCount(), 0u);
  EXPECT_EQ(m_Client.m_Seen.size(), 0u);
}

TEST_F(SectionCollectorTest, BytesBehindTheSectionAreIgnored) {
  Bytes pat = Pat(1, 0, {{1, 0x100}});
  // section_length marks the end of the section, so the CRC must be looked for there and not in
  // the last four bytes of the buffer.
  pat.insert(pat.end(), 20, 0xFF);  // stuffing after the CRC
  Feed(pat);
  ASSERT_NE(glbSILibController.GetPAT(), nullptr);
  EXPECT_EQ(glbSILibController.GetPAT()->m_iNumberOfServices, 1);
}

TEST_F(SectionCollectorTest, SectionBeyondTheTablesLastSectionIsDropped) {
  Feed(LongSection(0x00, 1, 0, 0, 1, PatPayload({{1, 0x100}})));
  TraceCapture trace;
  // This section is consistent in itself, 2 of 2, but the tree was laid out for last section 1 by
  // the section before it. It is refused without harming the tree, which section 1 then completes.
  Feed(LongSection(0x00, 1, 0, 2, 2, PatPayload({{3, 0x300}})));
  EXPECT_TRUE(trace.Contains("addSectionToTree() section 2 beyond last section 1"));
  Feed(LongSection(0x00, 1, 0, 1, 1, PatPayload({{2, 0x200}})));
  ASSERT_NE(glbSILibController.GetPAT(), nullptr);
  EXPECT_EQ(glbSILibController.GetPAT()->m_pProgramNumber, (std::vector<WORD>{1, 2}));
}

TEST_F(SectionCollectorTest, TablesWithoutHandlerAreCollectedButNotHandedOver) {
  Feed(LongSection(0x04, 1, 0, 0, 0, {1, 2, 3}));
  EXPECT_EQ(glbSectionCollector.GetTreeCount(), 1u);
  Feed(ShortSection(0x72, {0xFF, 0xFF, 0xFF}));  // stuffing: no CRC to check
  EXPECT_EQ(glbSectionCollector.GetTreeCount(), 2u);
  EXPECT_TRUE(m_Client.m_Seen.empty());
}

TEST_F(SectionCollectorTest, ResetForgetsTheTreesSoTheTableComesAgain) {
  Bytes pat = Pat(1, 0, {{1, 0x100}});
  Feed(pat);
  glbSectionCollector.Reset();
  EXPECT_EQ(glbSectionCollector.GetTreeCount(), 0u);
  EXPECT_FALSE(glbSectionCollector.m_bIsStarted);
  // Reset also stops the collector, so the flag is set by hand to let the next section in. With
  // the tree gone, the same version is no longer a duplicate and the client's count goes to 2.
  glbSectionCollector.m_bIsStarted = TRUE;
  Feed(pat);
  EXPECT_EQ(m_Client.Count(0x00), 2);
}

}  // namespace
}  // namespace si_test
