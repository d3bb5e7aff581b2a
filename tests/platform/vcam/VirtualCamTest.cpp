// The virtual CAM at its slot: attribute memory, command interface registers, buffer size
// negotiation, LPDU framing and the module's answers, read the way a host reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/vcam/VirtualCam.h"

namespace {

using platform::VirtualCam;
using Bytes = std::vector<uint8_t>;

// A minimal host on the registers.
class Slot {
 public:
  explicit Slot(platform::VcamConfig config = {}) : cam(std::move(config)) {
    cam.SetClock([this] { return now; });
  }
  uint8_t Status() { return cam.ReadRegister(VirtualCam::REG_COMSTAT); }
  // The command register is written whole; the host keeps what it set (like SW) in a shadow.
  void Command(uint8_t c) {
    command = c;
    cam.WriteRegister(VirtualCam::REG_COMSTAT, c);
  }
  void Configure() {
    cam.Insert();
    cam.WriteAttribute(VirtualCam::kCorAddress, VirtualCam::kConfigIndex);
  }
  // Reads one waiting unit: size registers, then the data register.
  Bytes Read() {
    size_t n = cam.ReadRegister(VirtualCam::REG_SIZE_LOW) | (cam.ReadRegister(VirtualCam::REG_SIZE_HIGH) << 8);
    Bytes out;
    for (size_t i = 0; i < n; ++i) {
      out.push_back(cam.ReadRegister(VirtualCam::REG_DATA));
      if (i + 1 < n) {
        EXPECT_TRUE(Status() & VirtualCam::STA_RE);
      }
    }
    return out;
  }
  void Write(const Bytes& unit) {
    Command(command | VirtualCam::CMD_HC);
    cam.WriteRegister(VirtualCam::REG_SIZE_LOW, unit.size() & 0xFF);
    cam.WriteRegister(VirtualCam::REG_SIZE_HIGH, unit.size() >> 8);
    for (size_t i = 0; i < unit.size(); ++i) {
      cam.WriteRegister(VirtualCam::REG_DATA, unit[i]);
      if (i + 1 < unit.size()) {
        EXPECT_TRUE(Status() & VirtualCam::STA_WE);
      }
    }
    EXPECT_FALSE(Status() & VirtualCam::STA_WE);
    Command(command & ~VirtualCam::CMD_HC);
  }
  // Negotiates the buffer size as a host does after the interface reset.
  void Negotiate(uint16_t hostSize) {
    Command(VirtualCam::CMD_RS);
    Command(VirtualCam::CMD_SR);
    ASSERT_TRUE(Status() & VirtualCam::STA_DA);
    moduleSize = Read();
    Command(VirtualCam::CMD_SW);
    Write({static_cast<uint8_t>(hostSize >> 8), static_cast<uint8_t>(hostSize & 0xFF)});
    Command(0);
  }
  uint32_t now = 0;
  uint8_t command = 0;
  VirtualCam cam;
  Bytes moduleSize;
};

TEST(VirtualCam, SlotAndAttributeMemory) {
  Slot s;
  EXPECT_FALSE(s.cam.IsInserted());
  EXPECT_EQ(s.cam.ReadAttribute(0), 0xFF);
  s.cam.Insert();
  Bytes cis = VirtualCam::DefaultCis();
  for (size_t i = 0; i < cis.size(); ++i) ASSERT_EQ(s.cam.ReadAttribute(2 * i), cis[i]) << i;
  EXPECT_EQ(s.cam.ReadAttribute(2 * cis.size()), 0xFF);
  // registers are not mapped before the COR holds the DVB configuration index
  EXPECT_EQ(s.Status(), 0xFF);
  s.cam.WriteAttribute(VirtualCam::kCorAddress, 0x0E);
  EXPECT_EQ(s.Status(), 0xFF);
  s.cam.WriteAttribute(VirtualCam::kCorAddress, VirtualCam::kConfigIndex);
  EXPECT_EQ(s.cam.ReadAttribute(VirtualCam::kCorAddress), VirtualCam::kConfigIndex);
  EXPECT_EQ(s.Status(), VirtualCam::STA_FR);
  // the reset line starts it afresh
  s.cam.SetReset(true);
  EXPECT_EQ(s.cam.ReadAttribute(0), 0xFF);
  s.cam.SetReset(false);
  EXPECT_FALSE(s.cam.IsConfigured());
  s.cam.Remove();
  EXPECT_EQ(s.cam.ReadAttribute(0), 0xFF);
}

TEST(VirtualCam, NegotiatesTheSmallerBufferSize) {
  struct Case {
    uint16_t module, host, negotiated;
  } cases[] = {{128, 256, 128}, {1024, 256, 256}, {64, 64, 64}};
  for (const Case& c : cases) {
    platform::VcamConfig config;
    config.bufferSize = c.module;
    Slot s(config);
    s.Configure();
    s.Negotiate(c.host);
    EXPECT_EQ(s.moduleSize, (Bytes{static_cast<uint8_t>(c.module >> 8), static_cast<uint8_t>(c.module)}));
    EXPECT_EQ(s.cam.NegotiatedBufferSize(), c.negotiated);
  }
}

TEST(VirtualCam, AnswersCreateTcAndCutsItsUnitsToTheBufferSize) {
  Slot s;
  s.Configure();
  s.Negotiate(16);
  s.Write({0x01, 0x00, 0x82, 0x01, 0x01});  // Create_T_C on tcid 1
  // C_T_C_Reply and a status byte with DA: the module wants to open its resource manager session
  EXPECT_EQ(s.Read(), (Bytes{0x01, 0x00, 0x83, 0x01, 0x01, 0x80, 0x02, 0x01, 0x80}));
  EXPECT_FALSE(s.Status() & VirtualCam::STA_DA);
  s.Write({0x01, 0x00, 0x81, 0x01, 0x01});  // T_RCV
  Bytes tpdu;
  for (int i = 0; i < 3 && (s.Status() & VirtualCam::STA_DA); ++i) {
    Bytes lpdu = s.Read();
    ASSERT_LE(lpdu.size(), 16u);
    ASSERT_EQ(lpdu[0], 0x01);
    tpdu.insert(tpdu.end(), lpdu.begin() + 2, lpdu.end());
    if (!(lpdu[1] & 0x80)) break;
    EXPECT_EQ(lpdu.size(), 16u);  // every part but the last fills the buffer
  }
  // T_Data_Last with open_session_request for the resource manager, then T_SB
  EXPECT_EQ(tpdu, (Bytes{0xA0, 0x07, 0x01, 0x91, 0x04, 0x00, 0x01, 0x00, 0x41, 0x80, 0x02, 0x01, 0x00}));
}

TEST(VirtualCam, BusyModuleKeepsFreeLowForAWhile) {
  Slot s;
  s.Configure();
  s.Negotiate(128);
  s.cam.SetBusy(300);
  EXPECT_FALSE(s.Status() & VirtualCam::STA_FR);
  s.now += 299;
  EXPECT_FALSE(s.Status() & VirtualCam::STA_FR);
  s.now += 1;
  EXPECT_TRUE(s.Status() & VirtualCam::STA_FR);
}

TEST(VirtualCam, SlowAnswersAndWriteErrors) {
  Slot s;
  s.Configure();
  s.Negotiate(128);
  s.cam.SetAnswerDelay(500);
  s.Write({0x01, 0x00, 0x82, 0x01, 0x01});
  EXPECT_FALSE(s.Status() & VirtualCam::STA_DA);
  s.now += 499;
  EXPECT_FALSE(s.Status() & VirtualCam::STA_DA);
  s.now += 1;
  EXPECT_TRUE(s.Status() & VirtualCam::STA_DA);
  s.Read();
  // more bytes than announced: the first two make a unit (an empty TPDU), WE stays up
  s.Command(VirtualCam::CMD_HC);
  s.cam.WriteRegister(VirtualCam::REG_SIZE_LOW, 2);
  s.cam.WriteRegister(VirtualCam::REG_SIZE_HIGH, 0);
  for (int i = 0; i < 3; ++i) s.cam.WriteRegister(VirtualCam::REG_DATA, 0x01);
  EXPECT_TRUE(s.Status() & VirtualCam::STA_WE);
  // reading with nothing there is a read error
  s.cam.ReadRegister(VirtualCam::REG_DATA);
  EXPECT_TRUE(s.Status() & VirtualCam::STA_RE);
  auto events = s.cam.Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "error: malformed TPDU"), events.end());
}

}  // namespace
