// The receiver list: finding records by position and by the graph kind they serve, counting
// them, topping the list up with play-only records, and the receivers' key names.
#include <cstdio>

#include "foundation/Trace.h"
#include "seams/FilterGraph.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"

namespace {

constexpr size_t kMinDevices = 4;  // the list is topped up to this with play-only records

bool IsInUse(const CParamDevice& device) {
  return device.m_Digital.bInUse != 0 || device.m_Analog.bInUse != 0 || device.m_bInUse != 0;
}

// Every bit of `set` must be present and no bit of `clear`; a `clear` of 0 excludes nothing.
bool HasFlags(const CParamDevice& device, DWORD set, DWORD clear) {
  return (device.m_dwFlags & set) == set && (device.m_dwFlags & clear) == 0;
}

// Families whose records are cards or boxes of the maker's digital range.
bool IsDigitalFamily(int family) { return family >= 1 && family <= 3; }

// Families 1 to 3 fit whatever their flags say. For other families the network flag wins: a record
// with both the digital and network flags is left to FitsNetworkGraph.
bool FitsDigitalGraph(const CParamDevice& device) {
  return IsDigitalFamily(device.GetDeviceType()) ||
         HasFlags(device, CParamDevice::FLAG_DIGITAL, CParamDevice::FLAG_NETWORK);
}

// Family 2 fits here and in FitsDigitalGraph, so one record can serve either kind. Families 1 and
// 3 are refused even with the analog flag set.
bool FitsAnalogGraph(const CParamDevice& device) {
  const int family = device.GetDeviceType();
  if (family == 2) return true;
  return !IsDigitalFamily(family) &&
         HasFlags(device, CParamDevice::FLAG_ANALOG,
                  CParamDevice::FLAG_DIGITAL | CParamDevice::FLAG_NETWORK);
}

bool FitsNetworkGraph(const CParamDevice& device) {
  return !IsDigitalFamily(device.GetDeviceType()) &&
         HasFlags(device, CParamDevice::FLAG_NETWORK, 0);
}

// The first match in list order wins. Nothing is marked as taken here, so a second call returns
// the same record until one of its in-use marks is set. On FALSE `found` keeps its old value.
template <typename Fits>
BOOL FirstFree(const std::vector<std::unique_ptr<CParamDevice>>& devices, Fits fits,
               CParamDevice*& found) {
  for (const auto& device : devices) {
    if (!device || IsInUse(*device) || !fits(*device)) continue;
    found = device.get();
    return TRUE;
  }
  return FALSE;
}

const char* FamilyWord(int family) {
  switch (family) {
    case 1: return "PCI2";
    case 2: return "PCI3";
    case 3: return "USB2";
    case 6: return "ZAMO";
    default: return nullptr;
  }
}

char NetworkLetter(int networkType) {
  switch (networkType) {
    case 1: return 'S';
    case 2: return 'C';
    case 3: return 'T';
    default: return '\0';
  }
}

}  // namespace

// Slot 0 means the current graph's device, or the first record when there is no graph. Other
// values are 1-based positions: with four records, 4 gives entry 3 and 5 gives nullptr.
CParamDevice* CBDASettings::GetDevicePtr(int pip) {
  if (pip == 0) {
    if (IFilterGraph* graph = m_services.GetCurrentGraph(TRUE)) return graph->GetDevice();
    return GetFirstDevice();
  }
  if (pip < 0 || static_cast<size_t>(pip) > m_arrDevices.size()) return nullptr;
  return m_arrDevices[static_cast<size_t>(pip) - 1].get();
}

CParamDevice* CBDASettings::GetFirstDevice() const {
  return m_arrDevices.empty() ? nullptr : m_arrDevices.front().get();
}

BOOL CBDASettings::GetDigitalDevice(CParamDevice*& device) {
  return FirstFree(m_arrDevices, FitsDigitalGraph, device);
}

BOOL CBDASettings::GetAnalogDevice(CParamDevice*& device) {
  return FirstFree(m_arrDevices, FitsAnalogGraph, device);
}

BOOL CBDASettings::GetNetworkDevice(CParamDevice*& device) {
  return FirstFree(m_arrDevices, FitsNetworkGraph, device);
}

// Each record lands in one counter, so the order of tests matters: family 2 counts as hybrid only,
// and network is tested before digital, matching FitsDigitalGraph.
void CBDASettings::CountDevices(int& others, int& digital, int& hybrid, int& network) const {
  others = digital = hybrid = network = 0;
  for (const auto& device : m_arrDevices) {
    if (!device) continue;
    const int family = device->GetDeviceType();
    if (family == 1 || family == 3)
      ++digital;
    else if (family == 2)
      ++hybrid;
    else if (device->m_dwFlags & CParamDevice::FLAG_NETWORK)
      ++network;
    else if (device->m_dwFlags & CParamDevice::FLAG_DIGITAL)
      ++digital;
    else
      ++others;
  }
}

void CBDASettings::AddPlayDevices() {
  for (const auto& device : m_arrDevices) {
    if (!device) continue;
    device->m_Digital.bInUse = 0;
    device->m_Analog.bInUse = 0;
    device->m_bInUse = 0;
  }
  // A list of one record gains three; a list of four or more is left alone.
  while (m_arrDevices.size() < kMinDevices) {
    auto play = std::make_unique<CParamDevice>();
    play->m_dwFlags = CParamDevice::FLAG_PLAY;
    m_arrDevices.push_back(std::move(play));
    TraceMsg("Add a new CParamDevice for Play");
  }
}

BOOL CBDASettings::IsPlayFileInUse(const std::string& path) const {
  for (const auto& device : m_arrDevices) {
    if (!device) continue;
    const std::string played = FieldText(device->m_szPlayFile);
    // Names of one character or none count as no file, so an empty path never matches. The
    // comparison is exact, including case.
    if (played.size() > 1 && played == path) return TRUE;
  }
  return FALSE;
}

// The number keeps a receiver's two keys apart: family 3, network type 1, index 0 gives
// "USB2_S_0_1079" for the registry and "USB2_S_0_1082" for the list. Failures all return the same
// "Unknow", so that result identifies no receiver.
std::string CBDASettings::GenerateDeviceKey(const CParamDevice* device, int eDeviceKey) const {
  const std::string unknown = "Unknow";
  int number = 0;
  switch (eDeviceKey) {
    case DEVICE_KEY_REGISTRY: number = 1079; break;
    case DEVICE_KEY_LIST: number = 1082; break;
    default:
      TraceErr("CBDASettings::GenerateDeviceKey: Invalid eDeviceKey");
      return unknown;
  }
  if (!device) return unknown;
  const char* word = FamilyWord(device->GetDeviceType());
  if (!word) {
    TraceErr("CBDASettings::GenerateDeviceKey() Invalid Device!");
    return unknown;
  }
  const char letter = NetworkLetter(device->GetNetworkType());
  if (!letter) {
    TraceErr("CBDASettings::GenerateDeviceKey() Unknow Network Type!");
    return unknown;
  }
  char key[64];
  std::snprintf(key, sizeof key, "%s_%c_%i_%d", word, letter, device->GetDeviceIndex(), number);
  return key;
}
