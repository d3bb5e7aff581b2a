/*
 * Checks the datagram format of the message bus without a socket: a name, two integers and a
 * payload are encoded into bytes and decoded back. Valid input must survive the trip unchanged.
 * Input that breaks a limit or a length rule must be refused, with the caller's output left as it
 * was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/messages/BusWire_p.h"

namespace {

using platform::bus_detail::DecodeMessage;
using platform::bus_detail::EncodeMessage;
using platform::bus_detail::WireMessage;

// The wParam has eight different bytes and the lParam is negative, so a swapped byte order or a
// lost sign shows up.
std::vector<uint8_t> Encoded(const std::string& name, std::vector<uint8_t> payload = {}) {
  std::vector<uint8_t> d;
  EXPECT_TRUE(EncodeMessage(name, 0x1122334455667788ull, -2, payload, d));
  return d;
}

TEST(BusWire, RoundTripsEveryField) {
  std::vector<uint8_t> payload = {0, 1, 2, 0xFF};
  std::vector<uint8_t> d = Encoded("MSG_Zorb-BDA", payload);
  // The name takes 12 bytes and the payload 4, with no terminator or padding.
  ASSERT_EQ(d.size(), platform::bus_detail::kHeaderSize + 12 + 4);
  WireMessage m;
  ASSERT_TRUE(DecodeMessage(d, m, nullptr));
  EXPECT_EQ(m.name, "MSG_Zorb-BDA");
  EXPECT_EQ(m.wParam, 0x1122334455667788ull);
  EXPECT_EQ(m.lParam, -2);
  EXPECT_EQ(m.payload, payload);
}

TEST(BusWire, EncodeRefusesWhatCannotBeSent) {
  std::vector<uint8_t> d = {7};
  std::vector<uint8_t> big(platform::kMaxBusPayload + 1);
  EXPECT_FALSE(EncodeMessage("", 0, 0, {}, d));
  EXPECT_FALSE(EncodeMessage(std::string(256, 'n'), 0, 0, {}, d));
  EXPECT_FALSE(EncodeMessage("N", 0, 0, big, d));
  // The refused calls left the earlier content alone.
  EXPECT_EQ(d, std::vector<uint8_t>{7});
  // One byte less is exactly kMaxBusPayload, which is still allowed.
  big.pop_back();
  EXPECT_TRUE(EncodeMessage("N", 0, 0, big, d));
}

TEST(BusWire, DecodeRejectsMalformedDatagrams) {
  const std::vector<uint8_t> good = Encoded("NAME", {9, 9});
  auto with = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> d = good;
    d[at] = value;
    return d;
  };
  auto resized = [&](size_t size) {
    std::vector<uint8_t> d = good;
    d.resize(size);
    return d;
  };
  // The name length has its low byte at 6 and its high byte at 7, so 0 and 1 there mean 256.
  struct {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"truncated header", resized(27)},
      {"truncated payload", resized(good.size() - 1)},
      {"trailing byte", resized(good.size() + 1)},
      {"bad magic", with(0, 'X')},
      {"unknown version", with(4, 2)},
      {"zero name length", [&] { auto d = with(6, 0); d[7] = 0; return d; }()},
      {"name length 256", [&] { auto d = with(6, 0); d[7] = 1; return d; }()},
      {"name length beyond data", with(6, 200)},
      {"payload length huge", with(27, 0x80)},
      {"zero byte in name", with(platform::bus_detail::kHeaderSize + 1, 0)},
  };
  for (const auto& c : cases) {
    WireMessage m;
    m.name = "untouched";
    const char* why = nullptr;
    EXPECT_FALSE(DecodeMessage(c.data, m, &why)) << c.what;
    EXPECT_TRUE(why && *why) << c.what;
    EXPECT_EQ(m.name, "untouched") << c.what;
  }
}

}  // namespace
