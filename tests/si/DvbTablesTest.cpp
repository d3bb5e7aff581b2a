// The DVB SI tables: each one from hand-built sections through the collector and the SI
// controller, then the decoding rules and the bounds of each class on payloads of its own.
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "si/BouquetAssociationTable.h"
#include "si/BouquetNameDescriptor.h"
#include "si/DiscontinuityInformationTable.h"
#include "si/EventInformationTable.h"
#include "si/IPNotificationTable.h"
#include "si/NetworkInformationTableOther.h"
#include "si/NetworkNameDescriptor.h"
#include "si/RunningStatusTable.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "si/SelectionInformationTable.h"
#include "si/ServiceDescriptionTable.h"
#include "si/ServiceDescriptor.h"
#include "si/TimeDateTable.h"
#include "si/TimeOffsetTable.h"
#include "tests/common/TraceCapture.h"
#include "tests/si/DvbSections.h"

namespace si_test {
namespace {

using testing_support::TraceCapture;

// The first two bytes are a day number, 0xC079 = 49273 in the Modified Julian Date count; the
// other three are BCD hours, minutes and seconds.
const Bytes kTime = {0xC0, 0x79, 0x12, 0x45, 0x00};  // 1993-10-13 12:45:00
// 13 body bytes plus tag and length make 15, the loop length that the TOT tests below write out by
// hand.
const Bytes kLocalTimeOffset =
    Descriptor(0x58, {'D', 'E', 'U', 0x02, 0x01, 0x00, 0xC0, 0x79, 0x01, 0x00, 0x00, 0x02, 0x00});

// A null table and a table of another class both end in bad_cast, because dynamic_cast of a null
// pointer is null. The caller's ASSERT_NO_THROW turns that into a failure of the case at hand.
template <class T>
const T& As(const CTableBase* table) {
  const T* t = dynamic_cast<const T*>(table);
  if (!t) throw std::bad_cast();
  return *t;
}

// Connects the global section collector to a fake filter and runs a scan for a recording client. A
// section given to m_Filter then takes the full path through collector and controller into the
// controller's table lists.
class DvbTablesTest : public SiFixture {
 protected:
  void SetUp() override {
    SiFixture::SetUp();
    glbSectionCollector.SetSectionFilter(&m_Filter);
    // SI_NIT_OTHER is not switched on here, yet the NIT test below expects tables of other
    // networks in their own list: asking for SI_NIT covers both.
    for (SiTableKind kind :
         {SI_NIT, SI_BAT, SI_SDT, SI_EIT, SI_TDT, SI_TOT, SI_RST, SI_DIT, SI_SIT, SI_INT})
      m_Client.m_bScan[kind] = TRUE;
    m_Client.startScan();
  }
  FakeSectionFilter m_Filter;
  RecordingClient m_Client;
};

// Sends one section per table kind on its PID and looks at the table that the controller then
// lists for that kind. The checks cover a few fields each, enough to show that the right class
// decoded the section; the finer rules have tests of their own below.
TEST_F(DvbTablesTest, EachTableReachesItsListAsItsClassDecoded) {
  struct Case {
    const char* name;
    WORD pid;
    Bytes section;
    SiTableKind kind;
    std::function<void(const CTableBase*)> check;
  };
  // The cases share one controller, so its lists fill up as the loop runs. Each kind appears once,
  // which makes the head of its list the table just delivered.
  const std::vector<Case> cases = {
      {"NIT", 0x10,
       LongSection(
           0x40, 0x3001, 1, 0, 0,
           TransportStreamTablePayload(Descriptor(0x40, Text("Net")), {{0x0A0B, 0x0C0D, {}}})),
       SI_NIT,
       [](const CTableBase* t) {
         const auto& nit = As<CNetworkInformationTable>(t);
         EXPECT_EQ(typeid(nit), typeid(CNetworkInformationTable));
         EXPECT_EQ(nit.m_wTableIDExtension, 0x3001);
         // The first descriptor is at m_pNext, since m_pNetworkDescriptors itself is only the head
         // of the list.
         EXPECT_EQ(static_cast<CNetworkNameDescriptor*>(nit.m_pNetworkDescriptors->m_pNext.get())
                       ->m_pNetworkName,
                   "Net");
         ASSERT_NE(nit.m_pTransportStreams, nullptr);
         EXPECT_EQ(nit.m_pTransportStreams->m_wOriginalNetworkID, 0x0C0D);
       }},
      {"NIT other", 0x10,
       LongSection(0x41, 0x3002, 0, 0, 0, TransportStreamTablePayload({}, {{0x0102, 0x0304, {}}})),
       SI_NIT_OTHER,
       [](const CTableBase* t) {
         const auto& nit = As<CNetworkInformationTableOther>(t);
         ASSERT_NE(nit.m_pTransportStreams, nullptr);
         EXPECT_EQ(nit.m_pTransportStreams->m_wTransportStreamID, 0x0102);
       }},
      {"BAT", 0x11,
       LongSection(0x4A, 0x0055, 0, 0, 0,
                   TransportStreamTablePayload(Descriptor(0x47, Text("Bouquet")), {{1, 2, {}}})),
       SI_BAT,
       [](const CTableBase* t) {
         const auto& bat = As<CBouquetAssociationTable>(t);
         EXPECT_EQ(Tags(bat.m_pBouquetDescriptorsLoop.get()), std::vector<BYTE>{0x47});
         // Tag, length and the seven letters of "Bouquet".
         EXPECT_EQ(bat.m_wBouquetDescriptorsLength, 9);
       }},
      {"SDT", 0x11,
       Sdt(0x42, 0x0A0B, 0x0C0D, {{0x0102, 0x03, 0x90, ServiceDescriptor(1, "P", "TV")}}), SI_SDT,
       [](const CTableBase* t) {
         const auto& sdt = As<CServiceDescriptionTable>(t);
         EXPECT_EQ(sdt.m_wOriginalNetworkID, 0x0C0D);
         ASSERT_NE(sdt.m_pServices, nullptr);
         EXPECT_EQ(sdt.m_pServices->m_wServiceID, 0x0102);
         // Flags 0x03 set both EIT bits. Status 0x90 is 100 1 in its upper nibble: running status
         // 4 and free_CA_mode 1.
         EXPECT_EQ(sdt.m_pServices->m_cEITScheduleFlag, 1);
         EXPECT_EQ(sdt.m_pServices->m_cEITPresentFollowingFlag, 1);
         EXPECT_EQ(sdt.m_pServices->m_cRunningStatus, 4);
         EXPECT_EQ(sdt.m_pServices->m_cFreeCAMode, 1);
       }},
      {"EIT", 0x12,
       LongSection(0x4E, 0x0102, 0, 0, 0,
                   EitPayload(0x0A0B, 0x0C0D, {{7, kTime, {0x01, 0x30, 0x00}, 0x40, {}}})),
       SI_EIT,
       [](const CTableBase* t) {
         const auto& eit = As<CEventInformationTable>(t);
         EXPECT_EQ(eit.m_cTableID, 0x4E);
         ASSERT_NE(eit.m_pEvents, nullptr);
         EXPECT_EQ(eit.m_pEvents->m_wEventID, 7);
         EXPECT_EQ(Bytes(eit.m_pEvents->m_pStartTime.begin(), eit.m_pEvents->m_pStartTime.end()),
                   kTime);
         // 0x40 is 010 0 in the upper nibble, hence 2.
         EXPECT_EQ(eit.m_pEvents->m_cRunningStatus, 2);
       }},
      {"TDT", 0x14, ShortSection(0x70, kTime), SI_TDT,
       [](const CTableBase* t) {
         const auto& tdt = As<CTimeDateTable>(t);
         EXPECT_EQ(Bytes(tdt.m_pUTCTime.begin(), tdt.m_pUTCTime.end()), kTime);
       }},
      {"TOT", 0x14,
       ShortSectionWithCrc(0x73,
                           Concat({kTime, Length12(kLocalTimeOffset.size()), kLocalTimeOffset})),
       SI_TOT,
       [](const CTableBase* t) {
         const auto& tot = As<CTimeOffsetTable>(t);
         EXPECT_EQ(Bytes(tot.m_pUTCTime.begin(), tot.m_pUTCTime.end()), kTime);
         EXPECT_EQ(Tags(tot.m_pDescriptorsLoop.get()), std::vector<BYTE>{0x58});
       }},
      {"RST", 0x13, ShortSection(0x71, {0, 1, 0, 2, 0, 3, 0, 4, 0xFC}), SI_RST,
       [](const CTableBase* t) {
         const auto& rst = As<CRunningStatusTable>(t);
         // Nine bytes make one entry: four ids of 16 bits and a status byte. The event id is the
         // last of the four.
         EXPECT_EQ(rst.m_iNumberOfEvents, 1);
         EXPECT_EQ(rst.m_pEventID, std::vector<WORD>{4});
       }},
      {"DIT", 0x1E, ShortSection(0x7E, {0x80}), SI_DIT,
       [](const CTableBase* t) {
         EXPECT_EQ(As<CDiscontinuityInformationTable>(t).m_cTransitionFlag, 1);
       }},
      {"SIT", 0x1F,
       LongSection(0x7F, 0xFFFF, 0, 0, 0, Concat({Length12(0), {0x01, 0x02}, Length12(0)})), SI_SIT,
       [](const CTableBase* t) {
         const auto& sit = As<CSelectionInformationTable>(t);
         // The service needs only its id and an empty descriptor loop, four bytes in all.
         ASSERT_NE(sit.m_pServices, nullptr);
         EXPECT_EQ(sit.m_pServices->m_wServiceID, 0x0102);
       }},
      {"INT", 1900,
       LongSection(0x4C, 0x0100, 0, 0, 0,
                   Concat({{0x00, 0x00, 0x07, 0x00},
                           Length12(0),
                           Length12(7),
                           Descriptor(0x0F, {239, 1, 2, 3, 24}),
                           Length12(0)})),
       SI_INT,
       [](const CTableBase* t) {
         const auto& in = As<CIPNotificationTable>(t);
         EXPECT_EQ(in.m_iPlatformID, 7u);
         ASSERT_EQ(in.m_arNotifications.size(), 1u);
         ASSERT_EQ(in.m_arNotifications[0]->m_TargetIPSlash.m_arIPSlash.size(), 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(m_Filter.Deliver(c.pid, c.section));
    // GetTableList returns the first table of the kind; the controller keeps ownership, so the
    // pointer is only borrowed for the checks.
    const CTableBase* t = glbSILibController.GetTableList(c.kind);
    ASSERT_NE(t, nullptr);
    // An ASSERT that fails inside a check leaves only that lambda, and the loop then goes on with
    // the next case.
    ASSERT_NO_THROW(c.check(t));
    EXPECT_EQ(t->dump().empty(), c.kind == SI_INT);  // the INT has no text form
  }
  // The client must have been told of as many tables as were sent.
  EXPECT_EQ(m_Client.m_Seen.size(), cases.size());
}

// Table ids 0x42 and 0x46 both end up under SI_SDT, so the stored table id is what tells them
// apart. The newest table stands at the front, which is why 0x46 comes first.
TEST_F(DvbTablesTest, SdtOfOtherTransportStreamsSharesTheListAndKeepsItsTableId) {
  m_Filter.Deliver(0x11, Sdt(0x42, 1, 9, {{1, 0, 0, {}}}));
  m_Filter.Deliver(0x11, Sdt(0x46, 2, 9, {{2, 0, 0, {}}}));
  std::vector<BYTE> ids;
  for (const CTableBase* t = glbSILibController.GetTableList(SI_SDT); t; t = t->m_pNextTable.get())
    ids.push_back(t->m_cTableID);
  EXPECT_EQ(ids, (std::vector<BYTE>{0x46, 0x42}));
}

// --- NIT and BAT ---------------------------------------------------------------------------

TEST(NetworkInformationTable, LoopsOfAllSectionsInOrder) {
  // Descriptors and transport streams of later sections are added behind those of earlier ones.
  // The two length members are simply overwritten by each section: 9 is the second section's
  // descriptor of 2 + 7 bytes, and 12 its two entries of 6 bytes.
  CNetworkInformationTable nit;
  ParsePayloads(
      nit,
      {TransportStreamTablePayload(Descriptor(0x40, Text("A")), {{1, 1, {}}}),
       TransportStreamTablePayload(Descriptor(0x4A, Bytes(7, 0)), {{2, 1, {}}, {3, 1, {}}})},
      0x40);
  EXPECT_EQ(Tags(nit.m_pNetworkDescriptors.get()), (std::vector<BYTE>{0x40, 0x4A}));
  std::vector<WORD> tsids;
  for (auto* ts = nit.m_pTransportStreams.get(); ts; ts = ts->m_pNext.get())
    tsids.push_back(ts->m_wTransportStreamID);
  EXPECT_EQ(tsids, (std::vector<WORD>{1, 2, 3}));
  EXPECT_EQ(nit.m_wNetworkDescriptorsLength, 9);  // the last section's
  EXPECT_EQ(nit.m_wTransportStreamLoopLength, 12);
}

TEST(NetworkInformationTable, NetworkLoopOfTwoBytesIsSkippedButTheEntriesFollow) {
  CNetworkInformationTable nit;
  // The loop holds just a tag and a zero length. Its two bytes yield no descriptor but still have
  // to be stepped over, or the transport stream loop would be read from the wrong place.
  ParsePayloads(nit, {TransportStreamTablePayload({0x40, 0x00}, {{5, 6, {}}})}, 0x40);
  EXPECT_EQ(nit.m_wNetworkDescriptorsLength, 2);
  EXPECT_TRUE(Tags(nit.m_pNetworkDescriptors.get()).empty());
  ASSERT_NE(nit.m_pTransportStreams, nullptr);
  EXPECT_EQ(nit.m_pTransportStreams->m_wTransportStreamID, 5);
}

TEST(NetworkInformationTable, LengthsThatDoNotFitThePayloadAreCut) {
  // Here entries and tsLoopLength describe the damaged payload by itself. A transport stream loop
  // that claims more than is present is dropped as a whole and leaves length 0, while a loop that
  // fits keeps its length even if its last entry is cut.
  struct Case {
    const char* name;
    Bytes payload;
    WORD tsLoopLength;
    size_t entries;
  };
  const Bytes good = TransportStreamTablePayload({}, {{1, 2, {}}});
  Bytes tsLoopTooLong = good;
  // Bytes 0 and 1 are the length of the first loop, bytes 2 and 3 that of the transport stream
  // loop.
  tsLoopTooLong[3] = 0x40;  // 64 bytes claimed, 6 present
  Bytes firstLoopTooLong = good;
  firstLoopTooLong[0] = 0xFF;  // 4095 bytes of network descriptors claimed
  firstLoopTooLong[1] = 0xFF;
  // The loop claims 8 bytes: one entry of 6 and 2 bytes that cannot hold a second one.
  Bytes cutEntry = Concat({Length12(0), Length12(8), {0, 1, 0, 2, 0xF0, 0x00, 0, 3}});
  // The entry's descriptor loop claims 20 bytes where 2 are left.
  Bytes entryLoopTooLong = Concat({Length12(0), Length12(8), {0, 1, 0, 2, 0xF0, 20, 0x52, 0x00}});
  const Case cases[] = {
      {"transport stream loop too long", tsLoopTooLong, 0, 0},
      {"network loop too long", firstLoopTooLong, 0, 0},
      {"entry cut", cutEntry, 8, 1},
      {"entry descriptors too long", entryLoopTooLong, 8, 1},
      {"two bytes", {0xF0, 0x00}, 0, 0},
      {"one byte", {0xF0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNetworkInformationTable nit;
    // It also shows that a damaged section does not stop the decoding of the next one.
    ParsePayloads(nit, {c.payload, good}, 0x40);  // the second section always adds its entry
    size_t entries = 0;
    for (auto* ts = nit.m_pTransportStreams.get(); ts; ts = ts->m_pNext.get()) {
      // The last cases include an entry whose own loop is too long; it stays in the list, but
      // without descriptors.
      EXPECT_TRUE(Tags(ts->m_pDescriptors.get()).empty());
      ++entries;
    }
    EXPECT_EQ(entries, c.entries + 1);
    // Parsed again by itself, because the good section would have overwritten the length with its
    // own 6.
    CNetworkInformationTable alone;
    ParsePayloads(alone, {c.payload}, 0x40);
    EXPECT_EQ(alone.m_wTransportStreamLoopLength, c.tsLoopLength);
  }
}

TEST(NetworkInformationTable, OtherNetworksUseTheSameDecodingAndText) {
  CNetworkInformationTableOther other;
  ParsePayloads(other, {TransportStreamTablePayload(Descriptor(0x40, Text("Far")), {{1, 2, {}}})},
                0x41);
  ASSERT_NE(other.m_pTransportStreams, nullptr);
  // The heading is the same as for the own network, so the text alone does not tell the two
  // classes apart.
  EXPECT_NE(other.dump().find("Network Information Table:\r\n"), std::string::npos);
}

TEST(BouquetAssociationTable, BouquetAndEntryDescriptors) {
  // The same tag is used in both loops, so each descriptor must land in the list of the loop it
  // came from: "Sports" at the bouquet, "Local" at the transport stream.
  CBouquetAssociationTable bat;
  ParsePayloads(bat,
                {TransportStreamTablePayload(Descriptor(0x47, Text("Sports")),
                                             {{0x0A0B, 0x0C0D, Descriptor(0x47, Text("Local"))}})},
                0x4A);
  auto* name = dynamic_cast<CBouquetNameDescriptor*>(bat.m_pBouquetDescriptorsLoop->m_pNext.get());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->m_pBouquetName, "Sports");
  ASSERT_NE(bat.m_pTransportStreams, nullptr);
  EXPECT_EQ(Tags(bat.m_pTransportStreams->m_pDescriptors.get()), std::vector<BYTE>{0x47});
}

TEST(BouquetAssociationTable, MissingSectionBytesStopTheDecoding) {
  TraceCapture trace;
  CBouquetAssociationTable bat;
  // The second section is marked as received but has no bytes. Decoding ends there with a trace,
  // and the entry of the first section is kept.
  ParsePayloads(bat, {TransportStreamTablePayload({}, {{1, 2, {}}}), {}}, 0x4A);
  EXPECT_TRUE(trace.Contains("CBouquetAssociationTable::parseTable() m_pSectionData = NULL"));
  EXPECT_NE(bat.m_pTransportStreams, nullptr);  // what was decoded stays
  // A table that was never given sections takes another way out, with a trace text of its own.
  CBouquetAssociationTable none;
  none.parseTable();
  EXPECT_TRUE(
      trace.Contains("CBouquetAssociationTable::parseTable() m_pSectionPayload = NULL (A)"));
}

// --- SDT ----------------------------------------------------------------------------------

TEST(ServiceDescriptionTable, ServicesOfAllSectionsWithTheirDescriptors) {
  CServiceDescriptionTable sdt;
  // Flags 0x02 set the schedule bit alone, and status 0x20 is 001 0: running status 1, not
  // scrambled. The services of both sections form one list, while the network id is overwritten by
  // each section.
  ParsePayloads(sdt,
                {SdtPayload(9, {{1, 0x02, 0x20, ServiceDescriptor(2, "Radio", "One")}}),
                 SdtPayload(10, {{2, 0x00, 0x00, {}}})},
                0x42);
  EXPECT_EQ(sdt.m_wOriginalNetworkID, 10);  // the last section's
  ASSERT_NE(sdt.m_pServices, nullptr);
  const CServiceData& first = *sdt.m_pServices;
  EXPECT_EQ(first.m_cEITScheduleFlag, 1);
  EXPECT_EQ(first.m_cEITPresentFollowingFlag, 0);
  EXPECT_EQ(first.m_cRunningStatus, 1);
  EXPECT_EQ(first.m_cFreeCAMode, 0);
  auto* service = dynamic_cast<CServiceDescriptor*>(first.m_pDescriptors->m_pNext.get());
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->m_pServiceName, "One");
  ASSERT_NE(first.m_pNext, nullptr);
  EXPECT_EQ(first.m_pNext->m_wServiceID, 2);
}

TEST(ServiceDescriptionTable, LoopsPastThePayloadKeepTheEntryWithoutDescriptors) {
  Bytes tooLong = SdtPayload(9, {{1, 0, 0, ServiceDescriptor(1, "P", "N")}});
  // Byte 6 is the high byte of the first service's loop length, behind three bytes of table
  // header, the service id and the flags. Setting its lowest bit adds 256 to the length, far more
  // than the payload holds.
  tooLong[6] |= 0x01;  // descriptors_loop_length 264
  Bytes cut = Concat({SdtPayload(9, {{1, 0, 0, {}}}), {0x00, 0x02, 0xFC}});  // 3 of 5 bytes
  for (const Bytes& payload : {tooLong, cut}) {
    CServiceDescriptionTable sdt;
    ParsePayloads(sdt, {payload}, 0x42);
    ASSERT_NE(sdt.m_pServices, nullptr);
    EXPECT_EQ(sdt.m_pServices->m_wServiceID, 1);
    EXPECT_TRUE(Tags(sdt.m_pServices->m_pDescriptors.get()).empty());
    // Nothing may be read after the damage: a loop that is too long leaves no known start for a
    // next service, and three bytes are less than a service header.
    EXPECT_EQ(sdt.m_pServices->m_pNext, nullptr);
  }
}

// --- EIT ----------------------------------------------------------------------------------

TEST(EventInformationTable, LastEventWhoseLoopEndsAtThePayloadEndGetsItsDescriptors) {
  // 11 bytes in all: tag, length, language, name length, four letters and an empty text. The
  // descriptor ends exactly where the payload does, so a bounds check that is off by one would
  // lose it.
  const Bytes shortEvent = Descriptor(0x4D, Concat({Text("eng"), {4}, Text("News"), {0}}));
  CEventInformationTable eit;
  ParsePayloads(
      eit,
      {EitPayload(1, 2,
                  {{1, kTime, {0, 30, 0}, 0x00, {}}, {2, kTime, {1, 0, 0}, 0x10, shortEvent}})},
      0x4E);
  ASSERT_NE(eit.m_pEvents, nullptr);
  ASSERT_NE(eit.m_pEvents->m_pNext, nullptr);
  const CEventData& last = *eit.m_pEvents->m_pNext;
  EXPECT_EQ(last.m_cFreeCAMode, 1);
  EXPECT_EQ(Bytes(last.m_pDuration.begin(), last.m_pDuration.end()), (Bytes{1, 0, 0}));
  EXPECT_EQ(Tags(last.m_pDescriptors.get()), std::vector<BYTE>{0x4D});
  // An event without descriptors takes 12 bytes: id (2), start (5), duration (3), status and loop
  // length (2). The sum is 35, and the six bytes in front of the first event are not counted.
  EXPECT_EQ(eit.m_wEventLoopLength, 12 + 12 + shortEvent.size());
}

TEST(EventInformationTable, ShortSectionsHoldNoEvents) {
  TraceCapture trace;
  CEventInformationTable empty;
  // The six fixed bytes alone are a valid payload, so the network id is read although there are no
  // events.
  ParsePayloads(empty, {EitPayload(1, 2, {})}, 0x4E);
  EXPECT_EQ(empty.m_wEventLoopLength, 0);
  EXPECT_EQ(empty.m_pEvents, nullptr);
  EXPECT_EQ(empty.m_wOriginalNetworkID, 2);

  CEventInformationTable truncated;  // header cut, then an event cut after 11 bytes
  Bytes cutEvent = EitPayload(1, 2, {{1, kTime, {0, 30, 0}, 0x00, {}}});
  cutEvent.pop_back();
  // The first payload is shorter than the six fixed bytes. The second has them but only 11 of the
  // 12 bytes of its event; the trace names offset 6, where that event begins.
  ParsePayloads(truncated, {{0x00, 0x01, 0x00}, cutEvent}, 0x4E);
  EXPECT_EQ(truncated.m_pEvents, nullptr);
  EXPECT_TRUE(trace.Contains("CEventInformationTable::parseTable() event cut at byte 6"));
}

// --- TDT, TOT, RST, DIT, SIT ------------------------------------------------------------------

TEST(TimeTables, TimeIsTakenOnlyFromPayloadsOfTheRightSize) {
  CTimeDateTable tdt, shortTdt;
  ParsePayloads(tdt, {kTime}, 0x70);
  // Four bytes instead of five: the time is not taken in part but stays all zero.
  ParsePayloads(shortTdt, {Bytes(kTime.begin(), kTime.end() - 1)}, 0x70);
  EXPECT_EQ(Bytes(tdt.m_pUTCTime.begin(), tdt.m_pUTCTime.end()), kTime);
  EXPECT_EQ(shortTdt.m_pUTCTime, (std::array<BYTE, 5>{}));

  CTimeOffsetTable tot;  // 22 bytes: time, loop length, one 15-byte local time offset descriptor
  ParsePayloads(tot, {Concat({kTime, Length12(15), kLocalTimeOffset})}, 0x73);
  EXPECT_EQ(Bytes(tot.m_pUTCTime.begin(), tot.m_pUTCTime.end()), kTime);
  EXPECT_EQ(tot.m_wDescriptorsLoopLength, 15);
  EXPECT_EQ(Tags(tot.m_pDescriptorsLoop.get()), std::vector<BYTE>{0x58});

  CTimeOffsetTable emptyLoop;  // 7 bytes: nothing is kept, not even the time
  ParsePayloads(emptyLoop, {Concat({kTime, Length12(0)})}, 0x73);
  EXPECT_EQ(emptyLoop.m_pUTCTime, (std::array<BYTE, 5>{}));
  EXPECT_TRUE(Tags(emptyLoop.m_pDescriptorsLoop.get()).empty());

  CTimeOffsetTable loopTooLong;
  // The loop claims 200 bytes and has 15. Only the descriptors are given up here; the time before
  // them is still taken.
  ParsePayloads(loopTooLong, {Concat({kTime, Length12(200), kLocalTimeOffset})}, 0x73);
  EXPECT_EQ(Bytes(loopTooLong.m_pUTCTime.begin(), loopTooLong.m_pUTCTime.end()), kTime);
  EXPECT_TRUE(Tags(loopTooLong.m_pDescriptorsLoop.get()).empty());
}

TEST(RunningStatusTable, WholeEntriesOnlyWithTheLowThreeStatusBits) {
  CRunningStatusTable rst;
  // Two entries of nine bytes and two bytes left over, which must not become a third entry. 0xFC
  // is 11111 100, so masking the reserved upper bits leaves status 4.
  ParsePayloads(rst, {{0, 1, 0, 2, 0, 3, 0, 4, 0xFC, 0, 5, 0, 6, 0, 7, 0, 8, 0x01, 0xAA, 0xBB}},
                0x71);
  EXPECT_EQ(rst.m_iNumberOfEvents, 2);
  EXPECT_EQ(rst.m_pTransportStreamID, (std::vector<WORD>{1, 5}));
  EXPECT_EQ(rst.m_pOriginalNetworkID, (std::vector<WORD>{2, 6}));
  EXPECT_EQ(rst.m_pServiceID, (std::vector<WORD>{3, 7}));
  EXPECT_EQ(rst.m_pRunningStatus, (std::vector<BYTE>{4, 1}));
}

TEST(DiscontinuityInformationTable, TransitionFlagIsTheTopBit) {
  // 0x7F has every bit but the top one set, so a test for "not zero" instead of the top bit would
  // fail on it.
  for (auto [byte, flag] : {std::pair<BYTE, BYTE>{0x80, 1}, {0x7F, 0}, {0xFF, 1}}) {
    CDiscontinuityInformationTable dit;
    ParsePayloads(dit, {{byte}}, 0x7E);
    EXPECT_EQ(dit.m_cTransitionFlag, flag) << int(byte);
  }
  CDiscontinuityInformationTable empty;
  // A section without a byte must leave the flag at 0 and not read past the empty data.
  ParsePayloads(empty, {{}}, 0x7E);
  EXPECT_EQ(empty.m_cTransitionFlag, 0);
}

TEST(SelectionInformationTable, ServicesFollowTheTransmissionInfoLoop) {
  const Bytes info = Descriptor(0x63, {0xC0, 0x10, 0x00});
  // 0x80 | 0x30 is 1 011 0000: a reserved bit, running status 3 and the top of the loop length,
  // whose low byte 5 covers the descriptor of 2 + 3 bytes. The service takes 9 bytes in all, which
  // is the loop length expected below.
  const Bytes service =
      Concat({{0x00, 0x09, BYTE(0x80 | 0x30)}, {0x05}, Descriptor(0x48, {0x01, 0x00, 0x00})});
  CSelectionInformationTable sit;
  ParsePayloads(sit, {Concat({Length12(info.size()), info, service})}, 0x7F);
  EXPECT_EQ(Tags(sit.m_pTransmissionInfoLoop.get()), std::vector<BYTE>{0x63});
  EXPECT_EQ(sit.m_wServiceLoopLength, service.size());
  ASSERT_NE(sit.m_pServices, nullptr);
  EXPECT_EQ(sit.m_pServices->m_wServiceID, 9);
  EXPECT_EQ(sit.m_pServices->m_cRunningStatus, 3);
  EXPECT_EQ(Tags(sit.m_pServices->m_pDescriptors.get()), std::vector<BYTE>{0x48});

  // There is no field for the service loop's length, as it is simply what remains after the info
  // loop. When that loop claims 40 bytes and 5 are present, the remainder must become 0 and not a
  // negative number wrapped to a large one.
  CSelectionInformationTable nothingLeft;  // the info loop claims more than the payload holds
  ParsePayloads(nothingLeft, {Concat({Length12(40), info})}, 0x7F);
  EXPECT_EQ(nothingLeft.m_wServiceLoopLength, 0);
  EXPECT_EQ(nothingLeft.m_pServices, nullptr);
  EXPECT_TRUE(Tags(nothingLeft.m_pTransmissionInfoLoop.get()).empty());
}

// --- Text form -------------------------------------------------------------------------------

TEST_F(DvbTablesTest, TextFormNamesEachTableAndShowsMoreByLevel) {
  struct Case {
    std::unique_ptr<CTableBase> table;
    Bytes payload;
    const char* header;
    const char* level2;  // first line shown from level 2
    const char* level3;  // a line shown from level 3 only
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<CNetworkInformationTable>(),
                   TransportStreamTablePayload(Descriptor(0x40, Text("N")), {{1, 2, {}}}),
                   "Network Information Table:\r\n", "    NetworkDescriptorsLoopLength: \t3\r\n",
                   "        TransportStreamID:           \t1\r\n"});
  // The table id reads 0 because the loop below fills in payload bytes only and never sets
  // m_cTableID.
  cases.push_back({std::make_unique<CBouquetAssociationTable>(),
                   TransportStreamTablePayload({}, {{1, 2, Descriptor(0x47, Text("B"))}}),
                   "Bouquet Association Table:\r\n    TableID:       \t\t0\r\n",
                   "    BouquetDescriptorsLoopLength: \t0\r\n",
                   "        Second Descriptor Loop:\r\n"});
  cases.push_back({std::make_unique<CServiceDescriptionTable>(), SdtPayload(7, {{3, 0, 0, {}}}),
                   "Service Description Table:\r\n", "    OriginalNetworkID: \t7\r\n",
                   "        ServiceID:               \t3\r\n"});
  // The start time is printed byte by byte in decimal without separators: C0 79 12 45 00 becomes
  // 192, 121, 18, 69 and 0. The TDT below prints the same bytes in hex.
  cases.push_back(
      {std::make_unique<CEventInformationTable>(), EitPayload(1, 2, {{5, kTime, {0, 1, 2}, 0, {}}}),
       "Event Information Table:\r\n    TableID:                  \t0\r\n",
       "    TransportStreamID:        \t1\r\n", "        StartTime:            \t19212118690\r\n"});
  cases.push_back({std::make_unique<CTimeDateTable>(), kTime, "Time Date Table:\r\n",
                   "    UTC-Time:       \t\t0xc079124500\r\n\r\n", nullptr});
  cases.push_back({std::make_unique<CTimeOffsetTable>(),
                   Concat({kTime, Length12(15), kLocalTimeOffset}), "Time Offset Table:\r\n",
                   "    DescriptorsLoopLength: \t15\r\n", "    Descriptor Loop:\r\n"});
  cases.push_back({std::make_unique<CRunningStatusTable>(),
                   {0, 1, 0, 2, 0, 3, 0, 4, 5},
                   "Running Status Table:\r\n",
                   "    0: TransportStreamID:   \t1\r\n",
                   nullptr});
  cases.push_back({std::make_unique<CDiscontinuityInformationTable>(),
                   {0x80},
                   "Discontinuity Information Table:\r\n    TableID:          0\r\n",
                   "    TransitionFlag:   1\r\n",
                   nullptr});
  // The one service without descriptors is four bytes long, which gives the service loop length 4.
  cases.push_back({std::make_unique<CSelectionInformationTable>(),
                   Concat({Length12(0), {0, 9, 0x80, 0}}), "Selection Information Table:\r\n",
                   "    TransmissionInfoLoopLength: \t0\r\n", "    ServiceLoopLength: \t4\r\n"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.header);
    // The flag and length of the section are left alone, so parsing has to work from the data
    // itself here.
    c.table->m_pSectionPayload.resize(1);
    c.table->m_pSectionPayload[0].m_pSectionData = c.payload;
    c.table->parseTable();
    // The level belongs to the global controller and not to the table, so it is set back to 1 for
    // each case and read anew by each dump call.
    glbSILibController.m_iDumpLevel = 1;
    const std::string brief = c.table->dump();
    // rfind with start position 0 can match only at the very beginning, so this checks that the
    // text starts with the heading.
    EXPECT_EQ(brief.rfind(c.header, 0), 0u);
    EXPECT_EQ(brief.find(c.level2), std::string::npos);
    glbSILibController.m_iDumpLevel = 2;
    EXPECT_NE(c.table->dump().find(c.level2), std::string::npos);
    // Tables without a level 3 line are done here.
    if (!c.level3) continue;
    // The level is still 2 at this point, so this check has to come before the level is raised.
    EXPECT_EQ(c.table->dump().find(c.level3), std::string::npos);
    glbSILibController.m_iDumpLevel = 3;
    EXPECT_NE(c.table->dump().find(c.level3), std::string::npos);
  }
}

}  // namespace
}  // namespace si_test
