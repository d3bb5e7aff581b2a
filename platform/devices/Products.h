// The receivers the card driver API knows: per device family the FriendlyName it looks for, the
// device category and the control-code set, and the product table that turns bus ids into a
// product. The virtual receivers are defined with the same rows, so the ids they report are
// always ids the driver API recognises.
//
// The maker's vendor ids and the subsystem/product ids of the rows are placeholders of this
// project (the hardware documentation that would give the real values is not available); only
// the other vendor's box (family 4) has its real ids.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/ControlCodes.h"
#include "platform/devices/Devices.h"

namespace platform {

// Front-end types as the driver API reports them.
enum FrontEndType : int32_t {
  kFrontEndUnknown = 0,
  kFrontEndDvbC = 1,
  kFrontEndDvbS = 2,
  kFrontEndDvbS2 = 3,
  kFrontEndDvbT = 4,
  kFrontEndAtsc = 5,
  kFrontEndDss = 6,
  kFrontEndDvbCT = 7,
  kFrontEndOrnithS = 8,
};

constexpr uint16_t kMakerPciSubsystemVendorId = 0xFA01;
constexpr uint16_t kMakerPciVendorId = 0xFA00;   // the bridge chip's vendor on the maker's cards
constexpr uint16_t kMakerPciDeviceId = 0x7146;
constexpr uint16_t kMakerUsbVendorId = 0xFA02;
constexpr uint16_t kOtherUsbVendorId = 0x2304;
constexpr uint16_t kOtherUsbS2ProductId = 0x021F;

// Capture device names (FriendlyName) of the families.
inline constexpr const char* kMirelCaptureName = "Korvalen BDA/DVB Capture";
inline constexpr const char* kMirel2CaptureName = "zorbMirel2 BDA DVB Capture";
inline constexpr const char* kMirelTunerC = "Korvalen BDA/DVB-C Tuner";
inline constexpr const char* kMirelTunerS = "Korvalen BDA/DVB-S Tuner";
inline constexpr const char* kMirelTunerT = "Korvalen BDA/DVB-T Tuner";
inline constexpr const char* kDornexCaptureName = "ZorbDornex BDA Digital Capture";
inline constexpr const char* kUsbCaptureName = "USB 2.0 Zorb BDA DVB Capture";
inline constexpr const char* kOtherUsbCaptureName = "Pinnacle PCTV 4XXe Capture";
inline constexpr const char* kDssCaptureName = "USB 2.0 Zorb BDA DSS Capture";
inline constexpr const char* kOrnithCaptureName = "Zorb-ornith STi7109 Capture";

struct FamilyFacts {
  int family;                  // 1..6
  const char* captureName;     // default FriendlyName of the capture device
  DeviceCategory category;     // where the capture device is enumerated
  const ctl::CodeSet* codes;   // the requests its driver answers
  bool usb;                    // bus ids in USB order (vendor, -, product, -)
};

// nullptr outside 1..6.
const FamilyFacts* FindFamily(int family);

struct ProductRow {
  const char* key;       // the name receivers.ini uses ("S-7320", "mirel-s-generic-1", ...)
  int family;
  uint16_t id;           // PCI subsystem id (families 1, 2) or USB product id (3, 4)
  FrontEndType frontEnd;
  const char* product;   // product name; nullptr for a row with the generic name
};

const std::vector<ProductRow>& ProductTable();
const ProductRow* FindProductById(int family, uint16_t id);
const ProductRow* FindProductByKey(const std::string& key);

// The FriendlyNames of the BDA tuner devices the family's driver shows for a receiver of the
// row (families 4 to 6 need none) with the driver's DVB-T fake mode: the one the driver API
// reports first; the combined C/T box has its DVB-T tuner second. Empty where the driver does
// not know the receiver (no row in families 1 to 3).
std::vector<std::string> BdaTunerNames(int family, const ProductRow* row, bool dvbtFake);

// The four id words the driver of the row's family reports: PCI w0 vendor, w1 device,
// w2 subsystem vendor, w3 subsystem; USB w0 vendor, w2 product (w1, w3 zero).
std::array<uint16_t, 4> BusIdsOf(const ProductRow& row);

}  // namespace platform
