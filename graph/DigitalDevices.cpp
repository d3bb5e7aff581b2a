// The digital receivers of the maker's card and box families, as the receiver selection lists
// them: one record per receiver (two for a combined DVB-C and DVB-T box), then the entry
// without hardware.
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/BdaApi.h"
#include "foundation/system/DeviceInstanceCheck.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "graph/DigitalGraph.h"
#include "settings/ParamDevice.h"

namespace {

// Compared as a whole string, so a tuner name that differs in one character counts as network type
// 3 in the combined box.
constexpr const char* kCableTunerName = "USB 2.0 Zorb BDA DVB-C Tuner";

// The network type of a front-end type; 0 (traced) for one that is none of ours.
int NetworkOfFrontEnd(int frontEndType, const char* tunerName) {
  // The results are the numbers TuningSpaceName switches on: 1 for DVB-S, 2 for DVB-C, 3 for
  // DVB-T. For type 7, the combined box, only the tuner's name tells which network it receives.
  switch (frontEndType) {
    case 1: return 2;
    case 2:
    case 3: return 1;
    case 4: return 3;
    case 7: return std::string(tunerName) == kCableTunerName ? 2 : 3;
    default:
      TraceErr("CBDADataGraph::FillComboDevice() Unknown FE-Type!");
      return 0;
  }
}

// The record's name fields hold 255 characters of the driver's names.
template <size_t N>
void CopyName(char (&field)[N], const char* text) {
  // Cut to N - 1 characters so that the terminator, copied by the + 1 below, still fits into the
  // field.
  const std::string name = std::string(text).substr(0, N - 1);
  std::memcpy(field, name.c_str(), name.size() + 1);
}

}  // namespace

// Without a table the answer is FALSE, so the receiver would be listed as free.
BOOL CDigitalGraph::IsHardwareUsed(int deviceIndex, int family, CDeviceInstanceCheck* table) {
  if (!table) {
    TraceErr("CDigitalGraph::IsHardwareUsed: Invalid Pointer!");
    return FALSE;
  }
  return table->GetInstance(family, WORD(deviceIndex), nullptr, nullptr);
}

void CDigitalGraph::FillComboDevice(std::vector<DeviceEntry>& entries, int family,
                                    CDeviceInstanceCheck* table) {
  const uint32_t count = bdaapiGetDeviceCount(family);
  // Raised per list entry, not per device: a combined box takes two numbers, and a device that is
  // skipped leaves no gap.
  int number = 0;  // running number of the family's entries
  for (uint32_t index = 0; index < count; ++index) {
    const BDAAPI_HANDLE handle = bdaapiOpen(family, index);
    if (handle == BDAAPI_INVALID_HANDLE) {
      TraceErr("CBDADataGraph::FillComboDevice() Could't open and insert device: %d", int(index));
      continue;
    }
    auto record = std::make_unique<CParamDevice>();
    DeviceParam& d = record->m_Digital;
    BDAAPI_DEVICE_NAMES names{};
    if (bdaapiGetDevNameAndFEType(handle, &names) != BDAAPI_OK) {
      TraceErr("CBDADataGraph::FillComboDevice() Error: bdaapiGetDevNameAndFEType()");
      // The handle is open from here on, so each early exit has to close it itself.
      bdaapiClose(handle);
      continue;
    }
    d.nFrontEndType = names.frontEndType;
    d.nNetworkType = NetworkOfFrontEnd(names.frontEndType, names.tunerName);
    int32_t fake = 0;
    if (bdaapiGetDVBTFakeMode(handle, &fake) != BDAAPI_OK) {
      TraceErr("CBDADataGraph::FillComboDevice() Error: bdaapiGetDVBTFakeMode()");
      fake = 0;
    }
    // Overrides whatever the front-end type gave. A failed query counts as mode off.
    if (fake) {
      TraceInfo("Info: Fake Is Active");
      d.nNetworkType = 3;
    }
    uint32_t hardwareIndex = 0;
    if (bdaapiGetHwIdx(handle, &hardwareIndex) != BDAAPI_OK) {
      TraceErr("CBDADataGraph::FillComboDevice() Error: bdaapiGetHwIdx()");
      bdaapiClose(handle);
      continue;
    }
    // LoadFilter later compares this index with the one on the component's medium to find the
    // right receiver, which is why a device without it is dropped.
    d.nHwIndex = int(hardwareIndex);
    d.nDeviceIndex = int(index);
    d.nDeviceFamily = family;
    d.bInUse = IsHardwareUsed(int(index), family, table) ? 1 : 0;
    uint32_t first = 0, second = 0;
    // Each word holds three bytes, the highest first: 0x0A0B0C and 0x0D0E0F give "0A 0B 0C 0D 0E
    // 0F". On failure the field keeps its initial content.
    if (bdaapiGetMAC(handle, &first, &second) == BDAAPI_OK)
      std::snprintf(d.szMacAddress, sizeof d.szMacAddress, "%02X %02X %02X %02X %02X %02X",
                    unsigned(first >> 16 & 0xFF), unsigned(first >> 8 & 0xFF),
                    unsigned(first & 0xFF), unsigned(second >> 16 & 0xFF),
                    unsigned(second >> 8 & 0xFF), unsigned(second & 0xFF));
    // The ids in the driver's order; the boxes name themselves by the third and the first,
    // the cards by the fourth and the second.
    uint16_t id[4] = {};
    if (bdaapiGetDeviceIDs(handle, &id[0], &id[1], &id[2], &id[3]) == BDAAPI_OK) {
      const bool usb = family == DEVICE_FAMILY_USB2 || family == DEVICE_FAMILY_OTHER_USB;
      std::snprintf(d.szDeviceIds, sizeof d.szDeviceIds, "%04x %04x", unsigned(id[usb ? 2 : 3]),
                    unsigned(id[usb ? 0 : 1]));
    }
    CopyName(d.szTunerName, names.tunerName);
    CopyName(d.szCaptureName, names.captureName);
    // Both names are needed, because tuner and capture are each looked up by name when the graph
    // is built.
    if (d.szTunerName[0] && d.szCaptureName[0]) record->m_dwFlags |= CParamDevice::FLAG_DIGITAL;
    if (names.analogTunerName[0] && names.analogCaptureName[0]) {
      // The analog part starts from the digital data and then gets its own names; with the order
      // reversed the copy could overwrite them.
      record->m_Analog.Copy(d);
      CopyName(record->m_Analog.szTunerName, names.analogTunerName);
      CopyName(record->m_Analog.szCaptureName, names.analogCaptureName);
      record->m_dwFlags |= CParamDevice::FLAG_ANALOG;
    }
    // Each call uses up a number, so it must be called once per entry and in list order. The
    // prefix depends on the number of devices: a single combined box gives two entries without
    // numbers.
    auto text = [&](const char* tuner) {
      ++number;
      return count >= 2 ? std::to_string(number) + ". " + tuner : std::string(tuner);
    };
    std::unique_ptr<CParamDevice> other;
    if (names.frontEndType == 7) {
      // The combined box: a second entry for its other tuner.
      other = std::make_unique<CParamDevice>();
      // Copied after flags and analog part are filled in, and before the record is moved into the
      // list below.
      other->Copy(*record);
      CopyName(other->m_Digital.szTunerName, names.tuner2Name);
      other->m_Digital.nNetworkType =
          std::string(names.tuner2Name) == kCableTunerName ? 2 : 3;
    }
    entries.push_back({text(names.tunerName), std::move(record)});
    if (other) entries.push_back({text(names.tuner2Name), std::move(other)});
    bdaapiClose(handle);
  }
}

BOOL CDigitalGraph::EnumDigitalDevices(std::vector<DeviceEntry>& entries) {
  CDeviceInstanceCheck table("Zorb-BDA");
  // Without table data the list stays untouched; not even the entry without hardware is added.
  if (!table.GetData()) {
    TraceErr("CDigitalGraph::EnumDigitalDevices: Invalid Pointer");
    return FALSE;
  }
  // This order is the order in the list, and the numbering starts again at 1 for each family.
  for (int family : {DEVICE_FAMILY_MIREL, DEVICE_FAMILY_DORNEX, DEVICE_FAMILY_USB2})
    FillComboDevice(entries, family, &table);
  auto none = std::make_unique<CParamDevice>();
  none->m_dwFlags = CParamDevice::FLAG_PLAY;
  entries.push_back({glbLangMaster.LocalizeString("IDS_USE_NOHARDWARE"), std::move(none)});
  return TRUE;
}
