/*
 * Checks how PAT, PMT, CAT and TSDT are parsed, printed and destroyed, without a section filter or
 * a running scan. Raw payload bytes are put straight into a table's sections, parseTable() runs,
 * and the tests read the resulting fields, linked lists and dump text. Sorting and dump level are
 * global settings in glbSILibController, so a test that depends on one sets it before parsing or
 * dumping.
 */
#include <gtest/gtest.h>

#include "si/ConditionalAccessTable.h"
#include "si/DefaultDescriptor.h"
#include "si/ProgramAssociationTable.h"
#include "si/ProgramMapTable.h"
#include "si/SILibController.h"
#include "si/TransportStreamDescriptionTable.h"
#include "tests/common/TraceCapture.h"
#include "tests/si/SiTestSupport.h"

namespace si_test {
namespace {

using testing_support::TraceCapture;

// Fills a table the way the controller does, one payload per section, and parses it.
template <typename T>
std::unique_ptr<T> Parsed(const std::vector<Bytes>& payloads) {
  auto table = std::make_unique<T>();
  // Section numbers count from 0, so the last is one less than the number of payloads. At least
  // one payload is needed: with none, this would wrap to 255.
  table->m_cLastSectionNumber = static_cast<BYTE>(payloads.size() - 1);
  table->m_pSectionPayload.resize(payloads.size());
  for (size_t i = 0; i < payloads.size(); ++i) {
    CSectionPayload& p = table->m_pSectionPayload[i];
    p.m_cSectionNumber = static_cast<BYTE>(i);
    p.m_bReceived = TRUE;
    // Length and bytes are stored separately and agree here; a later test lets them differ.
    p.m_iLength = static_cast<DWORD>(payloads[i].size());
    p.m_pSectionData = payloads[i];
  }
  table->parseTable();
  return table;
}

// Flattens the stream list into pairs of stream type and PID, in list order; a PMT without streams
// gives an empty vector.
std::vector<std::pair<int, int>> Streams(const CProgramMapTable& pmt) {
  std::vector<std::pair<int, int>> out;
  for (const CStreamData* s = pmt.m_pStreams.get(); s; s = s->m_pNext.get())
    out.emplace_back(s->m_cStreamType, s->m_wElementaryPID);
  return out;
}

// The head of a descriptor list is a placeholder that holds no descriptor, so counting starts
// behind it and an empty loop gives 0.
int CountDescriptors(const CDescriptorBase& head) {
  int n = 0;
  for (const CDescriptorBase* d = head.m_pNext.get(); d; d = d->m_pNext.get()) ++n;
  return n;
}

class PsiTablesTest : public SiFixture {};

TEST_F(PsiTablesTest, PatEntriesAndTheNetworkPid) {
  auto onlyNetwork = Parsed<CProgramAssociationTable>({PatPayload({{0, 0x10}})});
  // The parser counts the network entry as well, unlike the scan status, which leaves program 0
  // out.
  EXPECT_EQ(onlyNetwork->m_iNumberOfServices, 1);
  EXPECT_TRUE(onlyNetwork->m_bHasNetworkPID);
  EXPECT_EQ(onlyNetwork->m_wNetworkPID, 0x10);

  // 10 bytes: two whole entries, the last two bytes are ignored.
  Bytes ten = PatPayload({{1, 0x100}, {2, 0x101}});
  ten.insert(ten.end(), {0x00, 0x03});
  auto two = Parsed<CProgramAssociationTable>({ten});
  EXPECT_EQ(two->m_iNumberOfServices, 2);
  EXPECT_FALSE(two->m_bHasNetworkPID);
  // One scanning PID per entry, 0 after parsing.
  EXPECT_EQ(two->m_pScanningPID, (std::vector<DWORD>{0, 0}));

  // Two bytes are less than one four-byte entry, so nothing is read and the arrays stay empty.
  auto none = Parsed<CProgramAssociationTable>({{0x00, 0x01}});
  EXPECT_EQ(none->m_iNumberOfServices, 0);
  EXPECT_TRUE(none->m_pProgramNumber.empty());
}

// The order follows the PMT PID, not the program number, and each program number must move along
// with its PID: 0x200, 0x100, 0x10 for programs 1, 2, 0 become 0x10, 0x100, 0x200 for 0, 2, 1.
TEST_F(PsiTablesTest, PatSortKeepsProgramsWithTheirPmtPids) {
  Bytes payload = PatPayload({{1, 0x200}, {2, 0x100}, {0, 0x10}});
  // Read while parsing, so it must be set before Parsed() runs; changing it later does not reorder
  // a table.
  glbSILibController.m_bSortServices = TRUE;
  TraceCapture trace;
  auto sorted = Parsed<CProgramAssociationTable>({payload});
  EXPECT_TRUE(trace.Contains("sort services"));
  EXPECT_EQ(sorted->m_pProgramMapPID, (std::vector<WORD>{0x10, 0x100, 0x200}));
  EXPECT_EQ(sorted->m_pProgramNumber, (std::vector<WORD>{0, 2, 1}));

  glbSILibController.m_bSortServices = FALSE;
  auto received = Parsed<CProgramAssociationTable>({payload});
  EXPECT_EQ(received->m_pProgramMapPID, (std::vector<WORD>{0x200, 0x100, 0x10}));
  EXPECT_EQ(received->m_pProgramNumber, (std::vector<WORD>{1, 2, 0}));
}

TEST_F(PsiTablesTest, PmtLoopsAndStreams) {
  // program_info_length 2 is ignored as a loop; the first stream starts at byte 6.
  Bytes payload = PmtPayload(0x100, {0x00, 0x00}, {{0x02, 0x100, {}}, {0x03, 0x101, Descriptor(0x0A, Text("deu\x01"))}});
  auto pmt = Parsed<CProgramMapTable>({payload});
  EXPECT_EQ(pmt->m_wPCRPID, 0x100);
  EXPECT_EQ(pmt->m_wProgramInfoLength, 2);
  EXPECT_EQ(pmt->m_pProgramInfoLoop->m_pNext, nullptr);
  EXPECT_EQ(Streams(*pmt), (std::vector<std::pair<int, int>>{{0x02, 0x100}, {0x03, 0x101}}));
  EXPECT_EQ(pmt->m_pStreams->m_pDescriptors->m_pNext, nullptr);  // ES_info_length 0
  // An ASSERT, because the next line dereferences this pointer.
  ASSERT_NE(pmt->m_pStreams->m_pNext->m_pDescriptors->m_pNext, nullptr);
  EXPECT_EQ(pmt->m_pStreams->m_pNext->m_pDescriptors->m_pNext->m_cDescriptorTag, 0x0A);
}

TEST_F(PsiTablesTest, TwoSectionPmtKeepsTheLastPcrAndAllStreams) {
  auto pmt = Parsed<CProgramMapTable>({
      PmtPayload(0x100, Descriptor(0x09, {0x0B, 0x00, 0xE5, 0x00}), {{0x02, 0x100, {}}}),
      PmtPayload(0x1FF, Descriptor(0x05, Text("HDMV")), {{0x1B, 0x200, {}}, {0x06, 0x201, {}}}),
  });
  EXPECT_EQ(pmt->m_wPCRPID, 0x1FF);
  // Each section has a 6-byte program info loop. The length field holds that of the last section,
  // not the sum 12, while the descriptors of both are collected.
  EXPECT_EQ(pmt->m_wProgramInfoLength, 6);
  EXPECT_EQ(CountDescriptors(*pmt->m_pProgramInfoLoop), 2);
  EXPECT_EQ(Streams(*pmt), (std::vector<std::pair<int, int>>{{0x02, 0x100}, {0x1B, 0x200}, {0x06, 0x201}}));
}

TEST_F(PsiTablesTest, PmtNeverReadsBeyondItsPayload) {
  Bytes loopPastEnd = PmtPayload(0x100, {}, {{0x02, 0x100, {}}});
  // Byte 8 is the low byte of the first stream's ES_info_length: two bytes of PCR PID, two of
  // program_info_length, one of stream type and two of PID come before it.
  loopPastEnd[8] = 0x20;  // ES_info_length 32 with no bytes behind it
  Bytes cutEntry = PmtPayload(0x100, {}, {{0x02, 0x100, {}}, {0x03, 0x101, {}}});
  // Leaves three of the second entry's five bytes, so only the first stream may be listed.
  cutEntry.resize(cutEntry.size() - 2);
  Bytes infoPastEnd = PmtPayload(0x100, {}, {});
  // Byte 3 is the low byte of program_info_length, which now claims 64 bytes that do not exist.
  infoPastEnd[3] = 0x40;
  struct Case {
    const char* name;
    Bytes payload;
    size_t streams;
  } cases[] = {
      {"stream loop past the end", loopPastEnd, 1},
      {"entry cut short", cutEntry, 1},
      {"program info past the end", infoPastEnd, 0},
      {"three bytes", {0xE1, 0x00, 0xF0}, 0},
  };
  for (const Case& k : cases) {
    auto pmt = Parsed<CProgramMapTable>({k.payload});
    EXPECT_EQ(Streams(*pmt).size(), k.streams) << k.name;
    // No case has a descriptor lying wholly inside the payload, so each stream may have only the
    // placeholder head.
    for (const CStreamData* s = pmt->m_pStreams.get(); s; s = s->m_pNext.get())
      EXPECT_EQ(s->m_pDescriptors->m_pNext, nullptr) << k.name;
  }
}

// The parser has to go by the bytes really present, not by m_iLength, or it would read 40 bytes
// from an empty buffer.
TEST_F(PsiTablesTest, SectionWhosePayloadWasFreedReadsAsEmpty) {
  auto pmt = std::make_unique<CProgramMapTable>();
  pmt->m_pSectionPayload.resize(1);
  pmt->m_pSectionPayload[0].m_bReceived = TRUE;
  pmt->m_pSectionPayload[0].m_iLength = 40;  // the length stays, the bytes are gone
  pmt->parseTable();
  EXPECT_EQ(pmt->m_pStreams, nullptr);

  TraceCapture trace;
  // A table without any sections takes another path: it only writes a trace message.
  CProgramMapTable empty;
  empty.parseTable();
  EXPECT_TRUE(trace.Contains("CProgramMapTable::parseTable() m_pSectionPayload = NULL"));
}

TEST_F(PsiTablesTest, CatAndTsdtTakeEachPayloadAsOneLoop) {
  // Tag 0x09 with length 0 fills the whole payload, yet a loop of just two bytes yields no
  // descriptor, as with the PMT's program info.
  auto cat = Parsed<CConditionalAccessTable>({{0x09, 0x00}});
  EXPECT_EQ(cat->m_wDescriptorLoopLength, 2);
  EXPECT_EQ(cat->m_pDescriptorLoop->m_pNext, nullptr);

  Bytes ca = Descriptor(0x09, {0x0B, 0x00, 0xE5, 0x00});
  auto cat2 = Parsed<CConditionalAccessTable>({ca, Concat({ca, ca})});
  // The length is again that of the last payload, two descriptors of 6 bytes, while the list holds
  // the three from both payloads.
  EXPECT_EQ(cat2->m_wDescriptorLoopLength, 12);
  EXPECT_EQ(CountDescriptors(*cat2->m_pDescriptorLoop), 3);

  auto tsdt = Parsed<CTransportStreamDescriptionTable>({Descriptor(0x67, Text("DVB"))});
  ASSERT_NE(tsdt->m_pDescriptorLoop->m_pNext, nullptr);
  // The cast is unchecked and holds only while tag 0x67 is parsed into a CDefaultDescriptor;
  // giving that tag a class of its own means changing this test.
  auto* d = static_cast<CDefaultDescriptor*>(tsdt->m_pDescriptorLoop->m_pNext.get());
  EXPECT_EQ(d->m_pData, Text("DVB"));

  glbSILibController.m_iDumpLevel = 3;
  std::string text = cat2->dump() + tsdt->dump();
  for (const char* line : {"Conditional Access Table:\r\n", "    DescriptorLoopLength: \t12\r\n",
                           "    Descriptor Loop:\r\n", "Transport Stream Descrition Table:\r\n",
                           "    TableID:          0\r\n", "\t\tDefaultDescriptor:\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Counts its living instances, so a test can see whether the list destroys every table.
struct CountedTable : CTableBase {
  static int alive;
  CountedTable() { ++alive; }
  ~CountedTable() override { --alive; }
};
int CountedTable::alive = 0;

TEST_F(PsiTablesTest, DestroyingTheHeadDestroysTheWholeList) {
  std::unique_ptr<CTableBase> head;
  for (int i = 0; i < 3; ++i) {
    auto t = std::make_unique<CountedTable>();
    t->m_wTableIDExtension = static_cast<WORD>(i);
    // Takes ownership of the new table and the old list and returns the new head, which must be
    // stored or the list is lost.
    head = glbSILibController.addTable2List(std::move(t), std::move(head));
  }
  EXPECT_EQ(CountedTable::alive, 3);
  head.reset();
  EXPECT_EQ(CountedTable::alive, 0);

  // A long list goes without recursing once per table.
  for (int i = 0; i < 100000; ++i) {
    auto t = std::make_unique<CTableBase>();
    // Links by hand, each new table in front of the rest. Destruction that recursed per table
    // would go 100000 calls deep and could exhaust the stack.
    t->m_pNextTable = std::move(head);
    head = std::move(t);
  }
  head.reset();
}

TEST_F(PsiTablesTest, TextFormFollowsTheDumpLevel) {
  auto pmt = Parsed<CProgramMapTable>({PmtPayload(0x100, {}, {{0x02, 0x100, Descriptor(0x52, {7})}})});
  // Set by hand, since Parsed() fills in payloads only and no section header from which these ids
  // could come.
  pmt->m_cTableID = 2;
  pmt->m_wTableIDExtension = 5;
  auto pat = Parsed<CProgramAssociationTable>({PatPayload({{5, 0x1000}})});
  // Puts the PMT behind the PAT, so that one dump() call on the head has to print both, in list
  // order.
  pat->m_pNextTable = std::move(pmt);

  glbSILibController.m_iDumpLevel = 3;
  // PIDs are printed in decimal: 0x1000 appears as 4096 and the PCR PID 0x100 as 256.
  std::string text = pat->dump();
  for (const char* line : {"Program Association Table:\r\n", "    Number of Services: \t1\r\n",
                           "      0:  Program Number:    5  Program Map PID: 4096\r\n",
                           "Program Map Table:\r\n", "    TableIDExtension: \t5\r\n",
                           "    PCR-PID: \t\t256\r\n", "        StreamType:    \t2\r\n",
                           "        Second Descriptor Loop:\r\n", "\t\tStreamIdentifierDescriptor:\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_LT(text.find("Program Association Table"), text.find("Program Map Table"));

  // At level 1 the general table fields, such as the last section number, are still printed, while
  // services and PCR PID are left out.
  glbSILibController.m_iDumpLevel = 1;
  text = pat->dump();
  EXPECT_EQ(text.find("Number of Services"), std::string::npos);
  EXPECT_EQ(text.find("PCR-PID"), std::string::npos);
  EXPECT_NE(text.find("    LastSectionNumber:\t0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace si_test
