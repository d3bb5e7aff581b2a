/*
 * Builds the virtual receivers that the ini file describes and offers them as devices. The
 * constructor creates every receiver once; Enumerate() then lists their paths by category, and
 * Open() turns a capture or tuner path into a VirtualDevice, which forwards to the shared
 * receiver. Since the list does not change after construction, it is read without a lock.
 */
#include <cerrno>
#include <mutex>

#include "platform/devices/AnalogInput.h"
#include "platform/devices/DeviceBackend_p.h"
#include "platform/devices/Products.h"
#include "platform/devices/ReceiversIni.h"
#include "platform/devices/VirtualCamSlot.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

// PathOf() appends these to the receiver's name. Open() accepts the first two; an analog path ends
// in ENOENT there.
constexpr const char* kCaptureSuffix = "/capture";
constexpr const char* kTunerSuffix = "/tuner";
constexpr const char* kAnalogSuffix = "/analog";

// One open device path of a virtual receiver.
class VirtualDevice : public Device {
 public:
  // Devices opened on the same receiver share its tuning, filters and counters; closing one of
  // them does not reset that state.
  VirtualDevice(std::shared_ptr<VirtualReceiver> receiver, std::string path)
      : m_receiver(std::move(receiver)), m_path(std::move(path)) {}

  bool Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t* returned) override {
    // The receiver writes the count without checking the pointer, so a caller passing null gets a
    // local to write to.
    uint32_t ignored;
    return m_receiver->Control(code, static_cast<const uint8_t*>(in), inSize,
                               static_cast<uint8_t*>(out), outSize,
                               returned ? returned : &ignored);
  }
  const std::string& Path() const override { return m_path; }
  const std::string& HardwareId() const override { return m_receiver->HardwareId(); }
  bool Tune(const TuneRequest& request) override { return m_receiver->Tune(request); }
  bool HasSystemFor(const TuneRequest& request) override {
    return m_receiver->HasSystemFor(request);
  }
  SignalStatus GetSignal() override { return m_receiver->GetSignal(); }
  uint64_t AddStreamListener(TsPacketCallback callback) override {
    return m_receiver->AddStreamListener(std::move(callback));
  }
  void RemoveStreamListener(uint64_t id) override { m_receiver->RemoveStreamListener(id); }

 private:
  std::shared_ptr<VirtualReceiver> m_receiver;
  std::string m_path;
};

class VirtualBackend : public DeviceBackend {
 public:
  VirtualBackend() {
    std::string path = ReceiversIniPath();
    ReceiversFile file = ReadReceiversIni(path);
    // Errors in the file are only traced; the receivers that were read are still created.
    for (const auto& error : file.errors) TraceError("%s", error.c_str());
    for (auto& config : file.receivers) {
      auto receiver = std::make_shared<VirtualReceiver>(std::move(config));
      // The configuration has been moved into the receiver, so it must be read from there and no
      // longer from `config`.
      if (receiver->Config().ciSlot == CiSlotKind::VirtualCam)
        receiver->AttachCiSlot(std::make_shared<VirtualCamSlot>());
      m_receivers.push_back(std::move(receiver));
    }
    TraceInfo("Virtual receivers: %zu from %s", m_receivers.size(), path.c_str());
  }

  // One receiver can give several entries: its capture device under its family's category, a
  // network tuner if it has a tuner name, and an analog video input. Removed receivers are left
  // out.
  std::vector<DeviceEntry> Enumerate(DeviceCategory category) override {
    std::vector<DeviceEntry> entries;
    for (const auto& r : m_receivers) {
      if (r->IsRemoved()) continue;
      const ReceiverConfig& c = r->Config();
      if (FindFamily(c.family)->category == category)
        entries.push_back(Entry(*r, category, c.captureName, kCaptureSuffix));
      if (!c.tunerName.empty() && category == DeviceCategory::NetworkTuner)
        entries.push_back(Entry(*r, category, c.tunerName, kTunerSuffix));
      if (c.analog && category == DeviceCategory::VideoInput)
        entries.push_back(Entry(*r, category, kDornexAnalogCaptureName, kAnalogSuffix));
    }
    return entries;
  }

  std::unique_ptr<Device> Open(const std::string& path, int* error) override {
    for (const auto& r : m_receivers) {
      const ReceiverConfig& c = r->Config();
      bool capture = path == PathOf(c, kCaptureSuffix);
      bool tuner = !c.tunerName.empty() && path == PathOf(c, kTunerSuffix);
      if (!capture && !tuner) continue;
      // The path is matched before the removal check, so a removed receiver's path gives ENODEV
      // and an unknown path ENOENT.
      if (r->IsRemoved()) {
        if (error) *error = ENODEV;
        return nullptr;
      }
      return std::make_unique<VirtualDevice>(r, path);
    }
    if (error) *error = ENOENT;
    return nullptr;
  }

  std::shared_ptr<VirtualReceiver> FindVirtual(const std::string& name) override {
    // Removed receivers are found too, and the first of equal names wins.
    for (const auto& r : m_receivers)
      if (r->Config().name == name) return r;
    return nullptr;
  }

 private:
  // For a receiver named "A" the capture path is "virtual:A/capture". Paths are told apart by
  // name, so names have to be unique.
  static std::string PathOf(const ReceiverConfig& c, const char* suffix) {
    return "virtual:" + c.name + suffix;
  }

  static DeviceEntry Entry(const VirtualReceiver& r, DeviceCategory category,
                           const std::string& name, const char* suffix) {
    DeviceEntry e;
    e.category = category;
    e.friendlyName = name;
    e.devicePath = PathOf(r.Config(), suffix);
    e.busIds = r.Config().busIds;
    // All entries of one receiver carry the same hardware id, which shows that they belong
    // together.
    e.hardwareId = r.HardwareId();
    return e;
  }

  std::vector<std::shared_ptr<VirtualReceiver>> m_receivers;
};

}  // namespace

std::unique_ptr<DeviceBackend> MakeVirtualBackend() { return std::make_unique<VirtualBackend>(); }

}  // namespace platform
