/*
 * Feeds hand-built descriptor loops to a list head and checks the objects that come out.
 * addDescriptors cuts a loop by its tag and length bytes, has an object of the class for each tag
 * decode the body, and appends it to the chain that starts at the head's m_pNext. The head is only
 * an anchor: it owns the chain and is not itself a decoded descriptor. The tests cover the choice
 * of class, the cutting of loops, the decoding of single fields, bodies that are too short, and
 * the text form.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "si/ApplicationSignallingDescriptor.h"
#include "si/BouquetNameDescriptor.h"
#include "si/CAIdentifierDescriptor.h"
#include "si/CableDeliverySystemDescriptor.h"
#include "si/ContentDescriptor.h"
#include "si/CountryAvailabilityDescriptor.h"
#include "si/DataBroadcastDescriptor.h"
#include "si/DataBroadcastIDDescriptor.h"
#include "si/DefaultDescriptor.h"
#include "si/ErrorDescriptor.h"
#include "si/ExtensionDescriptor.h"
#include "si/LinkageDescriptor.h"
#include "si/NetworkNameDescriptor.h"
#include "si/PrivateDataDescriptor.h"
#include "si/SatelliteDeliverySystemDescriptor.h"
#include "si/ServiceDescriptor.h"
#include "si/ServiceListDescriptor.h"
#include "si/ShortEventDescriptor.h"
#include "si/StreamIdentifierDescriptor.h"
#include "si/TeletextDescriptor.h"
#include "si/TerrestrialDeliverySystemDescriptor.h"
#include "tests/common/TraceCapture.h"
#include "tests/si/SiTestSupport.h"

namespace si_test {
namespace {

using testing_support::TraceCapture;

// Walks the chain behind the head, leaving out the head itself. The pointers are borrowed and die
// with the head.
std::vector<const CDescriptorBase*> List(const CDescriptorBase& head) {
  std::vector<const CDescriptorBase*> out;
  for (const CDescriptorBase* d = head.m_pNext.get(); d; d = d->m_pNext.get()) out.push_back(d);
  return out;
}

// The one descriptor a loop of exactly one descriptor gives.
template <typename T>
const T& One(CDescriptorBase& head, const Bytes& loop) {
  // The head must be fresh, since addDescriptors appends and a second call on the same head would
  // leave two entries. The returned reference points into the head's chain, so the head has to
  // outlive it.
  head.addDescriptors(loop.data(), static_cast<WORD>(loop.size()));
  auto list = List(head);
  EXPECT_EQ(list.size(), 1u);
  const T* d = list.empty() ? nullptr : dynamic_cast<const T*>(list[0]);
  // gtest's ASSERT macros work only in functions returning void, so a missing or wrong object is
  // reported by throwing, which ends the test before a bad reference is used.
  if (!d) throw std::runtime_error("descriptor of another class");
  return *d;
}

// The last two tags, 0x59 and 0x6A, have no class of their own here and must fall back to
// CDefaultDescriptor rather than to a null pointer.
TEST(Descriptor, EachTagGetsItsClass) {
  struct Case {
    BYTE tag;
    const std::type_info& type;
  } cases[] = {
      {0x40, typeid(CNetworkNameDescriptor)}, {0x41, typeid(CServiceListDescriptor)},
      {0x43, typeid(CSatelliteDeliverySystemDescriptor)}, {0x44, typeid(CCableDeliverySystemDescriptor)},
      {0x47, typeid(CBouquetNameDescriptor)}, {0x48, typeid(CServiceDescriptor)},
      {0x49, typeid(CCountryAvailabilityDescriptor)}, {0x4A, typeid(CLinkageDescriptor)},
      {0x4D, typeid(CShortEventDescriptor)}, {0x52, typeid(CStreamIdentifierDescriptor)},
      {0x53, typeid(CCAIdentifierDescriptor)}, {0x54, typeid(CContentDescriptor)},
      {0x56, typeid(CTeletextDescriptor)}, {0x5A, typeid(CTerrestrialDeliverySystemDescriptor)},
      {0x5F, typeid(CPrivateDataSpecifierDescriptor)}, {0x64, typeid(CDataBroadcastDescriptor)},
      {0x66, typeid(CDataBroadcastIDDescriptor)}, {0x6F, typeid(CApplicationSignallingDescriptor)},
      {0x7F, typeid(CExtensionDescriptor)},
      {0x59, typeid(CDefaultDescriptor)}, {0x6A, typeid(CDefaultDescriptor)},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CDescriptorBase> d = CreateDescriptor(c.tag);
    // typeid gives the dynamic type only for an expression of the polymorphic class itself;
    // applied to the pointer it would name the pointer type.
    const CDescriptorBase& made = *d;
    EXPECT_EQ(typeid(made), c.type) << std::hex << int(c.tag);
  }
}

TEST(Descriptor, LoopIsCutIntoDescriptorsInOrder) {
  CDescriptorBase head;
  // Length 5 covers service type 1, an empty provider name (length 0), name length 2 and the
  // letters 0x41 0x42.
  const auto& service = One<CServiceDescriptor>(head, {0x48, 0x05, 0x01, 0x00, 0x02, 0x41, 0x42});
  EXPECT_EQ(service.m_cServiceType, 1);
  EXPECT_EQ(service.m_pServiceProviderName, "");
  EXPECT_EQ(service.m_pServiceName, "AB");

  // Later loops on the same head follow; an empty descriptor at the end of a loop is dropped.
  Bytes loop = Concat({Descriptor(0x52, {3}), Descriptor(0x5F, {0, 0, 0, 0x28}), Descriptor(0x59, {})});
  head.addDescriptors(loop.data(), static_cast<WORD>(loop.size()));
  auto list = List(head);
  // One service descriptor from the first loop plus two from the second; the empty 0x59 is
  // missing.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]->m_cDescriptorTag, 0x52);
  EXPECT_EQ(static_cast<const CPrivateDataSpecifierDescriptor*>(list[2])->m_iPrivateDataSpecifier, 0x28u);
}

TEST(Descriptor, DescriptorThatDoesNotFitEndsTheListWithAnErrorMarker) {
  CDescriptorBase head;
  // The second descriptor claims 0x10 = 16 body bytes but only 6 follow. The marker keeps the
  // claimed tag and length, so the dump can still show what was wrong.
  Bytes loop = Concat({Descriptor(0x52, {1}), {0x4D, 0x10, 1, 2, 3, 4, 5, 6}});
  head.addDescriptors(loop.data(), static_cast<WORD>(loop.size()));
  auto list = List(head);
  ASSERT_EQ(list.size(), 2u);
  const CDescriptorBase& marker = *list[1];
  ASSERT_EQ(typeid(marker), typeid(CErrorDescriptor));
  EXPECT_EQ(list[1]->m_cDescriptorTag, 0x4D);
  EXPECT_EQ(list[1]->m_cDescriptorLength, 16);
  EXPECT_NE(head.dump().find("\t\tERROR-DESCRIPTOR:\r\n"), std::string::npos);

  TraceCapture trace;
  // A null pointer with a non-zero length must be traced and must not be read.
  head.addDescriptors(nullptr, 4);
  EXPECT_TRUE(trace.Contains("CDescriptorBase::addDescriptors() cData = NULL"));
  CDescriptorBase single;
  single.addDescriptors(loop.data(), 1);  // one byte holds no descriptor
  EXPECT_EQ(single.m_pNext, nullptr);
}

TEST(Descriptor, LongLoopsAreBuiltAndFreedWithoutRecursion) {
  Bytes loop;
  // 2000 descriptors of two bytes and one more byte make 4001, which fits the WORD length. The odd
  // byte keeps the last empty descriptor away from the loop's end, where it would be dropped, and
  // is itself too short to become a descriptor.
  for (int i = 0; i < 2000; ++i) loop.insert(loop.end(), {0x52, 0x00});
  loop.push_back(0x52);  // a last byte of its own
  CDescriptorBase head;
  head.addDescriptors(loop.data(), static_cast<WORD>(loop.size()));
  EXPECT_EQ(List(head).size(), 2000u);
  // dump has to get through the whole chain too, and the head frees it when the test ends. One
  // nested call per descriptor would cost 2000 stack frames in either case.
  EXPECT_FALSE(head.dump().empty());
}

TEST(Descriptor, NamesKeepPrintableBytesOfEveryKind) {
  // 0x05 selects a character table, 0x86/0x87 switch emphasis: none is part of the name.
  Bytes name = Concat({{0x05}, Text("Alpha "), {0x86}, Text("Beta"), {0x87}, Text(" yz{~")});
  const std::string expected = "Alpha Beta yz{~";
  CDescriptorBase network, bouquet, service;
  EXPECT_EQ(One<CNetworkNameDescriptor>(network, Descriptor(0x40, name)).m_pNetworkName, expected);
  EXPECT_EQ(One<CBouquetNameDescriptor>(bouquet, Descriptor(0x47, name)).m_pBouquetName, expected);
  // The length bytes count the raw name, control bytes included: 18 bytes go in and 15 characters
  // come out. A decoder that advanced by the filtered length would miss the second name.
  Bytes body = Concat({{0x01, BYTE(name.size())}, name, {BYTE(name.size())}, name});
  const auto& s = One<CServiceDescriptor>(service, Descriptor(0x48, body));
  EXPECT_EQ(s.m_pServiceProviderName, expected);
  EXPECT_EQ(s.m_pServiceName, expected);
}

TEST(Descriptor, LengthsInsideTheBodyAreCutAtItsEnd) {
  CDescriptorBase a, b, c;
  // Provider name claims 9 bytes, 3 are there; no service name length byte is left.
  const auto& service = One<CServiceDescriptor>(a, Descriptor(0x48, {0x19, 0x09, 'P', 'R', 'O'}));
  EXPECT_EQ(service.m_pServiceProviderName, "PRO");
  EXPECT_EQ(service.m_pServiceName, "");
  // Service name claims 200 bytes, 2 are there.
  const auto& cut = One<CServiceDescriptor>(b, Descriptor(0x48, {0x01, 0x00, 200, 'T', 'V'}));
  EXPECT_EQ(cut.m_pServiceName, "TV");
  // The stored length is the corrected 2 and not the claimed 200, so it can be used together with
  // the name.
  EXPECT_EQ(cut.m_cServiceNameLength, 2);

  // The event name fits its length of 4. The text claims 50 bytes, has 5, and is cut in the same
  // way as the service names, again with the length corrected.
  const auto& ev = One<CShortEventDescriptor>(c, Descriptor(0x4D, Concat({Text("eng"), {4}, Text("News"), {50}, Text("Today")})));
  EXPECT_EQ(Bytes(ev.m_cLanguageCode, ev.m_cLanguageCode + 3), Text("eng"));
  EXPECT_EQ(ev.m_pEventName, Text("News"));
  EXPECT_EQ(ev.m_pText, Text("Today"));
  EXPECT_EQ(ev.m_cTextLength, 5);
}

TEST(Descriptor, DeliverySystemsDecodeBcdAndBinary) {
  CDescriptorBase a, b, c;
  // Frequency, orbital position and symbol rate are BCD: 01 92 reads as 192, not 0x0192. Flag byte
  // 0xC5 is 1 10 00 1 01, giving west/east 1, polarisation 2, system 1 and type 1. The last four
  // bytes hold seven symbol rate digits, 0275000, and the FEC in the low nibble.
  const auto& sat = One<CSatelliteDeliverySystemDescriptor>(
      a, Descriptor(0x43, {0x00, 0x00, 0x00, 0x12, 0x01, 0x92, 0xC5, 0x02, 0x75, 0x00, 0x03}));
  EXPECT_EQ(sat.m_iFrequency, 12u);
  EXPECT_EQ(sat.m_wOrbitalPosition, 192);
  EXPECT_EQ(sat.m_cWestEastFlag, 1);
  EXPECT_EQ(sat.m_cPolarization, 2);
  EXPECT_EQ(sat.m_cModulationSystem, 1);
  EXPECT_EQ(sat.m_cModulationType, 1);
  EXPECT_EQ(sat.m_iSymbolRate, 275000u);
  EXPECT_EQ(sat.m_cFECInner, 3);

  // The cable layout uses BCD as well: 03 46 00 00 is 3460000, and 00 69 00 0 is 69000 with FEC 5
  // in the remaining nibble. The outer FEC is the low nibble of 0xF2.
  const auto& cable = One<CCableDeliverySystemDescriptor>(
      b, Descriptor(0x44, {0x03, 0x46, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x69, 0x00, 0x05}));
  EXPECT_EQ(cable.m_iFrequency, 3460000u);
  EXPECT_EQ(cable.m_cFECOuter, 2);
  EXPECT_EQ(cable.m_cModulation, 3);
  EXPECT_EQ(cable.m_iSymbolRate, 69000u);
  EXPECT_EQ(cable.m_cFECInner, 5);

  // The terrestrial frequency is plain binary, so 0x0110 is 272. 0x91 splits into 10 010 001 for
  // constellation, hierarchy and HP code rate, and 0x4B into 010 01 01 1 for LP code rate, guard
  // interval, transmission mode and the other-frequency flag.
  const auto& ter = One<CTerrestrialDeliverySystemDescriptor>(
      c, Descriptor(0x5A, {0x00, 0x00, 0x01, 0x10, 0x1F, 0x91, 0x4B, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(ter.m_iCentreFrequency, 272u);
  EXPECT_EQ(ter.m_cBandwidth, 0);
  EXPECT_EQ(ter.m_cConstellation, 2);
  EXPECT_EQ(ter.m_cHierarchyInformation, 2);
  EXPECT_EQ(ter.m_cCodeRateHPStream, 1);
  EXPECT_EQ(ter.m_cCodeRateLPStream, 2);
  EXPECT_EQ(ter.m_cGuardInterval, 1);
  EXPECT_EQ(ter.m_cTransmissionMode, 1);
  EXPECT_EQ(ter.m_cOtherFrequencyFlag, 1);
}

// Byte 6 of the satellite descriptor: west/east, polarisation, roll-off, system, modulation.
TEST(Descriptor, SatelliteDeliveryKeepsTheRollOff) {
  const struct {
    BYTE flags;
    BYTE rollOff, system, modulation;
  } cases[] = {{0x86, 0, 1, 2}, {0x8E, 1, 1, 2}, {0x95, 2, 1, 1}, {0x19, 3, 0, 1}, {0x01, 0, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.flags));
    CDescriptorBase head;
    const auto& sat = One<CSatelliteDeliverySystemDescriptor>(
        head, Descriptor(0x43, {0x01, 0x25, 0x51, 0x50, 0x01, 0x92, c.flags, 0x02, 0x20, 0x00,
                                0x04}));
    EXPECT_EQ(sat.m_iFrequency, 1255150u);
    EXPECT_EQ(sat.m_cRollOff, c.rollOff);
    EXPECT_EQ(sat.m_cModulationSystem, c.system);
    EXPECT_EQ(sat.m_cModulationType, c.modulation);
    EXPECT_EQ(sat.m_cFECInner, 4);
  }
}

// The extension descriptor keeps its tag extension and body; a T2 delivery system descriptor
// (0x04) gives its pipe and system id from the four fixed bytes, with or without the cells.
TEST(Descriptor, ExtensionDescriptorsAndTheT2Delivery) {
  struct Case {
    Bytes body;
    bool t2;
    BYTE extension, plp;
    WORD system;
  } cases[] = {
      {{0x04, 0x01, 0x20, 0x01}, true, 0x04, 1, 0x2001},
      // SISO, 8 MHz, guard and mode, one cell of one centre frequency, no sub-cells.
      {{0x04, 0x02, 0x00, 0x07, 0x08, 0x40, 0x00, 0x01, 0x04, 0x1D, 0x30, 0xC0, 0x00}, true,
       0x04, 2, 0x0007},
      {{0x04, 0x03, 0x20}, false, 0x04, 0, 0},  // too short for the fixed part
      {{0x06, 0x01, 0x02, 0x03}, false, 0x06, 0, 0},  // another extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.size());
    CDescriptorBase head;
    const auto& d = One<CExtensionDescriptor>(head, Descriptor(0x7F, c.body));
    EXPECT_EQ(d.IsT2DeliverySystem(), c.t2);
    EXPECT_EQ(d.m_cTagExtension, c.extension);
    EXPECT_EQ(d.m_cPlpId, c.plp);
    EXPECT_EQ(d.m_wT2SystemId, c.system);
    // The kept data is the whole body, with the tag extension still in front.
    EXPECT_EQ(d.m_pData, c.body);
  }
}

TEST(Descriptor, ShortBodiesKeepWhatTheirClassAllows) {
  struct Case {
    Bytes loop;
    const char* trace;  // nullptr: none
    BYTE keptTag;       // 0: not even tag and length are kept
  } cases[] = {
      {Descriptor(0x43, Bytes(10, 0)), "CSatelliteDeliverySystemDescriptor::setData() cDescLen < 10", 0},
      {Descriptor(0x44, Bytes(10, 0)), "CCableDeliverySystemDescriptor::setData() cDescLen < 10", 0},
      {Descriptor(0x5A, Bytes(9, 0)), "CTerrestrialDeliverySystemDescriptor::setData() cDescLen < 10", 0},
      {Descriptor(0x4A, Bytes(6, 0)), "CLinkageDescriptor::setData() cDescLen < 6", 0},
      {Descriptor(0x56, Bytes(10, 0x20)), nullptr, 0x56},
      {Descriptor(0x5F, Bytes(3, 1)), nullptr, 0x5F},
      {Descriptor(0x64, Bytes(2, 1)), nullptr, 0x64},
      {Descriptor(0x49, {}), nullptr, 0x49},
  };
  for (const Case& c : cases) {
    TraceCapture trace;
    CDescriptorBase head;
    head.addDescriptors(c.loop.data(), static_cast<WORD>(c.loop.size()));
    // A refused body still leaves its object in the list, so positions in the list match the
    // descriptors sent. The lone empty 0x49 counts too, unlike an empty descriptor that closes a
    // longer loop.
    ASSERT_EQ(List(head).size(), 1u) << std::hex << int(c.loop[0]);
    EXPECT_EQ(head.m_pNext->m_cDescriptorTag, c.keptTag) << std::hex << int(c.loop[0]);
    if (c.trace) {
      EXPECT_TRUE(trace.Contains(c.trace)) << c.trace;
    }
  }
  CDescriptorBase head;
  // Five bytes make one whole entry. 0x09 is 00001 001, so the upper five bits give type 1 and the
  // lower three give magazine 1.
  const auto& teletext = One<CTeletextDescriptor>(head, Descriptor(0x56, {'d', 'e', 'u', 0x09, 0x00}));
  EXPECT_EQ(teletext.m_cTeletextType, 1);
  EXPECT_EQ(teletext.m_cTeletextMagazineNumber, 1);
  EXPECT_EQ(teletext.m_cTeletextPageNumber, 0);
}

TEST(Descriptor, ArrayDescriptors) {
  CDescriptorBase a, b, c, d, e;
  // Each entry is two bytes, split into four nibbles that go to four parallel arrays. 0x31 0x4F
  // gives levels 3 and 1 and user nibbles 4 and 15 at index 1.
  const auto& content = One<CContentDescriptor>(a, Descriptor(0x54, {0x20, 0x00, 0x31, 0x4F}));
  EXPECT_EQ(content.m_pContentNibbleLevel1, (Bytes{2, 3}));
  EXPECT_EQ(content.m_pContentNibbleLevel2, (Bytes{0, 1}));
  EXPECT_EQ(content.m_pUserNibble1, (Bytes{0, 4}));
  EXPECT_EQ(content.m_pUserNibble2, (Bytes{0, 15}));

  // An entry is three bytes, a service id and a type. The seventh byte is no whole entry and is
  // left out.
  const auto& list = One<CServiceListDescriptor>(b, Descriptor(0x41, {0x00, 0x01, 0x01, 0x00, 0x02, 0x02, 0x00}));
  EXPECT_EQ(list.m_pServiceIDs, (std::vector<WORD>{1, 2}));
  EXPECT_EQ(list.m_pServiceTypes, (Bytes{1, 2}));

  // Five bytes hold two ids of 16 bits; the trailing 0x09 is ignored.
  const auto& ca = One<CCAIdentifierDescriptor>(c, Descriptor(0x53, {0x0B, 0x00, 0x17, 0x02, 0x09}));
  EXPECT_EQ(ca.m_pCASystemID, (std::vector<WORD>{0x0B00, 0x1702}));

  // The top bit of 0x80 is the flag. Seven letters make two codes, DEU and AUT, and the spare C is
  // dropped. The arrays are split by letter position and not by country, so the first holds D and
  // A and the third U and T.
  const auto& country = One<CCountryAvailabilityDescriptor>(d, Descriptor(0x49, Concat({{0x80}, Text("DEUAUTC")})));
  EXPECT_EQ(country.m_cCountryAvailabilityFlag, 1);
  EXPECT_EQ(country.m_cCountryCodeLength, 2);
  EXPECT_EQ(country.m_pCountryCode1, Text("DA"));
  EXPECT_EQ(country.m_pCountryCode3, Text("UT"));

  const auto& id = One<CDataBroadcastIDDescriptor>(e, Descriptor(0x66, {0x00, 0xF0, 0x01, 0x02}));
  EXPECT_EQ(id.m_wDataBroadcastID, 0x00F0);
  EXPECT_EQ(id.m_pIDSelectorBytes, (Bytes{1, 2}));
}

TEST(Descriptor, DataBroadcastNeedsRoomForLanguageAndTextLength) {
  CDescriptorBase a, b, c;
  // Eight bytes is the least that holds everything: id (2), component tag, selector length 0,
  // language (3) and text length 0.
  const auto& full = One<CDataBroadcastDescriptor>(a, Descriptor(0x64, Concat({{0x00, 0x05, 0x07, 0x00}, Text("ger"), {0x00}})));
  EXPECT_EQ(full.m_wDataBroadcastID, 5);
  EXPECT_EQ(full.m_cComponentTag, 7);
  EXPECT_EQ(Bytes(full.m_cLanguageCode, full.m_cLanguageCode + 3), Text("ger"));
  EXPECT_TRUE(full.m_pText.empty());

  TraceCapture trace;
  // One byte fewer removes the text length. The language is then left at zero as well, although
  // its three letters are present.
  const auto& cut = One<CDataBroadcastDescriptor>(b, Descriptor(0x64, Concat({{0x00, 0x05, 0x07, 0x00}, Text("ger")})));
  EXPECT_TRUE(trace.Contains("CDataBroadcastDescriptor::setData() Absturtz verhindert!"));
  EXPECT_EQ(cut.m_cLanguageCode[0], 0);

  // Two selector bytes push language and text back, so their place has to be worked out from the
  // selector length.
  const auto& text = One<CDataBroadcastDescriptor>(
      c, Descriptor(0x64, Concat({{0x01, 0x23, 0x01, 0x02, 0xAA, 0xBB}, Text("eng"), {0x02}, Text("hi")})));
  EXPECT_EQ(text.m_pSelectorBytes, (Bytes{0xAA, 0xBB}));
  EXPECT_EQ(text.m_pText, Text("hi"));
}

TEST(Descriptor, LinkageWithMobileHandOver) {
  CDescriptorBase a, b, c;
  Bytes ids = {0x00, 0x01, 0x00, 0x02, 0x00, 0x03};
  // Type 0x08 switches on the hand-over fields. The next byte, 0x10, holds the hand-over type in
  // its upper nibble and the origin type in its lowest bit; network id and initial service id
  // follow, and what is left is private data.
  const auto& handOver = One<CLinkageDescriptor>(
      a, Descriptor(0x4A, Concat({ids, {0x08, 0x10, 0x12, 0x34, 0x56, 0x78, 0xEE}})));
  EXPECT_EQ(handOver.m_wServiceID, 3);
  EXPECT_EQ(handOver.m_cHandOverType, 1);
  EXPECT_EQ(handOver.m_cOriginType, 0);
  EXPECT_EQ(handOver.m_wNetworkID, 0x1234);
  EXPECT_EQ(handOver.m_wInitialServiceID, 0x5678);
  EXPECT_EQ(handOver.m_pPrivateData, (Bytes{0xEE}));

  // The hand-over fields the body lacks stay 0.
  const auto& cut = One<CLinkageDescriptor>(b, Descriptor(0x4A, Concat({ids, {0x08, 0x10, 0x12}})));
  EXPECT_EQ(cut.m_wNetworkID, 0);
  // One byte is too little for the 16-bit network id, so it is not consumed and ends up as private
  // data.
  EXPECT_EQ(cut.m_pPrivateData, (Bytes{0x12}));

  // With type 0x04 there are no hand-over fields, and all 20 bytes after it are private data. They
  // are enough to make the dump break its hex rows, which the search below looks for.
  const auto& plain = One<CLinkageDescriptor>(c, Descriptor(0x4A, Concat({ids, {0x04}, Bytes(20, 0x5A)})));
  EXPECT_EQ(plain.m_cPrivateDataLength, 20);
  std::string text = c.dump();
  EXPECT_NE(text.find("5A 5A \r\n\t\t\t\t\t5A 5A"), std::string::npos);
}

TEST(Descriptor, TextFormOfTheServiceDescriptor) {
  CDescriptorBase head;
  One<CServiceDescriptor>(head, Descriptor(0x48, {0x01, 0x01, 'P', 0x02, 'T', 'V'}));
  // The text is compared whole, so spacing, tabs and the \r\n line ends are part of the contract.
  // Length 6 is the type, two length bytes, one provider letter and two name letters.
  EXPECT_EQ(head.dump(),
            "\t\tServiceDescriptor:\r\n"
            "\t\t    DescriptorTag:            \t0x48\r\n"
            "\t\t    DescriptorLength:         \t6\r\n"
            "\t\t    ServiceType:              \t 0x1\r\n"
            "\t\t    ServiceProviderNameLength:\t 0x1\r\n"
            "\t\t    ServiceProviderName:      \tP\r\n"
            "\t\t    ServiceNameLength:\t 0x2\r\n"
            "\t\t    ServiceName:      \tTV\r\n");
}

}  // namespace
}  // namespace si_test
