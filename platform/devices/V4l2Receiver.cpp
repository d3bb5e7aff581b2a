// The V4L2 analog capture cards as receivers of the hybrid card family: the card driver API
// counts and opens them by the family's capture name and learns their ids, hardware index and
// driver version, so the receiver selection lists each with its analog part (tuner and capture
// names of the family), whose capture device is the card's video node (same path, the analog
// capture name, the node number as hardware index). The cards have no digital tuner: a tuning
// and the stream fail with a trace line.
#include <cerrno>
#include <cstring>

#include "platform/devices/DeviceBackend_p.h"
#include "platform/devices/Products.h"
#include "platform/devices/V4l2Analog_p.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

// The row the cards stand for.
constexpr const char* kHybridRow = "T-8410";

class V4l2Receiver final : public Device {
 public:
  explicit V4l2Receiver(V4l2CardFacts facts) : m_facts(std::move(facts)) {}

  bool Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t* returned) override {
    uint32_t ignored = 0;
    if (!returned) returned = &ignored;
    *returned = 0;
    if (inSize && !in) return false;
    const ctl::CodeSet& c = ctl::kPci;
    std::vector<uint8_t> reply;
    if (code == c.getDrvVersion) {
      const uint32_t v = m_facts.driverVersion;  // KERNEL_VERSION: major, minor, patch
      AppendLe32(&reply, (v >> 16 & 0xFF) << 24 | (v >> 8 & 0xFF) << 16 | (v & 0xFF) << 8);
    } else if (code == c.getHwIdx) {
      AppendLe32(&reply, uint32_t(m_facts.number));
    } else if (code == c.getMac) {
      reply.assign(8, 0);
    } else if (code == c.getDeviceIds) {
      for (uint16_t w : BusIdsOf(*FindProductByKey(kHybridRow))) AppendLe16(&reply, w);
    } else if (code == c.getDvbtFakeMode) {
      AppendLe32(&reply, 0);
    } else {
      TraceError("V4L2 %s: control code 0x%X is not available on analog capture cards",
                 Path().c_str(), code);
      return false;
    }
    return CopyReply(reply, out, outSize, returned);
  }

  const std::string& Path() const override { return m_facts.path; }
  const std::string& HardwareId() const override { return m_facts.hardwareId; }

  bool Tune(const TuneRequest&) override {
    TraceError("V4L2 %s: \"%s\" has no digital tuner", Path().c_str(), m_facts.card.c_str());
    return false;
  }
  SignalStatus GetSignal() override { return {}; }
  uint64_t AddStreamListener(TsPacketCallback) override {
    TraceError("V4L2 %s: \"%s\" has no transport stream", Path().c_str(), m_facts.card.c_str());
    return 0;
  }
  void RemoveStreamListener(uint64_t) override {}

 private:
  V4l2CardFacts m_facts;
};

}  // namespace

std::vector<DeviceEntry> EnumerateV4l2Receivers() {
  std::vector<DeviceEntry> out;
  for (V4l2CardFacts& card : FindV4l2Cards()) {
    DeviceEntry e;
    e.category = DeviceCategory::ReceiverComponent;
    e.friendlyName = kDornexCaptureName;
    e.devicePath = card.path;
    e.busIds = BusIdsOf(*FindProductByKey(kHybridRow));
    e.hardwareId = card.hardwareId;
    out.push_back(std::move(e));
  }
  return out;
}

std::unique_ptr<Device> OpenV4l2Receiver(const std::string& path, int* error) {
  V4l2CardFacts facts;
  int e = 0;
  if (!ProbeV4l2Card(path, &facts, &e)) {
    TraceError("V4L2 %s: cannot open the card: %s", path.c_str(), strerror(e));
    if (error) *error = e;
    return nullptr;
  }
  return std::make_unique<V4l2Receiver>(std::move(facts));
}

}  // namespace platform
