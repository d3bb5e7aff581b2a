// The DiSEqC request an LNB record sends through the card driver API, as a virtual satellite
// receiver records it, and the demo satellite locking once its input is selected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/BdaApi.h"
#include "platform/core/Path.h"
#include "platform/devices/Devices.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "settings/Lnb.h"
#include "settings/TransponderFile.h"
#include "settings/TuningBlock.h"
#include "tests/platform/devices/TsBuilder.h"
#include "tests/settings/TraceLevels.h"

namespace {

using settings_test::AnyContains;
using settings_test::LinesAtLevel;
using Bytes = std::vector<uint8_t>;

// Type 2 sends the four-byte DiSEqC message, type 1 the tone burst alone. A new CLnb has type 0,
// which still sends the message.
constexpr int kTypeDiseqc = 2;
constexpr int kTypeToneBurst = 1;

// The tests send through the driver handle and read the outcome from the virtual receiver behind
// it. Receiver s is the satellite card that records the requests; d is the hybrid card whose
// driver refuses them.
class DiseqcSend : public tsb::ReceiversFixture {
 protected:
  void SetUp() override {
    UseReceivers("[receiver s]\nfamily = 3\nnetwork = DVB-S\n[receiver d]\nfamily = 2\n");
    m_handle = bdaapiOpen(DEVICE_FAMILY_USB2, 0);
    ASSERT_NE(m_handle, BDAAPI_INVALID_HANDLE);
    m_receiver = platform::FindVirtualReceiver("s");
    ASSERT_NE(m_receiver, nullptr);
  }
  void TearDown() override {
    bdaapiClose(m_handle);
    m_receiver.reset();
    tsb::ReceiversFixture::TearDown();
  }
  // A snapshot by value, so it has to be fetched again after each send.
  platform::VirtualReceiver::State State() const { return m_receiver->GetState(); }

  BDAAPI_HANDLE m_handle = BDAAPI_INVALID_HANDLE;
  std::shared_ptr<platform::VirtualReceiver> m_receiver;
};

TEST_F(DiseqcSend, CommittedSwitchBytesForEveryInputBandAndPolarisation) {
  // The last byte is 0xF0 plus 4 for each input step, plus 2 for polarisation 1 or 3, plus 1 from
  // 11700000 kHz up. Input 2, 11700000 and polarisation 1 give 0xF0 + 8 + 2 + 1 = 0xFB. The two
  // frequencies lie directly on either side of the band limit.
  struct Case {
    int input;
    unsigned frequency;
    int polarisation;
    uint8_t data;
  } cases[] = {
      {0, 11699999, 1, 0xF2}, {0, 11699999, 2, 0xF0}, {0, 11699999, 3, 0xF2}, {0, 11699999, 4, 0xF0},
      {0, 11700000, 1, 0xF3}, {0, 11700000, 2, 0xF1}, {0, 11700000, 3, 0xF3}, {0, 11700000, 4, 0xF1},
      {1, 11699999, 1, 0xF6}, {1, 11699999, 2, 0xF4}, {1, 11699999, 3, 0xF6}, {1, 11699999, 4, 0xF4},
      {1, 11700000, 1, 0xF7}, {1, 11700000, 2, 0xF5}, {1, 11700000, 3, 0xF7}, {1, 11700000, 4, 0xF5},
      {2, 11699999, 1, 0xFA}, {2, 11699999, 2, 0xF8}, {2, 11699999, 3, 0xFA}, {2, 11699999, 4, 0xF8},
      {2, 11700000, 1, 0xFB}, {2, 11700000, 2, 0xF9}, {2, 11700000, 3, 0xFB}, {2, 11700000, 4, 0xF9},
      {3, 11699999, 1, 0xFE}, {3, 11699999, 2, 0xFC}, {3, 11699999, 3, 0xFE}, {3, 11699999, 4, 0xFC},
      {3, 11700000, 1, 0xFF}, {3, 11700000, 2, 0xFD}, {3, 11700000, 3, 0xFF}, {3, 11700000, 4, 0xFD},
  };
  // The receiver keeps its messages for the whole test, so the count must grow by exactly one per
  // send; a doubled or missing message shows at the row that caused it.
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << " " << c.frequency << " " << c.polarisation);
    CLnb lnb;
    lnb.SetDiseqcPos(c.input, kTypeDiseqc);
    ASSERT_TRUE(lnb.SendDiseqc(m_handle, c.polarisation, c.frequency));
    EXPECT_EQ(lnb.ToneBurst, 0);
    auto state = State();
    ASSERT_EQ(state.diseqcMessages.size(), ++sent);
    EXPECT_EQ(state.diseqcMessages.back(), (Bytes{0xE0, 0x10, 0x38, c.data}));
    EXPECT_EQ(state.port, c.input);
    EXPECT_EQ(static_cast<int>(state.polarisation), c.polarisation);
    EXPECT_TRUE(state.bursts.empty());
  }
}

TEST_F(DiseqcSend, ARecordWithoutSwitchingStillSelectsInputAAndTracesTheMessage) {
  CLnb lnb;  // TypeDiseqc 0, input 0
  // 11836000 kHz is in the high band and polarisation 1 adds 2, hence 0xF0 + 2 + 1 = 0xF3 for
  // input A. The message is traced at level 2, the invalid field below at level 1.
  auto lines = LinesAtLevel(2, [&] { EXPECT_TRUE(lnb.SendDiseqc(m_handle, 1, 11836000)); });
  EXPECT_TRUE(AnyContains(lines, "0xE01038F3"));
  EXPECT_EQ(State().diseqcMessages.back(), (Bytes{0xE0, 0x10, 0x38, 0xF3}));
  // A switch field out of range sends input A and says so.
  lnb.TypeDiseqcPos = 7;
  lines = LinesAtLevel(1, [&] { EXPECT_TRUE(lnb.SendDiseqc(m_handle, 2, 10700000)); });
  EXPECT_TRUE(AnyContains(lines, "Invalid DiseqcPos"));
  EXPECT_EQ(State().diseqcMessages.back(), (Bytes{0xE0, 0x10, 0x38, 0xF0}));
}

TEST_F(DiseqcSend, ToneBurstRecordsSendTheBurstAlone) {
  struct Case {
    int input;
    std::vector<uint8_t> bursts;
    int port;
  } cases[] = {{0, {1}, 0}, {1, {1, 2}, 1}, {2, {1, 2}, 1}, {3, {1, 2}, 1}};
  // The rows depend on their order, since they share one receiver: input 0 adds burst 1, input 1
  // adds burst 2, and inputs 2 and 3 leave the list and port 1 as the row before them did. Their
  // sends still report success.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    CLnb lnb;
    lnb.SetDiseqcPos(c.input, kTypeToneBurst);
    ASSERT_TRUE(lnb.SendDiseqc(m_handle, 2, 12000000));
    EXPECT_EQ(lnb.ToneBurst, 1);
    auto state = State();
    EXPECT_TRUE(state.diseqcMessages.empty());
    EXPECT_EQ(state.bursts, c.bursts);  // inputs 2 and 3 have no burst: nothing added
    EXPECT_EQ(state.port, c.port);
    EXPECT_EQ(state.polarisation, platform::Polarisation::Vertical);
  }
  // The flag follows the record's type at every send.
  CLnb lnb;
  // Preset to 1 on a record of type 0, so the 0 below can only come from the send clearing it.
  lnb.ToneBurst = 1;
  ASSERT_TRUE(lnb.SendDiseqc(m_handle, 1, 12000000));
  EXPECT_EQ(lnb.ToneBurst, 0);
}

TEST_F(DiseqcSend, NothingIsSentForABadPolarisationOrHandle) {
  CLnb lnb;
  lnb.SetDiseqcPos(0, kTypeToneBurst);
  for (int polarisation : {0, 5, -1}) {
    auto lines = LinesAtLevel(1, [&] { EXPECT_FALSE(lnb.SendDiseqc(m_handle, polarisation, 1)); });
    EXPECT_TRUE(AnyContains(lines, "CLnb::SendDiseqc() Invalid Polarisation!"));
  }
  EXPECT_EQ(lnb.ToneBurst, 1);  // set before the polarisation is checked
  auto lines =
      LinesAtLevel(2, [&] { EXPECT_FALSE(lnb.SendDiseqc(BDAAPI_INVALID_HANDLE, 1, 11836000)); });
  EXPECT_TRUE(AnyContains(lines, "CLnb::SendDiseqc() INVALID_HANDLE_VALUE"));
  // One look at the end covers all four refused sends, as anything sent would still be in the
  // lists.
  auto state = State();
  EXPECT_TRUE(state.diseqcMessages.empty());
  EXPECT_TRUE(state.bursts.empty());
}

TEST_F(DiseqcSend, ADriverRefusalIsAFailure) {
  // The hybrid card's driver has no DiSEqC; a closed handle has no device.
  BDAAPI_HANDLE hybrid = bdaapiOpen(DEVICE_FAMILY_DORNEX, 0);
  ASSERT_NE(hybrid, BDAAPI_INVALID_HANDLE);
  CLnb lnb;
  auto lines = LinesAtLevel(1, [&] { EXPECT_FALSE(lnb.SendDiseqc(hybrid, 1, 11836000)); });
  EXPECT_TRUE(AnyContains(lines, "bdaapiSetDiSEqCMsg"));
  bdaapiClose(hybrid);
  // Taken away while m_handle is still open, so the failure comes from the driver call and not
  // from the check for an invalid handle.
  platform::RemoveVirtualReceiver("s");
  EXPECT_FALSE(lnb.SendDiseqc(m_handle, 1, 11836000));
}

// The default virtual receivers: the satellite card receives 19.2°E on input A.
class DiseqcDemo : public tsb::ReceiversFixture {
 protected:
  // The devices are reloaded after the file is written and before anything is opened, so that the
  // new receivers are the ones found. The handle carries the DiSEqC requests, while m_device does
  // the tuning.
  void SetUp() override {
    ASSERT_TRUE(platform::WriteDefaultReceiversIni());
    platform::ReloadDevices();
    m_handle = bdaapiOpen(DEVICE_FAMILY_MIREL, 0);
    ASSERT_NE(m_handle, BDAAPI_INVALID_HANDLE);
    m_device = platform::OpenDevicePath("virtual:sat/capture");
    ASSERT_NE(m_device, nullptr);
  }
  void TearDown() override {
    m_device.reset();
    bdaapiClose(m_handle);
    tsb::ReceiversFixture::TearDown();
  }
  // The entry of the shipped 19.2°E list at that frequency, read as the scan reads it.
  static DVBParam Entry(LONG frequencyKHz) {
    const std::string path = platform::JoinPath(LUMIVOX_PROGRAM_DIR, "SatFiles/0192.ini");
    CTransponderFile file(path);
    for (int n = 1; n <= file.GetCount(); ++n) {
      DVBParam block{};
      std::string text;
      double mhz = 0;
      if (file.ReadTransponder(1, 1, 20, n, &block, text, mhz) && block.lFrequency == frequencyKHz)
        return block;
    }
    ADD_FAILURE() << frequencyKHz << " kHz is not in " << path;
    return DVBParam{};
  }
  bool TunesAndLocks(const DVBParam& block, const CLnb& lnb, BOOL useRange) {
    return m_device->Tune(TuneRequestOfBlock(1, block, &lnb, useRange)) &&
           m_device->GetSignal().locked;
  }

  BDAAPI_HANDLE m_handle = BDAAPI_INVALID_HANDLE;
  std::unique_ptr<platform::Device> m_device;
};

TEST_F(DiseqcDemo, TheDemoTranspondersLockOnInputAOnly) {
  for (LONG frequency : {11836000, 12551500}) {
    SCOPED_TRACE(frequency);
    const DVBParam block = Entry(frequency);
    CLnb lnb;
    // Tenths of a degree: 192 is 19.2°E.
    lnb.OrbitalPos = 192;
    // Input B comes first: the same block must fail there and lock on A, so the switch alone makes
    // the difference. useRange is FALSE, which leaves the selection to SendDiseqc.
    lnb.SetDiseqcPos(1, kTypeDiseqc);
    ASSERT_TRUE(lnb.SendDiseqc(m_handle, block.lPolarisation, block.lFrequency));
    EXPECT_FALSE(TunesAndLocks(block, lnb, FALSE));
    lnb.SetDiseqcPos(0, kTypeDiseqc);
    ASSERT_TRUE(lnb.SendDiseqc(m_handle, block.lPolarisation, block.lFrequency));
    EXPECT_TRUE(TunesAndLocks(block, lnb, FALSE));
  }
}

TEST_F(DiseqcDemo, WithoutDiseqcRequestsTheTunerSelectsTheInputFromTheRange) {
  auto receiver = platform::FindVirtualReceiver("sat");
  ASSERT_NE(receiver, nullptr);
  const DVBParam block = Entry(11836000);
  CLnb lnb;
  lnb.SetDiseqcPos(1, kTypeDiseqc);  // range 1: position B
  // With useRange TRUE the tune itself sends the message, without a call of SendDiseqc. Position B
  // gives 0xF0 + 4 + 2 + 1 = 0xF7; position A below lacks the 4 and gives 0xF3.
  EXPECT_FALSE(TunesAndLocks(block, lnb, TRUE));
  EXPECT_EQ(receiver->GetState().diseqcMessages.back(), (Bytes{0xE0, 0x10, 0x38, 0xF7}));
  lnb.SetDiseqcPos(0, kTypeDiseqc);  // range 0: position A
  EXPECT_TRUE(TunesAndLocks(block, lnb, TRUE));
  EXPECT_EQ(receiver->GetState().diseqcMessages.back(), (Bytes{0xE0, 0x10, 0x38, 0xF3}));
  // Range -1 (no switching) sends nothing; the input stays where it is.
  const size_t sent = receiver->GetState().diseqcMessages.size();
  // This lock depends on the step before, which left the receiver on input A. Run straight after
  // the step with position B, the tune would meet the wrong input.
  lnb.SetDiseqcPos(0, 0);
  EXPECT_TRUE(TunesAndLocks(block, lnb, TRUE));
  EXPECT_EQ(receiver->GetState().diseqcMessages.size(), sent);
}

}  // namespace
