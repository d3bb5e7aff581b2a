/*
 * Holds the fixed tables of device families and products, and derives from a product row the tuner
 * names and bus id words its driver shows. A lookup by id or key gives a pointer into a static
 * table, and that row can then be passed to BdaTunerNames and BusIdsOf, which choose by family.
 * The receivers.ini parser goes from key to row, then from row to bus ids and network type. Both
 * tables are const and live until the program exits, so callers may keep the pointers without
 * owning them.
 */
#include "platform/devices/Products.h"

#include <cstring>

namespace platform {

const FamilyFacts* FindFamily(int family) {
  // Rows must stay in family order without gaps, because the lookup below uses family - 1 as the
  // index.
  static const FamilyFacts facts[] = {
      {1, kMirelCaptureName, DeviceCategory::ReceiverComponent, &ctl::kPci, false},
      {2, kDornexCaptureName, DeviceCategory::ReceiverComponent, &ctl::kPci, false},
      {3, kUsbCaptureName, DeviceCategory::ReceiverComponent, &ctl::kUsbMaker, true},
      {4, kOtherUsbCaptureName, DeviceCategory::ReceiverComponent, &ctl::kUsbOther, true},
      {5, kDssCaptureName, DeviceCategory::ReceiverComponent, &ctl::kUsbMaker, true},
      {6, kOrnithCaptureName, DeviceCategory::VideoInput, &ctl::kUsbMaker, false},
  };
  // The upper bound is written out, so a new row needs it raised too. The parser relies on the
  // nullptr to reject a bad family number.
  if (family < 1 || family > 6) return nullptr;
  return &facts[family - 1];
}

const std::vector<ProductRow>& ProductTable() {
  // Keys must be unique across the whole table, ids only within a family, since both lookups
  // return the first match. Product names may repeat, as S-5260 and S-5260-b show. Families 5 and
  // 6 have no rows.
  static const std::vector<ProductRow> rows = {
      // Family 1: the low-cost PCI cards, by PCI subsystem id.
      {"S-7210", 1, 0x1001, kFrontEndDvbS, "Zorb-mirel S-7210"},
      {"S-7330", 1, 0x1002, kFrontEndDvbS, "Zorb-mirel S-7330"},
      {"S-7320", 1, 0x1003, kFrontEndDvbS, "Zorb-mirel S-7320"},
      {"S-7331", 1, 0x1004, kFrontEndDvbS, "Zorb-mirel S-7331"},
      {"S-7321", 1, 0x1005, kFrontEndDvbS, "Zorb-mirel S-7321"},
      {"mirel-s-generic-1", 1, 0x1006, kFrontEndDvbS, nullptr},
      {"mirel-s-generic-2", 1, 0x1007, kFrontEndDvbS, nullptr},
      {"mirel-s-generic-3", 1, 0x1008, kFrontEndDvbS, nullptr},
      {"S2-8450", 1, 0x1009, kFrontEndDvbS2, "Zorb-mirel S2-8450"},
      {"S2-7340", 1, 0x100A, kFrontEndDvbS2, "Zorb-mirel S2-7340"},
      {"C-7320", 1, 0x100B, kFrontEndDvbC, "Zorb-mirel C-7320"},
      {"C-7321", 1, 0x100C, kFrontEndDvbC, "Zorb-mirel C-7321"},
      {"mirel-c-generic-1", 1, 0x100D, kFrontEndDvbC, nullptr},
      {"mirel-c-generic-2", 1, 0x100E, kFrontEndDvbC, nullptr},
      {"mirel-c-generic-3", 1, 0x100F, kFrontEndDvbC, nullptr},
      {"T-7320", 1, 0x1010, kFrontEndDvbT, "Zorb-mirel T-7320"},
      {"mirel-t-generic-1", 1, 0x1011, kFrontEndDvbT, nullptr},
      {"mirel-t-generic-2", 1, 0x1012, kFrontEndDvbT, nullptr},
      {"mirel-t-generic-3", 1, 0x1013, kFrontEndDvbT, nullptr},
      {"mirel-t-generic-4", 1, 0x1014, kFrontEndDvbT, nullptr},
      // Family 2: the hybrid card, DVB-T and ATSC models.
      {"T-8410", 2, 0x2001, kFrontEndDvbT, "Zorb-mirel T-8410"},
      {"dornex-atsc", 2, 0x2002, kFrontEndAtsc, nullptr},
      // Family 3: the maker's USB boxes, by USB product id.
      {"S-5260", 3, 0x3001, kFrontEndDvbS, "Zorb-vessik S-5260"},
      {"S-5260-b", 3, 0x3002, kFrontEndDvbS, "Zorb-vessik S-5260"},
      {"vessik-s-generic", 3, 0x3003, kFrontEndDvbS, nullptr},
      {"S2-8470", 3, 0x3004, kFrontEndDvbS2, "Zorb-vessik S2-8470"},
      {"S2-8475", 3, 0x3005, kFrontEndDvbS2, "Zorb-vessik S2-8475 CI"},
      {"C-8475", 3, 0x3006, kFrontEndDvbC, "Zorb-vessik C-8475 CI"},
      {"C-5260", 3, 0x3007, kFrontEndDvbC, "Zorb-vessik C-5260"},
      {"vessik-c-generic", 3, 0x3008, kFrontEndDvbC, nullptr},
      {"TV-Stick", 3, 0x3009, kFrontEndDvbT, "Korvalen Zorb TV-Stick"},
      {"TV-Stick-b", 3, 0x300A, kFrontEndDvbT, "Korvalen Zorb TV-Stick"},
      {"T-8475", 3, 0x300B, kFrontEndDvbT, "Zorb-vessik T-8475 CI"},
      {"vessik-t-generic", 3, 0x300C, kFrontEndDvbT, nullptr},
      {"CT-8475", 3, 0x300D, kFrontEndDvbCT, "Zorb-vessik CT-8475 CI (Hybrid)"},
      // Family 4: the other vendor's box; its S2 model is told apart by its product id.
      {"PCTV-4XXe", 4, 0x0200, kFrontEndDvbS, nullptr},
      {"PCTV-4XXe-S2", 4, kOtherUsbS2ProductId, kFrontEndDvbS2, nullptr},
  };
  return rows;
}

const ProductRow* FindProductById(int family, uint16_t id) {
  for (const auto& row : ProductTable())
    if (row.family == family && row.id == id) return &row;
  return nullptr;
}

// The match is exact and case-sensitive: "S-7320" finds its row, "s-7320" gives nullptr.
const ProductRow* FindProductByKey(const std::string& key) {
  for (const auto& row : ProductTable())
    if (key == row.key) return &row;
  return nullptr;
}

std::vector<std::string> BdaTunerNames(int family, const ProductRow* row, bool dvbtFake) {
  constexpr const char* kMirelFakeTuner = "zorbMirel BDA (DVB-T Fake) DVB-T Tuner";
  constexpr const char* kUsbTunerS = "USB 2.0 Zorb BDA DVB-S Tuner";
  constexpr const char* kUsbTunerC = "USB 2.0 Zorb BDA DVB-C Tuner";
  constexpr const char* kUsbTunerT = "USB 2.0 Zorb BDA DVB-T Tuner";
  constexpr const char* kUsbFakeTuner = "USB 2.0 Zorb BDA (DVB-T Fake) DVB-T Tuner";
  // Families 4 to 6 are answered before row is looked at, so nullptr is fine for them.
  switch (family) {
    case 4: return {"Pinnacle PCTV 4XXe Tuner"};
    case 5: return {"USB 2.0 Zorb BDA DSS Tuner"};
    case 6: return {"Zorb-ornith BDA DVBS Tuner"};
    default: break;
  }
  // From here on the names depend on the front end, so a missing row or one of another family
  // gives an empty list.
  if (!row || row->family != family) return {};
  const FrontEndType fe = row->frontEnd;
  const bool s = fe == kFrontEndDvbS || fe == kFrontEndDvbS2;
  if (family == 1) {
    // Fake mode replaces the satellite or cable name; a DVB-T card keeps its own name whatever
    // dvbtFake says.
    if (s) return {dvbtFake ? kMirelFakeTuner : kMirelTunerS};
    if (fe == kFrontEndDvbC) return {dvbtFake ? kMirelFakeTuner : kMirelTunerC};
    return {kMirelTunerT};
  }
  if (family == 2)
    return {fe == kFrontEndAtsc ? "ZorbDornex BDA ATSC Tuner" : "ZorbDornex BDA DVBT Tuner"};
  if (family != 3) return {};
  if (s) return {dvbtFake ? kUsbFakeTuner : kUsbTunerS};
  if (fe == kFrontEndDvbC) return {dvbtFake ? kUsbFakeTuner : kUsbTunerC};
  // Order matters here: the cable tuner comes first and is the one fake mode renames, while the
  // DVB-T tuner stays second in both modes.
  if (fe == kFrontEndDvbCT) return {dvbtFake ? kUsbFakeTuner : kUsbTunerC, kUsbTunerT};
  return {kUsbTunerT};
}

std::array<uint16_t, 4> BusIdsOf(const ProductRow& row) {
  switch (row.family) {
    case 1:
    case 2:
      // The row id goes in the last word for PCI but in the third for USB: S-7320 gives FA00 7146
      // FA01 1003, S2-8470 gives FA02 0 3004 0.
      return {kMakerPciVendorId, kMakerPciDeviceId, kMakerPciSubsystemVendorId, row.id};
    case 3:
      return {kMakerUsbVendorId, 0, row.id, 0};
    case 4:
      return {kOtherUsbVendorId, 0, row.id, 0};
    default:
      return {0, 0, 0, 0};
  }
}

}  // namespace platform
