/*
 * Checks the bdaapi functions against virtual receivers described in ini text, for device families
 * 1 to 6. UseReceivers sets up the receivers, bdaapiOpen turns a family and an index into a
 * handle, and the calls on it are judged by return code, by the values written out and by the
 * state that FindVirtualReceiver gives for the receiver. BdaApi starts with receivers of all six
 * families, while DeviceNames sets up one receiver per case. Handles from the fixture's Open are
 * closed in TearDown; a test that calls bdaapiOpen itself closes its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "driver/BdaApi.h"
#include "platform/devices/Products.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "tests/platform/devices/TsBuilder.h"

using namespace platform;

namespace {

// One receiver of each family; family 1 twice (one per capture name, the old driver with a
// separate DVB-S tuner device) and family 3 twice.
const char* kAllFamilies =
    "[receiver m]\nproduct = S-7320\ndriver_version = 4.4.10.18\nmac = 02:00:00:0A:0B:0C\n"
    "hw_index = 0\n"
    "[receiver m2]\nfamily = 1\nindex = 1\ncapture_name = zorbMirel2 BDA DVB Capture\n"
    "[receiver d]\nproduct = T-8410\ndriver_version = 1.0.0.14\n"
    "[receiver u]\nproduct = C-8475\nusb_speed = 480\n"
    "[receiver u2]\nproduct = CT-8475\n"
    "[receiver o]\nproduct = PCTV-4XXe-S2\n"
    "[receiver s]\nfamily = 5\n"
    "[receiver h]\nfamily = 6\n";

class BdaApi : public tsb::ReceiversFixture {
 protected:
  // A test may call UseReceivers again with other text; the new set then replaces this one, as the
  // tests with no devices and with the newer driver rely on.
  void SetUp() override { UseReceivers(kAllFamilies); }
  void TearDown() override {
    // Handles are closed while the receivers still exist, before the base fixture's teardown.
    for (BDAAPI_HANDLE h : m_open) bdaapiClose(h);
    tsb::ReceiversFixture::TearDown();
  }
  // A failed open is reported but does not stop the test, and the invalid handle is stored too.
  // That does no harm in TearDown, because bdaapiClose ignores BDAAPI_INVALID_HANDLE.
  BDAAPI_HANDLE Open(DEVICE_FAMILY family, uint32_t index = 0) {
    BDAAPI_HANDLE h = bdaapiOpen(family, index);
    EXPECT_NE(h, BDAAPI_INVALID_HANDLE) << "family " << family << " index " << index;
    m_open.push_back(h);
    return h;
  }
  std::vector<BDAAPI_HANDLE> m_open;
};

TEST_F(BdaApi, CountsOpensAndClosesEveryFamily) {
  EXPECT_EQ(bdaapiGetDeviceCount(1), 2u);  // both capture names count
  EXPECT_EQ(bdaapiGetDeviceCount(2), 1u);
  EXPECT_EQ(bdaapiGetDeviceCount(3), 2u);
  EXPECT_EQ(bdaapiGetDeviceCount(4), 1u);
  EXPECT_EQ(bdaapiGetDeviceCount(5), 1u);
  EXPECT_EQ(bdaapiGetDeviceCount(6), 1u);
  // Families 7 and 0 lie just outside the range 1 to 6 and count as having no devices, not as an
  // error.
  EXPECT_EQ(bdaapiGetDeviceCount(7), 0u);
  EXPECT_EQ(bdaapiGetDeviceCount(0), 0u);
  EXPECT_EQ(bdaapiOpen(7, 0), BDAAPI_INVALID_HANDLE);

  for (DEVICE_FAMILY f = 1; f <= 6; ++f) {
    BDAAPI_HANDLE h = bdaapiOpen(f, 0);
    ASSERT_NE(h, BDAAPI_INVALID_HANDLE) << f;
    uint32_t hw = 99;
    EXPECT_EQ(bdaapiGetHwIdx(h, &hw), BDAAPI_OK) << f;
    bdaapiClose(h);
    // A closed handle has to be recognised as such and give BDAAPI_BAD_HANDLE, rather than reach
    // the device it once stood for.
    EXPECT_EQ(bdaapiGetHwIdx(h, &hw), BDAAPI_BAD_HANDLE) << "closed handle, family " << f;
  }
  BDAAPI_HANDLE second = bdaapiOpen(3, 1);
  ASSERT_NE(second, BDAAPI_INVALID_HANDLE);
  bdaapiClose(second);
  // Family 3 has the two receivers u and u2, so indexes 0 and 1 open and 2 is the first one past
  // the end.
  EXPECT_EQ(bdaapiOpen(3, 2), BDAAPI_INVALID_HANDLE);  // beyond the count
  // Family 1 counts both names but opens only the first one's devices.
  EXPECT_EQ(bdaapiOpen(1, 1), BDAAPI_INVALID_HANDLE);
}

TEST_F(BdaApi, WithoutDevicesEveryOpenFails) {
  // Empty text replaces the fixture's set, leaving no receiver in any family, so index 0 must fail
  // just as 5 does.
  UseReceivers("");
  for (DEVICE_FAMILY f = 1; f <= 6; ++f) {
    EXPECT_EQ(bdaapiGetDeviceCount(f), 0u);
    EXPECT_EQ(bdaapiOpen(f, 0), BDAAPI_INVALID_HANDLE);
    EXPECT_EQ(bdaapiOpen(f, 5), BDAAPI_INVALID_HANDLE);
  }
}

TEST_F(BdaApi, EveryFunctionRefusesAnInvalidHandle) {
  BDAAPI_HANDLE closed = bdaapiOpen(3, 0);
  bdaapiClose(closed);
  uint8_t b;
  uint16_t w;
  uint32_t u;
  int32_t i;
  BDAAPI_DEVICE_NAMES names;
  char text[4] = "abc";
  int n;
  // Each lambda fixes the other arguments and leaves only the handle open, so one loop can run the
  // 21 calls with three bad handles, 63 checks in all. The output variables are shared between the
  // calls because their values are not looked at. Some calls also pass null pointers: the handle
  // must be refused first, since a null DiSEqC message on a good handle gives BDAAPI_FAILED
  // instead.
  std::vector<std::function<int(BDAAPI_HANDLE)>> calls = {
      [&](BDAAPI_HANDLE h) { return bdaapiGetDrvVersion(h, &b, &b, &b, &b); },
      [&](BDAAPI_HANDLE h) { return bdaapiGetMAC(h, &u, &u); },
      [&](BDAAPI_HANDLE h) { return bdaapiGetDeviceIDs(h, &w, &w, &w, &w); },
      [&](BDAAPI_HANDLE h) { return bdaapiGetUSBSpeed(h, &i); },
      [&](BDAAPI_HANDLE h) { return bdaapiGetHwIdx(h, &u); },
      [&](BDAAPI_HANDLE h) { return bdaapiGetDVBTFakeMode(h, &i); },
      [&](BDAAPI_HANDLE h) { return bdaapiGetDevNameAndFEType(h, &names); },
      [&](BDAAPI_HANDLE h) { return bdaapiSetDiSEqCMsg(h, nullptr, 0, 0, 0, 1); },
      [&](BDAAPI_HANDLE h) { return bdaapiSetDVBTAntPwr(h, 1); },
      [&](BDAAPI_HANDLE h) { return bdaapiSetRecordState(h, 1); },
      [&](BDAAPI_HANDLE h) { return bdaapiGetDriverStatus(h, &i, &i, &i, &i, &i, &i, &i); },
      [&](BDAAPI_HANDLE h) { return bdaapiOpenIR(h, nullptr, nullptr); },
      [&](BDAAPI_HANDLE h) { return bdaapiCloseIR(h); },
      [&](BDAAPI_HANDLE h) { return bdaapiOpenCI(h, nullptr); },
      [&](BDAAPI_HANDLE h) { return bdaapiCloseCI(h); },
      [&](BDAAPI_HANDLE h) { return bdaapiStartStopDescrambling(h, 1); },
      [&](BDAAPI_HANDLE h) { return bdaapiCIEnterModuleMenu(h, 0); },
      [&](BDAAPI_HANDLE h) { return bdaapiCIGetSlotStatus(h, 0); },
      [&](BDAAPI_HANDLE h) { return bdaapiCIAnswer(h, 0, "1", 1); },
      [&](BDAAPI_HANDLE h) { return bdaapiCIMenuAnswer(h, 0, 1); },
      [&](BDAAPI_HANDLE h) { return bdaapiCIConvertCharBuf(h, text, 3, &n); },
  };
  for (BDAAPI_HANDLE h : {BDAAPI_HANDLE(nullptr), BDAAPI_INVALID_HANDLE, closed})
    for (size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(calls[k](h), BDAAPI_BAD_HANDLE) << k;
  bdaapiClose(nullptr);
  bdaapiClose(BDAAPI_INVALID_HANDLE);
  bdaapiClose(closed);  // twice: nothing happens
  // This function has no return code to report a bad handle with; an empty string takes its place.
  EXPECT_EQ(bdaapiGetDeviceHandle(closed), "");
}

TEST_F(BdaApi, IdentificationPerFamily) {
  BDAAPI_HANDLE mirel = Open(1), dornex = Open(2), usb = Open(3), orn = Open(6), dss = Open(5);
  uint8_t v[4];
  ASSERT_EQ(bdaapiGetDrvVersion(mirel, &v[0], &v[1], &v[2], &v[3]), BDAAPI_OK);
  EXPECT_EQ((std::vector<uint8_t>(v, v + 4)), (std::vector<uint8_t>{4, 4, 10, 18}));
  ASSERT_EQ(bdaapiGetDrvVersion(dornex, &v[0], &v[1], &v[2], &v[3]), BDAAPI_OK);
  EXPECT_EQ(v[3], 14);
  EXPECT_EQ(bdaapiGetDrvVersion(orn, &v[0], &v[1], &v[2], &v[3]), BDAAPI_NOT_AVAILABLE);

  uint32_t low = 0, high = 0;
  ASSERT_EQ(bdaapiGetMAC(mirel, &low, &high), BDAAPI_OK);
  // The address is split into halves of three bytes, and low holds the first half:
  // 02:00:00:0A:0B:0C gives low 0x020000 and high 0x0A0B0C.
  EXPECT_EQ(low, 0x020000u);
  EXPECT_EQ(high, 0x0A0B0Cu);
  // A missing address is reported as BDAAPI_FAILED, whereas the missing version and ids of the
  // same receiver give BDAAPI_NOT_AVAILABLE. Callers cannot test for one code in all three cases.
  EXPECT_EQ(bdaapiGetMAC(orn, &low, &high), BDAAPI_FAILED);

  uint16_t a, b, c, d;
  ASSERT_EQ(bdaapiGetDeviceIDs(mirel, &a, &b, &c, &d), BDAAPI_OK);
  EXPECT_EQ(b, kMakerPciSubsystemVendorId);  // PCI: the subsystem vendor second
  EXPECT_EQ(c, kMakerPciDeviceId);
  EXPECT_EQ(d, 0x1003);
  ASSERT_EQ(bdaapiGetDeviceIDs(usb, &a, &b, &c, &d), BDAAPI_OK);
  EXPECT_EQ(a, kMakerUsbVendorId);  // USB: in the driver's order
  EXPECT_EQ(c, 0x3006);
  EXPECT_EQ(bdaapiGetDeviceIDs(orn, &a, &b, &c, &d), BDAAPI_NOT_AVAILABLE);

  int32_t speed = 0;
  EXPECT_EQ(bdaapiGetUSBSpeed(usb, &speed), BDAAPI_OK);
  EXPECT_EQ(speed, 480);
  EXPECT_EQ(bdaapiGetUSBSpeed(mirel, &speed), BDAAPI_WRONG_FAMILY);

  // Starts at 7 so that the 0 checked below must have been written by the call.
  uint32_t hw = 7;
  EXPECT_EQ(bdaapiGetHwIdx(orn, &hw), BDAAPI_OK);
  EXPECT_EQ(hw, 0u);

  int32_t fake = 5;
  EXPECT_EQ(bdaapiGetDVBTFakeMode(mirel, &fake), BDAAPI_OK);  // capture and tuner agree
  EXPECT_EQ(fake, 0);
  EXPECT_EQ(bdaapiGetDVBTFakeMode(orn, &fake), BDAAPI_OK);
  EXPECT_EQ(bdaapiGetDVBTFakeMode(dornex, &fake), BDAAPI_WRONG_FAMILY);
  EXPECT_EQ(bdaapiGetDVBTFakeMode(dss, &fake), BDAAPI_WRONG_FAMILY);
  // The device handle is "virtual:" followed by the name of the receiver's ini section. For the
  // family 2 receiver it is empty although its handle is open and valid.
  EXPECT_EQ(bdaapiGetDeviceHandle(mirel), "virtual:m");
  EXPECT_EQ(bdaapiGetDeviceHandle(usb), "virtual:u");
  EXPECT_EQ(bdaapiGetDeviceHandle(dornex), "");
}

// One row of the names table: the ini lines of a receiver, the family to open it with, and the
// expected return code and record. In the rows below a result of 2 comes with type 0 and empty
// tuner and capture names, yet productName may still be filled.
struct NamesCase {
  const char* ini;
  DEVICE_FAMILY family;
  int result;
  FRONTEND_TYPE type;
  const char* tuner;
  const char* tuner2;
  const char* capture;
  const char* product;
};

// GoogleTest finds this overload by argument lookup and shows the ini text for a failing case;
// without it the struct would be printed as raw bytes.
void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.ini; }

class DeviceNames : public tsb::ReceiversFixture,
                    public ::testing::WithParamInterface<NamesCase> {};

TEST_P(DeviceNames, FollowTheProductTable) {
  const NamesCase& c = GetParam();
  // The case's text goes under one section header, so a line break inside it simply adds another
  // setting, such as dvbt_fake = 1 after the product.
  UseReceivers(std::string("[receiver r]\n") + c.ini + "\n");
  BDAAPI_HANDLE h = bdaapiOpen(c.family, 0);
  ASSERT_NE(h, BDAAPI_INVALID_HANDLE);
  BDAAPI_DEVICE_NAMES names;
  // An untouched field would keep the 0x55 bytes and fail the comparisons below, so the cases that
  // expect empty strings prove something too.
  std::memset(&names, 0x55, sizeof names);  // the function zeroes the record first
  EXPECT_EQ(bdaapiGetDevNameAndFEType(h, &names), c.result);
  EXPECT_EQ(names.frontEndType, c.type);
  EXPECT_STREQ(names.tunerName, c.tuner);
  EXPECT_STREQ(names.tuner2Name, c.tuner2);
  EXPECT_STREQ(names.captureName, c.capture);
  EXPECT_STREQ(names.productName, c.product);
  bdaapiClose(h);
}

// The rows cover known products, receivers with no product given and unknown bus ids. With
// dvbt_fake = 1 the tuner name changes to the "(DVB-T Fake)" one for mirel-c-generic-2 and
// vessik-s-generic while their types stay 1 and 2; T-7320 keeps its ordinary tuner name. CT-8475
// is the one row with a second tuner name.
INSTANTIATE_TEST_SUITE_P(
    Families, DeviceNames,
    ::testing::Values(
        NamesCase{"product = S-7320", 1, 0, 2, "Korvalen BDA/DVB-S Tuner", "",
                  "Korvalen BDA/DVB Capture", "Zorb-mirel S-7320"},
        NamesCase{"product = mirel-c-generic-2\ndvbt_fake = 1", 1, 0, 1,
                  "zorbMirel BDA (DVB-T Fake) DVB-T Tuner", "", "Korvalen BDA/DVB Capture",
                  "Zorb-mirel BDA Device"},
        NamesCase{"product = S2-7340", 1, 0, 3, "Korvalen BDA/DVB-S Tuner", "",
                  "Korvalen BDA/DVB Capture", "Zorb-mirel S2-7340"},
        NamesCase{"product = T-7320\ndvbt_fake = 1", 1, 0, 4, "Korvalen BDA/DVB-T Tuner", "",
                  "Korvalen BDA/DVB Capture", "Zorb-mirel T-7320"},
        // The maker's subsystem vendor with an unknown subsystem id.
        NamesCase{"family = 1\nbus_ids = 0xFA00 0x7146 0xFA01 0x0BAD", 1, 2, 0, "", "", "",
                  "Zorb-mirel BDA Device"},
        NamesCase{"family = 1\nbus_ids = 0xFA00 0x7146 0x1234 0x1003", 1, 2, 0, "", "", "", ""},
        NamesCase{"product = T-8410", 2, 0, 4, "ZorbDornex BDA DVBT Tuner", "",
                  "ZorbDornex BDA Digital Capture", "Zorb-mirel T-8410"},
        NamesCase{"product = dornex-atsc", 2, 0, 5, "ZorbDornex BDA ATSC Tuner", "",
                  "ZorbDornex BDA Digital Capture", ""},
        NamesCase{"family = 2", 2, 2, 0, "", "", "", ""},
        NamesCase{"product = TV-Stick", 3, 0, 4, "USB 2.0 Zorb BDA DVB-T Tuner", "",
                  "USB 2.0 Zorb BDA DVB Capture", "Korvalen Zorb TV-Stick"},
        NamesCase{"product = CT-8475", 3, 0, 7, "USB 2.0 Zorb BDA DVB-C Tuner",
                  "USB 2.0 Zorb BDA DVB-T Tuner", "USB 2.0 Zorb BDA DVB Capture",
                  "Zorb-vessik CT-8475 CI (Hybrid)"},
        NamesCase{"product = vessik-s-generic\ndvbt_fake = 1", 3, 0, 2,
                  "USB 2.0 Zorb BDA (DVB-T Fake) DVB-T Tuner", "", "USB 2.0 Zorb BDA DVB Capture",
                  "Zorb-vessik USB 2.0 BDA Device"},
        NamesCase{"family = 3\nbus_ids = 0xFA02 0 0x3FFF 0", 3, 2, 0, "", "", "",
                  "Zorb-vessik USB 2.0 BDA Device"},
        NamesCase{"family = 3\nbus_ids = 0x1111 0 0x3001 0", 3, 2, 0, "", "", "",
                  "Zorb-vessik USB 2.0 BDA Device"},
        NamesCase{"product = PCTV-4XXe", 4, 0, 2, "Pinnacle PCTV 4XXe Tuner", "",
                  "Pinnacle PCTV 4XXe Capture", ""},
        NamesCase{"product = PCTV-4XXe-S2", 4, 0, 3, "Pinnacle PCTV 4XXe Tuner", "",
                  "Pinnacle PCTV 4XXe Capture", ""},
        NamesCase{"family = 5", 5, 0, 6, "USB 2.0 Zorb BDA DSS Tuner", "",
                  "USB 2.0 Zorb BDA DSS Capture", ""},
        NamesCase{"family = 6", 6, 0, 8, "Zorb-ornith BDA DVBS Tuner", "",
                  "Zorb-ornith BDA Digital Capture DVBS", "Zorb-ornith S2-8490"}));

TEST_F(BdaApi, ControlCallsByFamily) {
  BDAAPI_HANDLE mirel = Open(1), dornex = Open(2), usb = Open(3), other = Open(4), dss = Open(5),
                orn = Open(6);
  const uint8_t message[4] = {0xE0, 0x10, 0x38, 0xF1};
  EXPECT_EQ(bdaapiSetDiSEqCMsg(mirel, message, 4, 0, 0, 1), BDAAPI_OK);  // via its tuner device
  EXPECT_EQ(bdaapiSetDiSEqCMsg(usb, message, 4, 0, 0, 1), BDAAPI_OK);
  EXPECT_EQ(bdaapiSetDiSEqCMsg(other, message, 4, 0, 0, 1), BDAAPI_OK);
  // Two different refusals: family 2 answers BDAAPI_NOT_AVAILABLE, family 6 BDAAPI_WRONG_FAMILY.
  EXPECT_EQ(bdaapiSetDiSEqCMsg(dornex, message, 4, 0, 0, 1), BDAAPI_NOT_AVAILABLE);
  EXPECT_EQ(bdaapiSetDiSEqCMsg(orn, message, 4, 0, 0, 1), BDAAPI_WRONG_FAMILY);
  const uint8_t longMessage[7] = {0xE0, 0x10, 0x38, 0xF1, 0, 0, 0};
  // Seven bytes are refused on the same receiver that took four, and so is a null message with a
  // length of 4. Both are BDAAPI_FAILED, not a handle or family error.
  EXPECT_EQ(bdaapiSetDiSEqCMsg(usb, longMessage, 7, 0, 0, 1), BDAAPI_FAILED);
  EXPECT_EQ(bdaapiSetDiSEqCMsg(usb, nullptr, 4, 0, 0, 1), BDAAPI_FAILED);
  auto m = FindVirtualReceiver("m")->GetState();
  // Exactly one message has arrived at m: the other accepted ones went to the receivers of
  // families 3 and 4, and the bytes must be unchanged.
  ASSERT_EQ(m.diseqcMessages.size(), 1u);
  EXPECT_EQ(m.diseqcMessages[0], std::vector<uint8_t>(message, message + 4));

  EXPECT_EQ(bdaapiSetDVBTAntPwr(usb, 1), BDAAPI_OK);
  EXPECT_EQ(FindVirtualReceiver("u")->GetState().antennaPower, 1);
  EXPECT_EQ(bdaapiSetDVBTAntPwr(other, 1), BDAAPI_WRONG_FAMILY);

  EXPECT_EQ(bdaapiSetRecordState(mirel, 1), BDAAPI_OK);
  EXPECT_EQ(FindVirtualReceiver("m")->GetState().recordState, 1);
  EXPECT_EQ(bdaapiSetRecordState(dss, 1), BDAAPI_OK);
  EXPECT_EQ(bdaapiSetRecordState(dornex, 1), BDAAPI_WRONG_FAMILY);

  int32_t c[7];
  // Only the return codes matter here: family 4 answers the status request, family 5 refuses it by
  // family.
  EXPECT_EQ(bdaapiGetDriverStatus(other, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6]),
            BDAAPI_OK);
  EXPECT_EQ(bdaapiGetDriverStatus(dss, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6]),
            BDAAPI_WRONG_FAMILY);
}

TEST_F(BdaApi, NewerMirelDriverSendsDiseqcThroughTheCaptureDevice) {
  UseReceivers("[receiver m]\nproduct = S-7320\ndriver_version = 5.0.0.0\n");
  EXPECT_TRUE(EnumerateDevices(DeviceCategory::NetworkTuner).empty());
  BDAAPI_HANDLE h = Open(1);
  const uint8_t message[4] = {0xE0, 0x10, 0x38, 0xF4};
  EXPECT_EQ(bdaapiSetDiSEqCMsg(h, message, 4, 0, 0, 2), BDAAPI_OK);
  // The changed port in the receiver's state shows that the message arrived and was acted on, not
  // merely that the call returned BDAAPI_OK.
  EXPECT_EQ(FindVirtualReceiver("m")->GetState().port, 1);
}

TEST_F(BdaApi, RemovalWhileOpenFailsRequestsAndCloseStillWorks) {
  BDAAPI_HANDLE h = bdaapiOpen(3, 0);
  ASSERT_NE(h, BDAAPI_INVALID_HANDLE);
  // Read before the removal, so that it can be compared with the id the watcher reports.
  std::string id = bdaapiGetDeviceHandle(h);
  std::string seen;
  // The callback writes to a local variable by reference, so the watch has to end before the test
  // does. The check right after it also expects the callback to have run by the time
  // RemoveVirtualReceiver returned.
  uint64_t watch = WatchDeviceRemoval([&](const std::string& removed) { seen = removed; });
  ASSERT_TRUE(RemoveVirtualReceiver("u"));
  UnwatchDeviceRemoval(watch);
  EXPECT_EQ(seen, id);
  uint8_t v[4];
  // The handle outlives its device: requests fail with their own codes, BDAAPI_FAILED here and
  // BDAAPI_REQUEST_FAILED below, and not with BDAAPI_BAD_HANDLE. It still has to be closed.
  EXPECT_EQ(bdaapiGetDrvVersion(h, &v[0], &v[1], &v[2], &v[3]), BDAAPI_FAILED);
  EXPECT_EQ(bdaapiSetRecordState(h, 1), BDAAPI_REQUEST_FAILED);
  bdaapiClose(h);
  EXPECT_EQ(bdaapiGetDeviceCount(3), 1u);  // the other box is still there
}

}  // namespace
