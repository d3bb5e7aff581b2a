// The IP/MAC notification table: platform descriptors, target IP slash and stream location
// descriptors, and loops whose lengths do not fit the payload.
#include <gtest/gtest.h>

#include "si/IPNotificationTable.h"
#include "tests/si/DvbSections.h"

namespace si_test {
namespace {

using Mac = std::array<BYTE, 6>;

// Builds a payload with platform id 0x123456 and processing order 2, then the platform loop and
// one target and one operational loop per pair, each behind its own 2-byte length. With an empty
// platform loop, the first target length sits at offset 6 and its descriptors start at 8; the
// tests with damaged lengths patch bytes by these offsets.
Bytes IntPayload(const Bytes& platformLoop, const std::vector<std::pair<Bytes, Bytes>>& loops) {
  Bytes p = Concat({{0x12, 0x34, 0x56, 0x02}, Length12(platformLoop.size()), platformLoop});
  for (const auto& [target, operational] : loops)
    p = Concat({p, Length12(target.size()), target, Length12(operational.size()), operational});
  return p;
}

// The original network id is fixed at 1 and the transport stream id at 2; both ids passed in are
// written high byte first.
Bytes StreamLocation(WORD networkId, WORD serviceId, BYTE component) {
  return {BYTE(networkId >> 8), BYTE(networkId), 0x00,     0x01, 0x00, 0x02,
          BYTE(serviceId >> 8), BYTE(serviceId), component};
}

// A slash entry takes 5 bytes, four of address and one of mask length, so this body of 10 holds
// two. An IPv4 multicast MAC is 01:00:5E followed by the low 23 bits of the address.
TEST(IPNotificationTable, TargetAddressesMapToMulticastMACs) {
  CIPNotificationTable table;
  ParsePayloads(table,
                {IntPayload({}, {{Descriptor(0x0F, {239, 1, 2, 3, 24, 239, 0xA8, 0, 1, 32}), {}}})},
                0x4C);
  EXPECT_EQ(table.m_iPlatformID, 0x123456u);
  EXPECT_EQ(table.m_cProcessingOrder, 2);
  ASSERT_EQ(table.m_arNotifications.size(), 1u);
  const auto& slashes = table.m_arNotifications[0]->m_TargetIPSlash.m_arIPSlash;
  ASSERT_EQ(slashes.size(), 2u);
  const auto& first = *slashes[0];
  EXPECT_EQ(first.m_iAddress, 0xEF010203u);
  EXPECT_EQ(first.m_cMaskLength, 24);
  EXPECT_EQ(first.m_cAddressMAC, (Mac{0x01, 0x00, 0x5E, 0x01, 0x02, 0x03}));
  // The /24 mask clears the last address byte before the mapping. The mask is mapped like an
  // address, so 0xFFFFFF00 ends up as 7F FF 00 in the low 23 bits.
  EXPECT_EQ(first.m_cNetworkMAC, (Mac{0x01, 0x00, 0x5E, 0x01, 0x02, 0x00}));
  EXPECT_EQ(first.m_cMaskMAC, (Mac{0x01, 0x00, 0x5E, 0x7F, 0xFF, 0x00}));
  EXPECT_EQ(first.m_szAddress, "239.1.2.3");
  const auto& second = *slashes[1];
  // 0xA8 loses its top bit and becomes 0x28.
  EXPECT_EQ(second.m_cAddressMAC, (Mac{0x01, 0x00, 0x5E, 0x28, 0x00, 0x01}));  // 0xA8 keeps 7 bits
  EXPECT_EQ(second.m_cNetworkMAC, second.m_cAddressMAC);                       // /32
  EXPECT_EQ(second.m_szAddress, "239.168.0.1");
}

// Both ends are edge cases. Shifting a 32-bit value by 32 is undefined in C++, so length 0 cannot
// come from a plain shift by 32 minus the length, and the length byte can exceed 32, which counts
// as 32.
TEST(IPNotificationTable, PrefixMasksOfEveryLength) {
  struct Case {
    BYTE length;
    DWORD mask;
  } cases[] = {{0, 0},
               {1, 0x80000000u},
               {24, 0xFFFFFF00u},
               {31, 0xFFFFFFFEu},
               {32, 0xFFFFFFFFu},
               {33, 0xFFFFFFFFu},
               {255, 0xFFFFFFFFu}};
  for (const Case& c : cases)
    EXPECT_EQ(CIPNotificationTable::PrefixMask(c.length), c.mask) << int(c.length);
}

TEST(IPNotificationTable, DescriptorsOfBothLoops) {
  // A slash descriptor of length 7 consumes 7 bytes: its last 2 body bytes read as the next
  // descriptor (tag 0x00, length 0). Of two stream locations the second one's values stay.
  const Bytes target = Descriptor(0x0F, {10, 0, 0, 1, 8, 0x00, 0x00});
  // The unknown tag 0x55 has to be stepped over by its length for the second stream location to be
  // found.
  const Bytes operational =
      Concat({Descriptor(0x13, StreamLocation(1, 100, 7)), Descriptor(0x55, {1, 2, 3}),
              Descriptor(0x13, StreamLocation(2, 200, 8))});
  CIPNotificationTable table;
  ParsePayloads(table, {IntPayload({}, {{target, operational}, {{}, {}}})}, 0x4C);
  ASSERT_EQ(table.m_arNotifications.size(), 2u);
  const auto& n = *table.m_arNotifications[0];
  ASSERT_EQ(n.m_TargetIPSlash.m_arIPSlash.size(), 1u);
  EXPECT_EQ(n.m_TargetIPSlash.m_arIPSlash[0]->m_szAddress, "10.0.0.1");
  EXPECT_EQ(n.m_wNetworkID, 2);
  EXPECT_EQ(n.m_wOriginalNetworkID, 1);
  EXPECT_EQ(n.m_wTransportStreamID, 2);
  EXPECT_EQ(n.m_wServiceID, 200);
  EXPECT_EQ(n.m_cComponentTag, 8);
  // A pair of empty loops still yields a notification, with its ids left at 0.
  EXPECT_EQ(table.m_arNotifications[1]->m_wServiceID, 0);
}

TEST(IPNotificationTable, PlatformDescriptors) {
  const Bytes name = Descriptor(0x0C, Concat({Text("eng"), Text("Portal")}));
  const Bytes foreign = Descriptor(0x40, Concat({Text("deu"), Text("X")}));
  CIPNotificationTable table;
  ParsePayloads(table, {IntPayload(Concat({name, foreign}), {})}, 0x4C);
  ASSERT_EQ(table.m_arPlatformDescriptors.size(), 2u);
  EXPECT_EQ(table.m_arPlatformDescriptors[0]->m_iDescriptorTag, 0x0C);
  EXPECT_STREQ(table.m_arPlatformDescriptors[0]->m_szLanguageCode, "eng");
  EXPECT_EQ(table.m_arPlatformDescriptors[0]->m_szText, "Portal");
  EXPECT_EQ(table.m_arPlatformDescriptors[1]->m_iDescriptorTag, 0);  // not an INT tag
  EXPECT_EQ(table.m_arPlatformDescriptors[1]->m_szText, "X");

  CIPNotificationTable tiny;  // a platform loop of 3 bytes: one empty record, loop consumed
  ParsePayloads(tiny, {IntPayload({0x0C, 0x01, 'e'}, {{{}, {}}})}, 0x4C);
  ASSERT_EQ(tiny.m_arPlatformDescriptors.size(), 1u);
  EXPECT_EQ(tiny.m_arPlatformDescriptors[0]->m_iDescriptorTag, 0);
  // The notification behind the 3-byte loop is found only if exactly those 3 bytes were consumed.
  EXPECT_EQ(tiny.m_arNotifications.size(), 1u);
}

// A length that is too large is cut at the end of the payload, and whatever is complete up to
// there is still decoded. Each case patches one length or shortens the payload, then compares the
// number of records.
TEST(IPNotificationTable, LoopsThatClaimMoreThanThePayloadEndThere) {
  struct Case {
    const char* name;
    Bytes payload;
    size_t platforms, notifications, slashes;
  };
  Bytes platformTooLong = IntPayload(Descriptor(0x0C, Text("engName")), {});
  platformTooLong[4] = 0xFF;  // 0xFxx bytes claimed
  Bytes targetTooLong = IntPayload({}, {{Descriptor(0x0F, {1, 2, 3, 4, 8}), {}}});
  targetTooLong[6] = 0xFF;  // the target loop claims 0xF07 bytes
  Bytes slashTooLong = IntPayload({}, {{Descriptor(0x0F, {1, 2, 3, 4, 8, 5, 6}), {}}});
  // Offset 8 holds the tag and 9 its length. 200 bytes would be 40 entries of 5, but only 1, 2, 3,
  // 4, 8 forms a whole one, so a single slash is expected.
  slashTooLong[9] = 200;  // the slash descriptor claims 40 entries
  Bytes locationTooLong = IntPayload({}, {{{}, Descriptor(0x13, StreamLocation(1, 2, 3))}});
  // The empty target loop puts the operational length at 8 and the descriptor at 10, so 11 is its
  // length byte, raised from 9 to 90.
  locationTooLong[11] = 90;
  const Case cases[] = {
      {"platform loop", platformTooLong, 1, 0, 0},
      {"target loop", targetTooLong, 0, 1, 1},
      {"slash descriptor", slashTooLong, 0, 1, 1},
      {"stream location", locationTooLong, 0, 1, 0},
      {"header only", {0x00, 0x00, 0x01, 0x00, 0xF0}, 0, 0, 0},
      {"odd last byte", Concat({IntPayload({}, {}), {0xF0}}), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CIPNotificationTable table;
    ParsePayloads(table, {c.payload}, 0x4C);
    EXPECT_EQ(table.m_arPlatformDescriptors.size(), c.platforms);
    EXPECT_EQ(table.m_arNotifications.size(), c.notifications);
    // Summed over all notifications, so a case without any expects 0.
    size_t slashes = 0;
    for (const auto& n : table.m_arNotifications) slashes += n->m_TargetIPSlash.m_arIPSlash.size();
    EXPECT_EQ(slashes, c.slashes);
  }
}

TEST(IPNotificationTable, OnlyTheFirstSectionIsDecoded) {
  CIPNotificationTable table;
  ParsePayloads(table,
                {IntPayload({}, {{Descriptor(0x0F, {1, 2, 3, 4, 8}), {}}}),
                 IntPayload({}, {{Descriptor(0x0F, {5, 6, 7, 8, 8}), {}}})},
                0x4C);
  ASSERT_EQ(table.m_arNotifications.size(), 1u);
  EXPECT_EQ(table.m_arNotifications[0]->m_TargetIPSlash.m_arIPSlash[0]->m_szAddress, "1.2.3.4");
}

}  // namespace
}  // namespace si_test
