// The infrared receiver and Common Interface host front as the API starts and stops them,
// with stand-ins registered through the factories, and the section reads the host front
// makes on a virtual receiver.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/BdaApi.h"
#include "driver/CardServices.h"
#include "driver/IOCTLUsb2.h"
#include "tests/common/TraceCapture.h"
#include "tests/platform/devices/TsBuilder.h"

using namespace platform;

namespace {

// The fakes append here from constructors, destructors and calls, and the tests compare the whole
// vector, so an extra, missing or reordered event fails them.
std::vector<std::string> g_events;
// Read at each IsOk call, so a test can change the outcome between two opens on the same handle.
bool g_irOk = true;
int g_ciOpenResult = 0;

// Logs its own lifetime: the constructor records which kind of device it was built for and the
// destructor records "ir stopped", which is how a test sees that the API deleted it.
class FakeIr : public ICardIrReceiver {
 public:
  explicit FakeIr(bool pci) { g_events.push_back(pci ? "ir pci" : "ir usb"); }
  ~FakeIr() override { g_events.push_back("ir stopped"); }
  BOOL IsOk() const override { return g_irOk; }
};

class FakeCi : public ICIHostFront {
 public:
  explicit FakeCi(BOOL usb) { g_events.push_back(usb ? "ci usb" : "ci pci"); }
  ~FakeCi() override { g_events.push_back("ci deleted"); }
  // Zero means started. Any test that sets another value, such as 6, makes bdaapiOpenCI report
  // BDAAPI_FAILED.
  int Open() override { return g_ciOpenResult; }
  int Close() override {
    g_events.push_back("ci closed");
    return 0;
  }
  // Program 99 is the failing case: its result 5 must come back from the API as
  // BDAAPI_DESCRAMBLE_FAILED. A null device adds " no device" to the event, so an exact match on
  // "descramble 1" also proves that a device was passed.
  int StartStopDescrambling(uint16_t program, CIOCTLBase* device) override {
    g_events.push_back("descramble " + std::to_string(program) + (device ? "" : " no device"));
    return program == 99 ? 5 : 0;
  }
  // This and the next three calls return the slot number as their result, so slot 0 stands for
  // success and a higher slot for a refusal: slot 1 comes out of the API as BDAAPI_CI_REFUSED.
  int EnterMenu(int slot) override { return slot; }
  int GetSlotStatus(int slot) override { return slot; }
  int Answer(int slot, const char*, int) override { return slot; }
  int MenuAnswer(int slot, int) override { return slot; }
};

// Comparing the two null tests with != demands exactly one device: both set or both null fails the
// expectation. The PCI pointer then decides which event the fake logs.
std::unique_ptr<ICardIrReceiver> MakeIr(CIOCTLMrl2* pci, CIOCTLUsb2* usb, BDAAPI_IR_CALLBACK,
                                        void*) {
  EXPECT_TRUE((pci != nullptr) != (usb != nullptr));
  return std::make_unique<FakeIr>(pci != nullptr);
}

std::unique_ptr<ICIHostFront> MakeCi(CIOCTLBase* device, const CIHostCallbacks&, BOOL usb) {
  EXPECT_NE(device, nullptr);
  return std::make_unique<FakeCi>(usb);
}

// Gives each test one receiver per family used here; the first argument of bdaapiOpen selects the
// family. The factories and the globals outlive a test, so they are set anew before it and the
// factories are taken out after it.
class Services : public tsb::ReceiversFixture {
 protected:
  void SetUp() override {
    UseReceivers("[receiver p]\nfamily = 1\n[receiver d]\nfamily = 2\n[receiver u]\nfamily = 3\n"
                 "[receiver s]\nfamily = 5\n");
    SetCardIrFactory(&MakeIr);
    SetCIHostFrontFactory(&MakeCi);
    g_events.clear();
    g_irOk = true;
    g_ciOpenResult = 0;
  }
  void TearDown() override {
    SetCardIrFactory(nullptr);
    SetCIHostFrontFactory(nullptr);
    tsb::ReceiversFixture::TearDown();
  }
};

TEST_F(Services, InfraredReceiverOpensOncePerHandle) {
  BDAAPI_HANDLE pci = bdaapiOpen(1, 0), dss = bdaapiOpen(5, 0), dornex = bdaapiOpen(2, 0);
  EXPECT_EQ(bdaapiOpenIR(pci, nullptr, nullptr), BDAAPI_OK);
  EXPECT_EQ(bdaapiOpenIR(pci, nullptr, nullptr), BDAAPI_IR_ALREADY_OPEN);
  EXPECT_EQ(bdaapiOpenIR(dss, nullptr, nullptr), BDAAPI_OK);
  EXPECT_EQ(bdaapiOpenIR(dornex, nullptr, nullptr), BDAAPI_WRONG_FAMILY);
  EXPECT_EQ(bdaapiCloseIR(dornex), BDAAPI_WRONG_FAMILY);
  EXPECT_EQ(bdaapiCloseIR(pci), BDAAPI_OK);
  EXPECT_EQ(bdaapiCloseIR(pci), BDAAPI_IR_NOT_OPEN);
  // The refused second open built no fake, so "ir pci" appears once, and the family 2 handle left
  // no event. The family 5 receiver is still open, hence a single "ir stopped".
  EXPECT_EQ(g_events, (std::vector<std::string>{"ir pci", "ir usb", "ir stopped"}));

  g_irOk = false;  // a receiver that did not start is deleted again
  EXPECT_EQ(bdaapiOpenIR(pci, nullptr, nullptr), BDAAPI_FAILED);
  EXPECT_EQ(bdaapiCloseIR(pci), BDAAPI_IR_NOT_OPEN);
  // With no factory registered there is nothing to build a receiver from, so the open fails even
  // before IsOk could matter.
  SetCardIrFactory(nullptr);
  EXPECT_EQ(bdaapiOpenIR(pci, nullptr, nullptr), BDAAPI_FAILED);
  for (BDAAPI_HANDLE h : {pci, dss, dornex}) bdaapiClose(h);
}

TEST_F(Services, CommonInterfaceOnlyOnTheFamiliesWithASlot) {
  BDAAPI_HANDLE pci = bdaapiOpen(1, 0), usb = bdaapiOpen(3, 0), dornex = bdaapiOpen(2, 0);
  // All callbacks stay null, which is enough because FakeCi calls none of them.
  CIHostCallbacks callbacks{};
  EXPECT_EQ(bdaapiOpenCI(dornex, &callbacks), BDAAPI_WRONG_FAMILY);
  EXPECT_EQ(bdaapiCloseCI(pci), BDAAPI_CI_NOT_OPEN);
  EXPECT_EQ(bdaapiStartStopDescrambling(pci, 1), BDAAPI_CI_NOT_OPEN);
  EXPECT_EQ(bdaapiOpenCI(pci, &callbacks), BDAAPI_OK);
  EXPECT_EQ(bdaapiOpenCI(pci, &callbacks), BDAAPI_CI_ALREADY_OPEN);
  EXPECT_EQ(bdaapiOpenCIEx(usb, &callbacks), BDAAPI_OK);
  EXPECT_EQ(bdaapiStartStopDescrambling(pci, 1), BDAAPI_OK);
  EXPECT_EQ(bdaapiStartStopDescrambling(pci, 99), BDAAPI_DESCRAMBLE_FAILED);
  EXPECT_EQ(bdaapiCIEnterModuleMenu(pci, 0), BDAAPI_OK);
  EXPECT_EQ(bdaapiCIGetSlotStatus(pci, 1), BDAAPI_CI_REFUSED);
  EXPECT_EQ(bdaapiCIAnswer(pci, 0, "", 0), BDAAPI_OK);  // length 0 cancels
  // The fake would return 0 for slot 0, so this failure comes from the API's own check of a null
  // text with a nonzero length.
  EXPECT_EQ(bdaapiCIAnswer(pci, 0, nullptr, 4), BDAAPI_FAILED);
  EXPECT_EQ(bdaapiCIMenuAnswer(pci, 2, 1), BDAAPI_CI_REFUSED);
  EXPECT_EQ(bdaapiCloseCI(pci), BDAAPI_OK);
  EXPECT_EQ(bdaapiCloseCI(pci), BDAAPI_CI_NOT_OPEN);
  // The refused second open adds no "ci pci". Close is called before the front is deleted, and the
  // USB front, still open, has logged only its creation.
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"ci pci", "ci usb", "descramble 1", "descramble 99",
                                      "ci closed", "ci deleted"}));

  g_ciOpenResult = 6;  // the host front failed to start
  EXPECT_EQ(bdaapiOpenCI(pci, &callbacks), BDAAPI_FAILED);
  // A front whose Open failed must not stay attached to the handle, otherwise this close would
  // succeed.
  EXPECT_EQ(bdaapiCloseCI(pci), BDAAPI_CI_NOT_OPEN);
  for (BDAAPI_HANDLE h : {pci, usb, dornex}) bdaapiClose(h);
}

TEST_F(Services, CloseStopsTheServicesBeforeTheDevice) {
  BDAAPI_HANDLE usb = bdaapiOpen(3, 0);
  CIHostCallbacks callbacks{};
  ASSERT_EQ(bdaapiOpenIR(usb, nullptr, nullptr), BDAAPI_OK);
  ASSERT_EQ(bdaapiOpenCI(usb, &callbacks), BDAAPI_OK);
  // Drops the creation events so that the comparison below holds only what bdaapiClose causes.
  g_events.clear();
  bdaapiClose(usb);
  // The host front is closed and deleted before the infrared receiver goes, the reverse of the
  // order in which they were opened above.
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"ci closed", "ci deleted", "ir stopped"}));
}

TEST_F(Services, ConvertCharBufCutsAtTheLineBreakCode) {
  BDAAPI_HANDLE pci = bdaapiOpen(1, 0);
  char text[4] = {'a', 'b', char(0x8A), 'c'};
  // Starts at a value no call would produce, so the 0 below proves that the count is written even
  // when the call is refused.
  int n = 99;
  EXPECT_EQ(bdaapiCIConvertCharBuf(pci, text, 4, &n), BDAAPI_CI_NOT_OPEN);
  EXPECT_EQ(n, 0);
  CIHostCallbacks callbacks{};
  ASSERT_EQ(bdaapiOpenCI(pci, &callbacks), BDAAPI_OK);
  EXPECT_EQ(bdaapiCIConvertCharBuf(pci, text, 4, &n), BDAAPI_OK);
  // The code 0x8A at index 2 becomes the terminating zero and the count includes it: 2 characters
  // plus 1 gives 3, and the 'c' behind it is cut off.
  EXPECT_EQ(n, 3);
  EXPECT_STREQ(text, "ab");
  // Without a break code the count stays at the full length, here 3, and no terminator is
  // expected.
  char plain[3] = {'x', 'y', 'z'};
  EXPECT_EQ(bdaapiCIConvertCharBuf(pci, plain, 3, &n), BDAAPI_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(bdaapiCIConvertCharBuf(pci, nullptr, 3, &n), BDAAPI_FAILED);
  bdaapiClose(pci);
}

TEST(DrvApiTrace, WritesWhateverTheLevelWithin256Bytes) {
  testing_support::TraceCapture trace(0);
  DrvApiInfo("StartDecoding for PNR: %i", 28006);
  DrvApiError("%s", std::string(400, 'x').c_str());
  auto lines = trace.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "<DRV-API> Info: StartDecoding for PNR: 28006\n");
  EXPECT_EQ(lines[1].rfind("<DRV-API> Error: xxx", 0), 0u);
  // The 400 characters do not fit: the line is cut to 255 characters, which with the terminating
  // zero fill the 256 bytes.
  EXPECT_EQ(lines[1].size(), 255u);
}

// The PAT and PMT reads the CI host front makes, on a replayed stream.
TEST_F(Services, SectionFiltersReadPatAndPmtFromTheReplayedStream) {
  std::string stream = tsb::WriteTs("mux.ts", tsb::Multiplex());
  // Replaces the receivers set up by the fixture with a single USB one that replays the written
  // stream at 506000 kHz.
  UseReceivers("[receiver u]\nfamily = 3\nnetwork = DVB-T\ntransponder = frequency=506000 file=" +
               stream + "\n");
  CIOCTLUsb2 usb;
  ASSERT_TRUE(usb.OpenDevice(0));
  // Tuning goes through the receiver's capture path while the filters are opened on the CIOCTLUsb2
  // object; both reach the same virtual receiver, so the filters see the tuned stream.
  auto device = OpenDevicePath("virtual:u/capture");
  TuneRequest r;
  r.frequencyKHz = 506000;
  ASSERT_TRUE(device->Tune(r));

  uint8_t index = 0;
  // A section matches where its bits under the mask equal the filter's. Byte 0 is the table id,
  // 0x00 for the PAT, and the low bit of byte 5 asks for a section that is currently valid.
  const uint8_t patFilter[6] = {0x00, 0, 0, 0, 0, 0x01}, patMask[6] = {0xFF, 0, 0, 0, 0, 0x01};
  ASSERT_EQ(usb.OpenSectionFilter(5, 0, patFilter, patMask, 6, &index), BDAAPI_OK);
  uint8_t buffer[4096];
  uint16_t length = 0;
  ASSERT_EQ(usb.ReadSection(index, buffer, &length, 5000), BDAAPI_OK);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), tsb::Pat(7, {{1, 0x100}, {2, 0x200}}));
  EXPECT_EQ(usb.CloseSectionFilter(index), BDAAPI_OK);

  // Bytes 3 and 4 hold the program number, high byte first, so 0x00, 0x01 selects program 1; the
  // mask below compares both in full.
  const uint8_t pmtFilter[6] = {0x02, 0, 0, 0x00, 0x01, 0x01};
  const uint8_t pmtMask[6] = {0xFF, 0, 0, 0xFF, 0xFF, 0x01};
  ASSERT_EQ(usb.OpenSectionFilter(5, 0x100, pmtFilter, pmtMask, 6, &index), BDAAPI_OK);
  ASSERT_EQ(usb.ReadSection(index, buffer, &length, 5000), BDAAPI_OK);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + length), tsb::Pmt(1, 0x101));
  EXPECT_EQ(usb.CloseSectionFilter(index), BDAAPI_OK);

  // A filter that matches nothing times out.
  const uint8_t none[1] = {0x7F};
  const uint8_t all[1] = {0xFF};
  ASSERT_EQ(usb.OpenSectionFilter(5, 0, none, all, 1, &index), BDAAPI_OK);
  EXPECT_EQ(usb.ReadSection(index, buffer, &length, 50), BDAAPI_TIMEOUT);
  EXPECT_EQ(usb.CloseSectionFilter(index), BDAAPI_OK);
}

}  // namespace
