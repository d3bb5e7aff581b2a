// The host front's turning of host messages into host callbacks, and its DRV commands, fed
// directly: the messages carry what the module sent, so short, oversized and malformed ones are
// among the cases.
#include <gtest/gtest.h>

#include "driver/DVBComnIF.h"
#include "tests/driver/CiHostRig.h"

namespace {

using Bytes = std::vector<BYTE>;

// One row of the table: the raw message, whose first byte is its code, and the complete log it
// must produce. An empty list means that no callback may run.
struct Case {
  const char* what;
  Bytes message;
  std::vector<std::string> lines;
};

class CiHostMessages : public ::testing::Test {
 protected:
  CiHostMessages() : m_front(nullptr, m_log.Callbacks(), FALSE) {}

  // Clears the log first, so the result belongs to this message alone. The log is read right after
  // the call without waiting, so the callbacks must have run before CI_MessageHandler returns.
  std::vector<std::string> Feed(const Bytes& message, BYTE type = 1) {
    m_log.Clear();
    m_front.CI_MessageHandler(1, type, message.data(), static_cast<WORD>(message.size()));
    return m_log.Lines();
  }

  // Must be declared before m_front: members are built in this order and m_front takes its
  // callbacks from the log. Destruction runs the other way, so the log outlives the front that
  // points to it.
  CiHostLog m_log;
  CDVBComnIF m_front;
};

// Slot 1 of the call shows up as slot 0 in the callbacks, while codes 12 and 14 report 255. Counts
// and lengths inside a message are limited to the bytes present: "ids beyond the end" announces 10
// ids but carries two bytes, so one id, 0B00, is reported. Two-byte values are big-endian: 0x01,
// 0x02 in "programs" gives 258.
TEST_F(CiHostMessages, EachMessageReachesItsCallbackWithinItsLength) {
  const Case cases[] = {
      {"module ready", {1, 2, 1, 2, 0x0B, 0x00, 0x01, 0x00, 'C', 'A', 'M', 0},
       {"status 0 2 CAM 0B00,0100"}},
      {"ids beyond the end", {1, 2, 1, 10, 0x0B, 0x00}, {"status 0 2  0B00"}},
      {"name without NUL", {1, 3, 1, 0, 'A', 'B'}, {"status 0 3 AB "}},
      {"ready without count", {1, 3, 1}, {"status 0 3  "}},
      {"inserted", {1, 1, 1}, {"status 0 1"}},
      {"menu", {2, 0, 4, 'T', 0, 'S', 0, 'B', 0, 'I', 0, 0}, {"menu 0 T|S|B|I"}},
      {"menu without texts", {2}, {"menu 0 "}},
      {"list", {3, 0, 3, 'T', 0, 'S', 0, 'B', 0, 0}, {"list 0 T|S|B"}},
      {"enquiry", {5, 1, 4, 'P', 'I', 'N'}, {"text 0 PIN", "input 0 1 4"}},
      {"enquiry cut short", {5}, {"text 0 <none>", "input 0 0 0"}},
      {"close", {9}, {"osd off 0"}},
      {"programs", {12, 0x01, 0x02}, {"ca 255 12 258"}},
      {"module ready (CA)", {13}, {"ca 0 13 0"}},
      {"no CA resource", {14, 5}, {"ca 255 14 5"}},
      {"data longer than sent", {50, 200, 3, 'a'}, {"lsc data 0 3 1"}},
      {"data of no length", {51, 0}, {"lsc data 0 0 0"}},
      {"connect without descriptor", {48, 1}, {"lsc descriptor 0 0 0 0", "lsc connect 0"}},
      {"connect by telephone",
       {48, 1, 0x9F, 0x8C, 0x01, 0x0A, 1, 0x57, 0, 0, 0, 0, 0xAA, 0xBB},
       {"lsc descriptor 0 1 170 187", "lsc connect 0"}},
      {"telephone tag missing", {48, 1, 0x9F, 0x8C, 0x01, 0x0A, 1, 0x58, 0, 0, 0, 0, 0xAA, 0xBB},
       {"lsc descriptor 0 1 0 0", "lsc connect 0"}},
      {"long length field beyond the end", {49, 0, 0x9F, 0x8C, 0x01, 0x84, 1, 2},
       {"lsc descriptor 0 0 0 0"}},
      {"input complete", {6}, {}},
      {"unknown code", {0xE0, 1, 2, 3}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Feed(c.message), c.lines) << c.what;
}

TEST_F(CiHostMessages, EmptyAndForeignMessagesAreIgnored) {
  // The pointer and the length are checked separately: here a null pointer with length 5, below a
  // valid pointer with length 0.
  EXPECT_EQ(m_front.CI_MessageHandler(1, 1, nullptr, 5), 0);
  Bytes empty{1};
  EXPECT_EQ(m_front.CI_MessageHandler(1, 1, empty.data(), 0), 0);
  EXPECT_TRUE(Feed({1, 2, 1}, 2).empty());  // only type 1 is handled
}

TEST(CiHostRawMessages, ARawHandlerTakesEveryMessageUnchanged) {
  // Static because the handler is a lambda without captures and can reach only such storage; it is
  // cleared for the case that the test runs repeatedly in one process.
  static std::vector<std::string> s_raw;
  s_raw.clear();
  CiHostLog log;
  CIHostCallbacks callbacks = log.Callbacks();
  callbacks.RawMessageHandler = [](int slot, int type, const uint8_t* data, int length) {
    s_raw.push_back(std::to_string(slot) + " " + std::to_string(type) + " " +
                    std::to_string(data[0]) + " " + std::to_string(length));
  };
  CDVBComnIF front(nullptr, callbacks, TRUE);
  const Bytes menu{2, 0, 3, 'T', 0, 'S', 0, 'B', 0, 0};
  front.CI_MessageHandler(1, 1, menu.data(), static_cast<WORD>(menu.size()));
  // Slot, type, first byte and length arrive as passed in: the slot stays 1 instead of becoming 0,
  // and all 10 bytes are counted.
  EXPECT_EQ(s_raw, std::vector<std::string>{"1 1 2 10"});
  // The raw handler takes the place of the decoded callbacks, so OnDisplayMenu does not run for
  // this menu.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CiHostMessages, DrvCommandsRefuseWhatTheyDoNotKnow) {
  DrvIoctlRecord record;
  record.operation = 0;  // card detect wants request 1
  EXPECT_EQ(m_front.DrvIoctl(1, DRV_CARD_DETECT, record), -1);
  record.operation = 1;
  EXPECT_EQ(m_front.DrvIoctl(1, DRV_CARD_DETECT, record), 1);
  EXPECT_EQ(record.value, 0);  // no device: no module
  record.operation = 5;
  EXPECT_EQ(m_front.DrvIoctl(1, DRV_CONTROL, record), -1);
  EXPECT_EQ(m_front.DrvIoctl(1, 99, record), -1);
  record.data = nullptr;
  EXPECT_EQ(m_front.DrvIoctl(1, DRV_READ_REG, record), -1);
  EXPECT_EQ(m_front.DrvWrite(1, 4, nullptr), -1);
  // Without a device every read is an empty bus.
  BYTE buffer[3] = {};
  // The full count is still returned. The buffer started as zeros, so the 0xFF below was written
  // by the read.
  EXPECT_EQ(m_front.DrvRead(1, 3, buffer), 3);
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(m_front.Open(), 6);  // no CI logic answers
}

}  // namespace
