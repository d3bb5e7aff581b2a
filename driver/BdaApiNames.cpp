// bdaapiGetDevNameAndFEType: the names and front-end type of a device, from its family and,
// for the maker's cards and boxes, the product table row of its ids.
#include <cstring>
#include <string>
#include <vector>

#include "driver/BdaApiRecord_p.h"
#include "platform/devices/Products.h"

using bdaapi_detail::Lookup;
using platform::ProductRow;

namespace {

// Fills BDAAPI_DEVICE_NAMES for an open handle. The entry point at the end resolves the handle,
// zeroes the caller's structure and switches on the family. Families 1 to 3 go to a helper that
// reads the ids from the device object and looks up a product row; families 4 to 6 use constants
// and have no row. Because of the zeroing, a name that is not written reads as an empty string,
// and a failing result can still carry a generic product name.
constexpr const char* kMirelGeneric = "Zorb-mirel BDA Device";
constexpr const char* kVessikGeneric = "Zorb-vessik USB 2.0 BDA Device";

// strncpy adds no terminator when the text fills the count, so the last byte is set by hand: a
// 300-character name becomes 259 characters and a zero.
void Put(char* field, const char* text) {
  std::strncpy(field, text, BDAAPI_NAME_SIZE - 1);
  field[BDAAPI_NAME_SIZE - 1] = 0;
}

// The tuner names the media layer's device components show too.
void PutTuners(BDAAPI_DEVICE_NAMES* n, int family, const ProductRow* row, int32_t fake) {
  std::vector<std::string> tuners = platform::BdaTunerNames(family, row, fake != 0);
  // A list with one name leaves tuner2Name empty.
  if (tuners.size() > 0) Put(n->tunerName, tuners[0].c_str());
  if (tuners.size() > 1) Put(n->tuner2Name, tuners[1].c_str());
}

int MirelNames(BDAAPI_RECORD* r, BDAAPI_DEVICE_NAMES* n) {
  uint16_t vendor = 0, subVendor = 0, device = 0, subsystem = 0;
  r->Mrl2()->GetDeviceIDs(&vendor, &subVendor, &device, &subsystem);
  // A foreign subsystem vendor returns with no name at all, while an unknown subsystem id below
  // gives the same result with the generic product name.
  if (subVendor != platform::kMakerPciSubsystemVendorId) return BDAAPI_WRONG_FAMILY;
  const ProductRow* row = platform::FindProductById(1, subsystem);
  if (!row) {
    Put(n->productName, kMirelGeneric);
    return BDAAPI_WRONG_FAMILY;
  }
  int32_t fake = 0;
  r->Mrl2()->GetDVBTFakeMode(&fake);
  PutTuners(n, 1, row, fake);
  Put(n->captureName, platform::kMirelCaptureName);
  Put(n->productName, row->product ? row->product : kMirelGeneric);
  n->frontEndType = row->frontEnd;
  return BDAAPI_OK;
}

int DornexNames(BDAAPI_RECORD* r, BDAAPI_DEVICE_NAMES* n) {
  uint16_t vendor = 0, subVendor = 0, device = 0, subsystem = 0;
  r->Mrl3()->GetDeviceIDs(&vendor, &subVendor, &device, &subsystem);
  const ProductRow* row = platform::FindProductById(2, subsystem);
  if (subVendor != platform::kMakerPciSubsystemVendorId || !row) return BDAAPI_WRONG_FAMILY;
  n->frontEndType = row->frontEnd;
  PutTuners(n, 2, row, 0);
  Put(n->captureName, platform::kDornexCaptureName);
  Put(n->analogTunerName, "ZorbDornex BDA Analog TV Tuner");
  Put(n->analogCaptureName, "ZorbDornex BDA Analog Capture");
  if (row->product) Put(n->productName, row->product);
  return BDAAPI_OK;
}

int VessikNames(BDAAPI_RECORD* r, BDAAPI_DEVICE_NAMES* n) {
  uint16_t vendor = 0, w1 = 0, product = 0, w3 = 0;
  r->Usb2()->GetDeviceIDs(&vendor, &w1, &product, &w3);
  // Written before the checks, so a box with unknown ids still gets a name; the row's own name
  // replaces it further down if it has one.
  Put(n->productName, kVessikGeneric);
  const ProductRow* row = platform::FindProductById(3, product);
  if (vendor != platform::kMakerUsbVendorId || !row) return BDAAPI_WRONG_FAMILY;
  int32_t fake = 0;
  r->Usb2()->GetDVBTFakeMode(&fake);
  PutTuners(n, 3, row, fake);
  Put(n->captureName, platform::kUsbCaptureName);
  if (row->product) Put(n->productName, row->product);
  n->frontEndType = row->frontEnd;
  return BDAAPI_OK;
}

int OtherUsbNames(BDAAPI_RECORD* r, BDAAPI_DEVICE_NAMES* n) {
  n->frontEndType = platform::kFrontEndDvbS;
  PutTuners(n, 4, nullptr, 0);
  Put(n->captureName, platform::kOtherUsbCaptureName);
  uint16_t vendor = 0, w1 = 0, product = 0, w3 = 0;
  // DVB-S stands unless the ids can be read and both match, so a failed read still ends in
  // BDAAPI_OK.
  if (r->Usb2()->GetDeviceIDs(&vendor, &w1, &product, &w3) &&
      vendor == platform::kOtherUsbVendorId && product == platform::kOtherUsbS2ProductId)
    n->frontEndType = platform::kFrontEndDvbS2;
  return BDAAPI_OK;
}

}  // namespace

int bdaapiGetDevNameAndFEType(BDAAPI_HANDLE handle, BDAAPI_DEVICE_NAMES* names) {
  BDAAPI_RECORD* r = Lookup(handle);
  if (!r) return BDAAPI_BAD_HANDLE;
  if (!names) return BDAAPI_FAILED;
  std::memset(names, 0, sizeof *names);
  switch (r->family) {
    // Mrl2() is a dynamic_cast, null both without a device object and for one of another class.
    // The helpers dereference it untested, so this check must come first.
    case 1: return r->Mrl2() ? MirelNames(r, names) : BDAAPI_NOT_AVAILABLE;
    case 2: return r->Mrl3() ? DornexNames(r, names) : BDAAPI_NOT_AVAILABLE;
    case 3: return r->Usb2() ? VessikNames(r, names) : BDAAPI_NOT_AVAILABLE;
    case 4: return r->Usb2() ? OtherUsbNames(r, names) : BDAAPI_NOT_AVAILABLE;
    // Families 5 and 6 touch no device object and succeed without one.
    case 5:
      names->frontEndType = platform::kFrontEndDss;
      PutTuners(names, 5, nullptr, 0);
      Put(names->captureName, platform::kDssCaptureName);
      return BDAAPI_OK;
    case 6:
      names->frontEndType = platform::kFrontEndOrnithS;
      PutTuners(names, 6, nullptr, 0);
      Put(names->captureName, "Zorb-ornith BDA Digital Capture DVBS");
      Put(names->capture2Name, platform::kOrnithCaptureName);
      Put(names->productName, "Zorb-ornith S2-8490");
      return BDAAPI_OK;
    default:
      return BDAAPI_WRONG_FAMILY;
  }
}
