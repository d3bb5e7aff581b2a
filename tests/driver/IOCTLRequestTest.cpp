// The exact buffers the device classes send and how they read the answers, against a device
// that records each request and answers as a test tells it to.
#include <gtest/gtest.h>

#include <cstring>

#include <functional>

#include "driver/IOCTLMrl2.h"
#include "driver/IOCTLMrl3.h"
#include "driver/IOCTLOrn.h"
#include "driver/IOCTLUsb2.h"
#include "platform/devices/DeviceEvent.h"
#include "tests/platform/devices/TsBuilder.h"

using namespace platform;
namespace c = platform::ctl;
using Bytes = std::vector<uint8_t>;

namespace {

// One recorded request. The in-buffer is copied, so a test can still compare it after the sender's
// own buffer is gone; of the out-buffer only the offered size is kept.
struct Call {
  uint32_t code;
  Bytes in;
  uint32_t outSize;
};

// Gives the same preset answer to each request, whatever its code, until a test changes `answer`
// or sets `fail`. A request is recorded before its outcome is decided, so refused ones count in
// `calls` too.
class FakeDevice : public Device {
 public:
  bool Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t* returned) override {
    const auto* b = static_cast<const uint8_t*>(in);
    calls.push_back({code, Bytes(b, b + inSize), outSize});
    // `calls` goes away with the device; the shared copy lets a test see what a destructor still
    // sends.
    log->push_back(calls.back());
    *returned = 0;
    // A refused request leaves the out-buffer untouched and returns false. An empty `answer` is a
    // different case: the request succeeds with 0 bytes returned, and the device classes are
    // expected to tell the two apart.
    if (fail) return false;
    // A longer answer is cut to the caller's buffer and a shorter one is reported at its own size:
    // 3 bytes for an 8-byte request give `returned` 3.
    size_t n = std::min<size_t>(answer.size(), outSize);
    if (n) std::memcpy(out, answer.data(), n);
    *returned = uint32_t(n);
    return true;
  }
  const std::string& Path() const override { return path; }
  const std::string& HardwareId() const override { return path; }
  bool Tune(const TuneRequest&) override { return false; }
  SignalStatus GetSignal() override { return {}; }
  uint64_t AddStreamListener(TsPacketCallback) override { return 0; }
  void RemoveStreamListener(uint64_t) override {}

  std::vector<Call> calls;
  std::shared_ptr<std::vector<Call>> log = std::make_shared<std::vector<Call>>();  // outlives it
  Bytes answer;
  bool fail = false;
  std::string path = "fake";
};

// The device classes with the fake device in place of an opened one.
template <typename Base>
class With : public Base {
 public:
  template <typename... Args>
  explicit With(Args... args) : Base(args...) {
    // The raw pointer is taken before the move, because `m_hDevice` owns the fake from then on.
    auto device = std::make_unique<FakeDevice>();
    fake = device.get();
    this->m_hDevice = std::move(device);
  }
  // Opens the base's own closing to the tests, which then check what each call reports without a
  // device. They leave `fake` alone afterwards.
  void Close() { this->CloseDevice(); }
  FakeDevice* fake;
};

// The byte order of the 32-bit fields in the requests: 0x1234 becomes 34 12 00 00.
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

TEST(IOCTLRequests, DiseqcRequestLayoutAndStatus) {
  With<CIOCTLUsb2> usb;
  const uint8_t msg[4] = {0xE0, 0x10, 0x38, 0xF3};
  usb.fake->answer = {0};
  EXPECT_EQ(usb.SendDiSEqCMsg(msg, 4, 2, 1, 3), BDAAPI_OK);
  ASSERT_EQ(usb.fake->calls.size(), 1u);
  EXPECT_EQ(usb.fake->calls[0].code, c::kUsbMaker.sendDiseqc);
  // Ten bytes: the message length 4, a six-byte message field filled up with zeros, then the last
  // three arguments 2, 1, 3 in call order.
  EXPECT_EQ(usb.fake->calls[0].in, (Bytes{4, 0xE0, 0x10, 0x38, 0xF3, 0, 0, 2, 1, 3}));
  EXPECT_EQ(usb.fake->calls[0].outSize, 1u);

  // Status 0 became BDAAPI_OK above; 1 and 2 come through as they are, and 3 is turned into 14.
  for (auto [status, result] : std::vector<std::pair<uint8_t, int>>{{1, 1}, {2, 2}, {3, 14}}) {
    usb.fake->answer = {status};
    EXPECT_EQ(usb.SendDiSEqCMsg(msg, 4, 0, 0, 1), result) << int(status);
  }
  usb.fake->answer = {};  // no status byte
  EXPECT_EQ(usb.SendDiSEqCMsg(msg, 4, 0, 0, 1), BDAAPI_REQUEST_FAILED);
  size_t sent = usb.fake->calls.size();
  // One byte more than the six-byte message field holds, so it has to be refused before a request
  // is built.
  const uint8_t seven[7] = {};
  EXPECT_EQ(usb.SendDiSEqCMsg(seven, 7, 0, 0, 1), BDAAPI_FAILED);
  EXPECT_EQ(usb.SendDiSEqCMsg(nullptr, 1, 0, 0, 1), BDAAPI_FAILED);
  EXPECT_EQ(usb.fake->calls.size(), sent);  // neither reached the driver

  // The device name given to the constructor selects another code set: the same call now goes out
  // as 0x903.
  With<CIOCTLUsb2> other("Pinnacle PCTV 4XXe Capture", 0);
  other.fake->answer = {0};
  EXPECT_EQ(other.SendDiSEqCMsg(msg, 4, 0, 0, 1), BDAAPI_OK);
  EXPECT_EQ(other.fake->calls[0].code, c::Code(0x903));
  other.Close();
  EXPECT_EQ(other.SendDiSEqCMsg(msg, 4, 0, 0, 1), BDAAPI_NOT_OPEN);
}

TEST(IOCTLRequests, DriverStatusTakesTheWholeWordsThatCameBack) {
  With<CIOCTLMrl2> pci("Korvalen BDA/DVB Capture", 0);
  pci.fake->answer = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 9, 9};  // three words and a half
  int32_t v[7] = {7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(pci.GetDriverStatus(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), BDAAPI_OK);
  // 14 bytes hold three whole little-endian words; the two odd bytes are dropped. The four values
  // without a word become 0 instead of keeping the 7 they were preset with.
  EXPECT_EQ(std::vector<int32_t>(v, v + 7), (std::vector<int32_t>{1, 2, 3, 0, 0, 0, 0}));
  EXPECT_EQ(pci.fake->calls[0].code, c::Code(0xD05));
  EXPECT_EQ(pci.fake->calls[0].outSize, 28u);
  pci.fake->fail = true;
  EXPECT_EQ(pci.GetDriverStatus(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]),
            BDAAPI_REQUEST_FAILED);
  // It was 1 after the first call, so a failed request clears the outputs too and no old status is
  // left behind.
  EXPECT_EQ(v[0], 0);
}

TEST(IOCTLRequests, IdentificationNeedsTheExactAnswerSize) {
  With<CIOCTLMrl2> pci("Korvalen BDA/DVB Capture", 0);
  pci.fake->answer = {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44};
  uint16_t a, b, cc, d;
  ASSERT_TRUE(pci.GetDeviceIDs(&a, &b, &cc, &d));
  // The answer holds the words 1111, 2222, 3333, 4444 in this order. This class hands out the
  // second and third swapped, while the USB class below keeps the order of the same eight bytes.
  EXPECT_EQ((std::vector<uint16_t>{a, b, cc, d}),
            (std::vector<uint16_t>{0x1111, 0x3333, 0x2222, 0x4444}));
  With<CIOCTLUsb2> usb;
  usb.fake->answer = pci.fake->answer;
  ASSERT_TRUE(usb.GetDeviceIDs(&a, &b, &cc, &d));
  EXPECT_EQ((std::vector<uint16_t>{a, b, cc, d}),
            (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x4444}));
  uint32_t low, high;
  ASSERT_TRUE(usb.GetMAC(&low, &high));
  // The same eight bytes read as two little-endian 32-bit words, the low one first: 11 11 22 22
  // gives 0x22221111.
  EXPECT_EQ(low, 0x22221111u);
  EXPECT_EQ(high, 0x44443333u);

  usb.fake->answer = {1, 2, 3};  // short
  EXPECT_FALSE(usb.GetDeviceIDs(&a, &b, &cc, &d));
  EXPECT_FALSE(usb.GetMAC(&low, &high));
  uint8_t v1, v2, v3, v4;
  EXPECT_FALSE(usb.GetDrvVersion(&v1, &v2, &v3, &v4));
  int32_t flag = 0;
  // Three outcomes stay distinct for this query: an answer of the wrong size here, a refused
  // request and a closed device further down.
  EXPECT_EQ(usb.GetDVBTFakeMode(&flag), BDAAPI_WRONG_SIZE);
  usb.fake->answer = {0x12, 0x0A, 0x04, 0x04};
  ASSERT_TRUE(usb.GetDrvVersion(&v1, &v2, &v3, &v4));
  // The version bytes arrive in reverse: 12 0A 04 04 is read from the last to the first as 4, 4,
  // 10, 18.
  EXPECT_EQ((std::vector<int>{v1, v2, v3, v4}), (std::vector<int>{4, 4, 10, 18}));
  usb.fake->fail = true;
  EXPECT_EQ(usb.GetDVBTFakeMode(&flag), BDAAPI_REQUEST_FAILED);
  usb.Close();
  EXPECT_EQ(usb.GetDVBTFakeMode(&flag), BDAAPI_NOT_OPEN);
}

TEST(IOCTLRequests, AntennaPowerRecordStateAndVendorRequests) {
  With<CIOCTLUsb2> other("Pinnacle PCTV 4XXe Capture", 0);
  other.fake->answer = Le32(0);
  // The request itself succeeds here; it is the answered word that decides, 0 for the wrong family
  // and 1 for success.
  EXPECT_EQ(other.SetDVBTAntPwr(1), BDAAPI_WRONG_FAMILY);  // answer 0
  EXPECT_EQ(other.fake->calls[0].code, c::kUsbMaker.setAntennaPower);  // the maker's code
  EXPECT_EQ(other.fake->calls[0].in, Le32(1));
  other.fake->answer = Le32(1);
  EXPECT_EQ(other.SetDVBTAntPwr(1), BDAAPI_OK);
  other.fake->fail = true;
  EXPECT_EQ(other.SetDVBTAntPwr(1), BDAAPI_FAILED);
  // The same refusal has a different result code in each call: BDAAPI_FAILED for the antenna
  // power, BDAAPI_REQUEST_FAILED for the record state.
  EXPECT_EQ(other.SetRecordState(1), BDAAPI_REQUEST_FAILED);
  other.fake->fail = false;
  EXPECT_EQ(other.SetRecordState(1), BDAAPI_OK);
  EXPECT_EQ(other.fake->calls.back().code, c::Code(0x90B));

  const uint8_t data[2] = {0x30, 0x00};
  uint8_t answer[3];
  other.fake->answer = {0x30, 0x00, 0x1D};
  EXPECT_EQ(other.VendorRequest(67, data, 2, answer, 3), BDAAPI_OK);
  // The request number goes in front of the data in a single buffer, so two data bytes make three.
  EXPECT_EQ(other.fake->calls.back().in, (Bytes{67, 0x30, 0x00}));
  EXPECT_EQ(other.fake->calls.back().code, c::kUsbMaker.vendorRequest);
  EXPECT_EQ(answer[2], 0x1D);
  other.fake->answer = {1, 2};
  // Two bytes where three were asked for count as a failure, although the device accepted the
  // request.
  EXPECT_EQ(other.VendorRequest(67, data, 2, answer, 3), BDAAPI_REQUEST_FAILED);
}

TEST(IOCTLRequests, DebiAccessesReportTheirOwnOutcome) {
  With<CIOCTLMrl2> pci("Korvalen BDA/DVB Capture", 0);
  pci.fake->answer = {0xA5};
  BOOL failed = TRUE;
  EXPECT_EQ(pci.DebiReadByte(0x3012, &failed), 0xA5);
  EXPECT_FALSE(failed);
  // The address goes out as 16 bits, low byte first: 0x3012 is sent as 12 30. A write puts its
  // value behind the address.
  EXPECT_EQ(pci.fake->calls.back().in, (Bytes{0x12, 0x30}));
  EXPECT_EQ(pci.fake->calls.back().outSize, 1u);
  EXPECT_EQ(pci.DebiReadWord(0x4000, &failed), 0);  // one byte is not a word
  EXPECT_TRUE(failed);
  // The failed word read is remembered until it is taken; taking it clears it, so the second call
  // gives 0.
  EXPECT_EQ(pci.TakeDebiError(), 1);
  EXPECT_EQ(pci.TakeDebiError(), 0);
  EXPECT_TRUE(pci.DebiWriteByte(0x1001, 0x7F));
  EXPECT_EQ(pci.fake->calls.back().in, (Bytes{0x01, 0x10, 0x7F}));
  pci.DebiSetTimeout(15);
  EXPECT_EQ(pci.fake->calls.back().in, Le32(15));
  EXPECT_EQ(pci.fake->calls.back().code, c::Code(0xD09));

  int32_t result = 0;
  pci.fake->answer = {};  // nothing back: the preset 1 stays
  EXPECT_EQ(pci.SetVideoPort(1, &result), BDAAPI_OK);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(pci.fake->calls.back().in, Le32(1));
  pci.Close();
  // A failed read returns 0, which could also be a real value, so only `failed` tells them apart.
  EXPECT_EQ(pci.DebiReadByte(0, &failed), 0);
  EXPECT_TRUE(failed);
  EXPECT_EQ(pci.SetVideoPort(0, &result), BDAAPI_NOT_OPEN);
}

TEST(IOCTLRequests, SectionFilterRequestCarriesTheEventId) {
  With<CIOCTLMrl2> pci("Korvalen BDA/DVB Capture", 0);
  pci.fake->answer = {7};
  const uint8_t filter[6] = {0x02, 0, 0, 0x00, 0x01, 0x01};
  const uint8_t mask[6] = {0xFF, 0, 0, 0xFF, 0xFF, 0x01};
  uint8_t index = 0;
  ASSERT_EQ(pci.OpenSectionFilter(5, 0x1FFF, filter, mask, 6, &index), BDAAPI_OK);
  EXPECT_EQ(index, 7);
  const Call& call = pci.fake->calls.back();
  EXPECT_EQ(call.code, c::Code(0xD1D));
  // 44 bytes: two 32-bit words, a 16-byte filter field from 8, a 16-byte mask field from 24 and
  // the event id from 40. The six bytes given fill only the start of each field.
  ASSERT_EQ(call.in.size(), 44u);
  EXPECT_EQ(Bytes(call.in.begin(), call.in.begin() + 8), (Bytes{5, 0, 0, 0, 0xFF, 0x1F, 0, 0}));
  EXPECT_EQ(Bytes(call.in.begin() + 8, call.in.begin() + 14), Bytes(filter, filter + 6));
  EXPECT_EQ(call.in[14], 0);
  EXPECT_EQ(Bytes(call.in.begin() + 24, call.in.begin() + 30), Bytes(mask, mask + 6));
  // The id is read out of the request, as a driver would get it, so that the test can signal the
  // event itself below.
  uint32_t event = c::ReadLe32(call.in.data() + 40);
  EXPECT_NE(event, 0u);

  uint8_t buffer[4096];
  uint16_t length = 0;
  pci.fake->answer = {};
  EXPECT_EQ(pci.ReadSection(7, buffer, &length, 0), BDAAPI_FAILED);  // at once, nothing there
  // With a wait of 20 the missing event is reported as a timeout; with 0, as above, the read fails
  // at once.
  EXPECT_EQ(pci.ReadSection(7, buffer, &length, 20), BDAAPI_TIMEOUT);
  EXPECT_EQ(pci.ReadSection(8, buffer, &length, 0), BDAAPI_FAILED);  // no such filter
  pci.fake->answer = {0x02, 0xB0, 0x01, 0xAA};
  // Signalled before the read starts: the event has to keep its state until ReadSection waits on
  // it. The length then comes from the bytes returned, here 4.
  ASSERT_TRUE(SignalDeviceEvent(event));
  EXPECT_EQ(pci.ReadSection(7, buffer, &length, 20), BDAAPI_OK);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(pci.fake->calls.back().in, Bytes{7});
  EXPECT_EQ(pci.fake->calls.back().outSize, 4096u);

  pci.fake->fail = true;
  EXPECT_EQ(pci.CloseSectionFilter(7), BDAAPI_REQUEST_FAILED);  // the event stays
  pci.fake->fail = false;
  EXPECT_EQ(pci.CloseSectionFilter(7), BDAAPI_OK);
  // The id is unknown once the close has succeeded. After the refused close the filter was still
  // there, which is why the second attempt could work.
  EXPECT_FALSE(SignalDeviceEvent(event));
  EXPECT_EQ(pci.CloseSectionFilter(7), BDAAPI_FAILED);
  pci.Close();
  EXPECT_EQ(pci.OpenSectionFilter(5, 0, filter, mask, 6, &index), BDAAPI_NOT_OPEN);
}

TEST(IOCTLRequests, InfraredEventRequests) {
  With<CIOCTLUsb2> usb;
  EXPECT_TRUE(usb.SetIrEvent(TRUE, 0x1234));
  EXPECT_EQ(usb.fake->calls.back().in, (Bytes{1, 0, 0, 0, 0x34, 0x12, 0, 0}));
  EXPECT_TRUE(usb.SetIrEvent(FALSE, 0x1234));
  // Switching off sends zeros in both words, even though an event id was passed.
  EXPECT_EQ(usb.fake->calls.back().in, Bytes(8, 0));
  usb.fake->answer = Le32(0xC0DE);
  uint32_t code = 0;
  EXPECT_TRUE(usb.ReadIrCode(&code));
  EXPECT_EQ(code, 0xC0DEu);
  usb.fake->answer = {1, 2};
  EXPECT_FALSE(usb.ReadIrCode(&code));

  With<CIOCTLMrl2> pci("Korvalen BDA/DVB Capture", 0);
  EXPECT_TRUE(pci.SetIrEvent(0x55));
  EXPECT_EQ(pci.fake->calls.back().in, Le32(0x55));
  EXPECT_EQ(pci.fake->calls.back().code, c::Code(0xD18));

  std::shared_ptr<std::vector<Call>> log;
  {
    With<CIOCTLOrn> orn;
    log = orn.fake->log;
    // Preset to a value other than 0, so that the 0 expected next must have been written by the
    // call.
    uint32_t hw = 9;
    EXPECT_TRUE(orn.GetHwIdx(&hw));
    EXPECT_EQ(hw, 0u);
    EXPECT_TRUE(log->empty());  // the hardware index is not asked for
  }
  // The destructor withdraws the IR event.
  ASSERT_EQ(log->size(), 1u);
  // The request goes out although this object never set an event; the id it carries is 0.
  EXPECT_EQ(log->back().code, c::kUsbMaker.withdrawIrEvent);
  EXPECT_EQ(log->back().in, Le32(0));
}

}  // namespace

namespace {

// Every query of every class: the code its set uses, no in-buffer, and only an answer of
// exactly the expected size counts.
struct Query {
  const char* name;
  // Builds the object and hands out its fake through the pointer, because the returned base type
  // gives no access to it.
  std::function<std::unique_ptr<CIOCTLBase>(FakeDevice**)> make;
  std::function<BOOL(CIOCTLBase*)> call;
  uint32_t code;
  uint32_t size;
};

template <typename T, typename... Args>
std::function<std::unique_ptr<CIOCTLBase>(FakeDevice**)> Maker(Args... args) {
  // The arguments are captured by value: the parameter list is built before the tests run, long
  // after which the maker is called.
  return [=](FakeDevice** fake) {
    auto object = std::make_unique<With<T>>(args...);
    *fake = object->fake;
    return std::unique_ptr<CIOCTLBase>(std::move(object));
  };
}

// GoogleTest finds this by its name and uses it to print the parameter; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const Query& q, std::ostream* os) { *os << q.name; }

class Queries : public ::testing::TestWithParam<Query> {};

TEST_P(Queries, UseTheirCodeAndTheExactAnswerSize) {
  const Query& q = GetParam();
  FakeDevice* fake = nullptr;
  auto object = q.make(&fake);
  fake->answer = Bytes(q.size, 1);
  EXPECT_TRUE(q.call(object.get()));
  // Checked before the two calls below, which are recorded as well.
  ASSERT_EQ(fake->calls.size(), 1u);
  EXPECT_EQ(fake->calls[0].code, q.code);
  EXPECT_TRUE(fake->calls[0].in.empty());
  EXPECT_EQ(fake->calls[0].outSize, q.size);
  // One byte less than expected must be rejected, even though the request succeeds.
  fake->answer = Bytes(q.size - 1, 1);
  EXPECT_FALSE(q.call(object.get()));
  fake->fail = true;
  EXPECT_FALSE(q.call(object.get()));
}

// Places for the queries to write to. Their values are not checked, so one variable can take
// several outputs of the same call.
uint32_t u32;
int32_t i32;
uint16_t w16;
uint8_t b8;

auto HwIdx = [](CIOCTLBase* o) { return o->GetHwIdx(&u32); };
template <typename T>
std::function<BOOL(CIOCTLBase*)> Mac() {
  // The cast is unchecked, so T has to be the class that the same Query's Maker builds.
  return [](CIOCTLBase* o) { return static_cast<T*>(o)->GetMAC(&u32, &u32); };
}
template <typename T>
std::function<BOOL(CIOCTLBase*)> Version() {
  return [](CIOCTLBase* o) { return static_cast<T*>(o)->GetDrvVersion(&b8, &b8, &b8, &b8); };
}
template <typename T>
std::function<BOOL(CIOCTLBase*)> Ids() {
  return [](CIOCTLBase* o) { return static_cast<T*>(o)->GetDeviceIDs(&w16, &w16, &w16, &w16); };
}
auto Speed = [](CIOCTLBase* o) { return static_cast<CIOCTLUsb2*>(o)->GetUSBSpeed(&i32); };

const char* kOther = "Pinnacle PCTV 4XXe Capture";
const char* kCapture = "Korvalen BDA/DVB Capture";

// The two Mrl classes are expected to use the same 0xD codes. CIOCTLUsb2 appears twice: built
// without a name it uses 0x8 codes, with `kOther` 0x9 codes.
INSTANTIATE_TEST_SUITE_P(
    AllClasses, Queries,
    ::testing::Values(
        Query{"Mrl2HwIdx", Maker<CIOCTLMrl2>(kCapture, 0), HwIdx, c::Code(0xD07), 4},
        Query{"Mrl2Mac", Maker<CIOCTLMrl2>(kCapture, 0), Mac<CIOCTLMrl2>(), c::Code(0xD06), 8},
        Query{"Mrl2Version", Maker<CIOCTLMrl2>(kCapture, 0), Version<CIOCTLMrl2>(),
              c::Code(0xD19), 4},
        Query{"Mrl2Ids", Maker<CIOCTLMrl2>(kCapture, 0), Ids<CIOCTLMrl2>(), c::Code(0xD08), 8},
        Query{"Mrl3HwIdx", Maker<CIOCTLMrl3>(0), HwIdx, c::Code(0xD07), 4},
        Query{"Mrl3Mac", Maker<CIOCTLMrl3>(0), Mac<CIOCTLMrl3>(), c::Code(0xD06), 8},
        Query{"Mrl3Version", Maker<CIOCTLMrl3>(0), Version<CIOCTLMrl3>(), c::Code(0xD19), 4},
        Query{"Mrl3Ids", Maker<CIOCTLMrl3>(0), Ids<CIOCTLMrl3>(), c::Code(0xD08), 8},
        Query{"UsbHwIdx", Maker<CIOCTLUsb2>(), HwIdx, c::Code(0x813), 4},
        Query{"UsbMac", Maker<CIOCTLUsb2>(), Mac<CIOCTLUsb2>(), c::Code(0x80C), 8},
        Query{"UsbVersion", Maker<CIOCTLUsb2>(), Version<CIOCTLUsb2>(), c::Code(0x814), 4},
        Query{"UsbIds", Maker<CIOCTLUsb2>(), Ids<CIOCTLUsb2>(), c::Code(0x815), 8},
        Query{"UsbSpeed", Maker<CIOCTLUsb2>(), Speed, c::Code(0x80D), 4},
        Query{"OtherHwIdx", Maker<CIOCTLUsb2>(kOther, 0), HwIdx, c::Code(0x906), 4},
        Query{"OtherMac", Maker<CIOCTLUsb2>(kOther, 0), Mac<CIOCTLUsb2>(), c::Code(0x904), 8},
        Query{"OtherVersion", Maker<CIOCTLUsb2>(kOther, 0), Version<CIOCTLUsb2>(),
              c::Code(0x907), 4},
        Query{"OtherIds", Maker<CIOCTLUsb2>(kOther, 0), Ids<CIOCTLUsb2>(), c::Code(0x908), 8},
        Query{"OtherSpeed", Maker<CIOCTLUsb2>(kOther, 0), Speed, c::Code(0x905), 4}),
    [](const ::testing::TestParamInfo<Query>& info) { return std::string(info.param.name); });

}  // namespace
