#include "platform/media/ReceiverFacts.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/devices/ControlCodes.h"
#include "platform/devices/Products.h"
#include "platform/trace/Trace.h"

namespace platform::media {
namespace {

// The family whose driver looks for this capture name; 0 for none.
int FamilyOfCapture(const std::string& name) {
  if (name == platform::kMirel2CaptureName) return 1;
  for (int family = 1; family <= 5; ++family)
    if (name == platform::FindFamily(family)->captureName) return family;
  return 0;
}

// The product row from the id words the driver reports (PCI: vendor, device, subsystem vendor,
// subsystem; USB: vendor, -, product, -).
const platform::ProductRow* ProductOf(int family, const std::array<uint16_t, 4>& ids) {
  switch (family) {
    case 1:
    case 2:
      if (ids[2] != platform::kMakerPciSubsystemVendorId) return nullptr;
      return platform::FindProductById(family, ids[3]);
    case 3:
      if (ids[0] != platform::kMakerUsbVendorId) return nullptr;
      return platform::FindProductById(family, ids[2]);
    case 4:
      if (ids[0] != platform::kOtherUsbVendorId) return nullptr;
      return platform::FindProductById(family, ids[2]);
    default: return nullptr;
  }
}

bool IsSatellite(int family, const platform::ProductRow* row) {
  if (family == 5) return true;
  return row &&
         (row->frontEnd == platform::kFrontEndDvbS || row->frontEnd == platform::kFrontEndDvbS2);
}

// One 32-bit answer of the family's driver; false when the driver has no such request or
// refuses it.
bool QueryWord(platform::Device& device, uint32_t code, uint32_t* value) {
  uint8_t answer[4] = {};
  uint32_t returned = 0;
  if (code == 0 || !device.Control(code, nullptr, 0, answer, sizeof answer, &returned) ||
      returned != sizeof answer)
    return false;
  *value = platform::ctl::ReadLe32(answer);
  return true;
}

// Mediums of different receivers never match: the set is made from the hardware id.
PinMedium MediumOf(const std::string& hardwareId, uint32_t hardwareIndex) {
  PinMedium m;
  m.set = Guid::FromText("{7E1C2B90-5D3A-4F68-A1C4-000000000000}");
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : hardwareId) hash = (hash ^ c) * 1099511628211ull;
  for (int i = 0; i < 8; ++i) m.set.bytes[8 + i] = static_cast<uint8_t>(hash >> (8 * i));
  m.id = hardwareIndex;
  return m;
}

ReceiverFacts FactsOf(const platform::DeviceEntry& entry) {
  ReceiverFacts f;
  f.devicePath = entry.devicePath;
  f.hardwareId = entry.hardwareId;
  f.captureName = entry.friendlyName;
  f.family = FamilyOfCapture(entry.friendlyName);
  const platform::ProductRow* row = ProductOf(f.family, entry.busIds);
  f.satellite = IsSatellite(f.family, row);
  uint32_t fake = 0;
  if (f.family) {
    const platform::ctl::CodeSet& codes = *platform::FindFamily(f.family)->codes;
    if (auto device = OpenReceiverDevice(entry.devicePath)) {
      if (!QueryWord(*device, codes.getHwIdx, &f.hardwareIndex)) f.hardwareIndex = 0;
      if (!QueryWord(*device, codes.getDvbtFakeMode, &fake)) fake = 0;
    }
    f.tunerNames = platform::BdaTunerNames(f.family, row, fake != 0);
  }
  f.medium = MediumOf(f.hardwareId, f.hardwareIndex);
  return f;
}

std::mutex g_openLock;
std::map<std::string, std::weak_ptr<platform::Device>> g_open;
std::set<std::string> g_removed;  // hardware ids gone since their device was opened

// A device object of a removed receiver stays dead: it is not shared with a later open.
void WatchRemovals() {
  static const uint64_t watch = platform::WatchDeviceRemoval([](const std::string& id) {
    std::lock_guard<std::mutex> guard(g_openLock);
    g_removed.insert(id);
  });
  (void)watch;
}

}  // namespace

std::vector<ReceiverFacts> EnumerateReceivers() {
  std::vector<ReceiverFacts> receivers;
  for (const auto& entry : platform::EnumerateDevices(platform::DeviceCategory::ReceiverComponent))
    receivers.push_back(FactsOf(entry));
  return receivers;
}

std::shared_ptr<platform::Device> OpenReceiverDevice(const std::string& path, int* error) {
  WatchRemovals();
  std::lock_guard<std::mutex> guard(g_openLock);
  std::erase_if(g_open, [](const auto& entry) { return entry.second.expired(); });
  if (auto shared = g_open[path].lock())
    if (!g_removed.count(shared->HardwareId())) return shared;
  int code = 0;
  std::shared_ptr<platform::Device> device = platform::OpenDevicePath(path, &code);
  if (!device) {
    TraceErr("Receiver: cannot open the device \"%s\": %s", path.c_str(), std::strerror(code));
    if (error) *error = code;
    return nullptr;
  }
  g_removed.erase(device->HardwareId());  // it is back
  g_open[path] = device;
  return device;
}

}  // namespace platform::media
