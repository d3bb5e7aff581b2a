/*
 * Turns the settings' analog video standards into V4L2 bits and works out channel frequencies from
 * constant band tables. A country code is looked up in the country rows, and the standard bits
 * found there select one of three channel plans. Plan and tuner input together pick a list of
 * bands, from which both the channel range and the carrier of a single channel are read. The
 * functions keep no state and can be called in any order; a lookup without a match gives 0.
 */
#include "graph/AnalogGraphTables.h"

#include <iterator>

#include "settings/CountryTable.h"

namespace {

// Bits of v4l2_std_id (linux/videodev2.h), spelled out so the engine needs no kernel header.
struct StandardMap {
  int analog;
  uint64_t v4l2;
};
constexpr StandardMap kStandards[] = {
    {0x1, 0x00001000},      // NTSC-M
    {0x2, 0x00002000},      // NTSC-M Japan
    {0x4, 0x00004000},      // NTSC 4.43
    {0x10, 0x00000001},     // PAL-B
    {0x20, 0x00000020},     // PAL-D
    {0x40, 0x00000004},     // PAL-G
    {0x80, 0x00000008},     // PAL-H
    {0x100, 0x00000010},    // PAL-I
    {0x200, 0x00000100},    // PAL-M
    {0x400, 0x00000200},    // PAL-N
    {0x800, 0x00000800},    // PAL-60
    {0x1000, 0x00010000},   // SECAM-B
    {0x2000, 0x00020000},   // SECAM-D
    {0x4000, 0x00040000},   // SECAM-G
    {0x8000, 0x00080000},   // SECAM-H
    {0x10000, 0x00100000},  // SECAM-K
    {0x20000, 0x00200000},  // SECAM-K1
    {0x40000, 0x00400000},  // SECAM-L
    {0x80000, 0x00800000},  // SECAM-L1
    {0x100000, 0x00000400}, // PAL-N combination
};

// A band: channels first..last at start + (n - first) * step, in kHz.
struct Band {
  // Both ends are inclusive. Channel 6 in {5, 12, 175250, 7000} lies at 175250 + 1 * 7000 = 182250
  // kHz.
  int first, last;
  uint32_t startKHz, stepKHz;
};

// Europe, antenna: E2-E4, E5-E12, E21-E69.
constexpr Band kEuropeAntenna[] = {
    {2, 4, 48250, 7000}, {5, 12, 175250, 7000}, {21, 69, 471250, 8000}};
// Europe, cable: 1-10 S1-S10, 11-20 S11-S20, 21-69 as antenna, 70-90 the hyperband S21-S41.
constexpr Band kEuropeCable[] = {{1, 10, 105250, 7000},
                                 {11, 20, 231250, 7000},
                                 {21, 69, 471250, 8000},
                                 {70, 90, 303250, 8000}};
// The Americas, antenna: 2-4, 5-6, 7-13, 14-69.
constexpr Band kAmericaAntenna[] = {
    {2, 4, 55250, 6000}, {5, 6, 77250, 6000}, {7, 13, 175250, 6000}, {14, 69, 471250, 6000}};
// The Americas, cable (standard plan): 1, 2-4, 5-6, 7-13, 14-22, 23-94, 95-99, 100-125.
constexpr Band kAmericaCable[] = {{1, 1, 73250, 6000},    {2, 4, 55250, 6000},
                                  {5, 6, 77250, 6000},    {7, 13, 175250, 6000},
                                  {14, 22, 121250, 6000}, {23, 94, 217250, 6000},
                                  {95, 99, 91250, 6000},  {100, 125, 649250, 6000}};
// Japan, antenna: 1-3, 4-7, 8-12, 13-62.
constexpr Band kJapanAntenna[] = {
    {1, 3, 91250, 6000}, {4, 7, 171250, 6000}, {8, 12, 193250, 6000}, {13, 62, 471250, 6000}};
// Japan, cable: 1-12 as antenna, 13-22 and 23-63 the cable bands.
constexpr Band kJapanCable[] = {{1, 3, 91250, 6000},     {4, 7, 171250, 6000},
                                {8, 12, 193250, 6000},   {13, 22, 109250, 6000},
                                {23, 63, 223250, 6000}};

struct PlanBands {
  const Band* bands;
  size_t count;
};

// N is deduced from the table, so the count follows when a band is added. The pointer stays valid
// because the tables have static storage.
template <size_t N>
constexpr PlanBands Of(const Band (&bands)[N]) {
  return {bands, N};
}

PlanBands BandsOf(AnalogChannelPlan plan, int tunerInput) {
  // Whatever is not TUNER_INPUT_ANTENNA counts as cable, so an unknown stored value still gets a
  // table.
  const bool antenna = tunerInput == TUNER_INPUT_ANTENNA;
  switch (plan) {
    case AnalogChannelPlan::America: return antenna ? Of(kAmericaAntenna) : Of(kAmericaCable);
    case AnalogChannelPlan::Japan: return antenna ? Of(kJapanAntenna) : Of(kJapanCable);
    case AnalogChannelPlan::Europe: break;
  }
  return antenna ? Of(kEuropeAntenna) : Of(kEuropeCable);
}

}  // namespace

uint64_t AnalogStandardToV4l2(int standardBits) {
  uint64_t out = 0;
  // Several bits add up: 0x10 | 0x20 (PAL-B and PAL-D) gives 0x21. Bits without a row are dropped.
  for (const StandardMap& m : kStandards)
    if (standardBits & m.analog) out |= m.v4l2;
  return out;
}

int AnalogStandardOfCountry(int countryCode) {
  for (int i = 0; i < kCountryCount; ++i) {
    const CountryRow* row = FindCountryRow(i);
    // A null row is skipped instead of ending the search.
    if (row && row->code == countryCode) return row->standard;
  }
  return 0;
}

AnalogChannelPlan AnalogPlanOfCountry(int countryCode) {
  const int standard = AnalogStandardOfCountry(countryCode);
  // Tested before NTSC-M, so a country with both bits gets the Japanese plan.
  if (standard & VIDEO_STANDARD_NTSC_M_J) return AnalogChannelPlan::Japan;
  if (standard & (VIDEO_STANDARD_NTSC_M | VIDEO_STANDARD_PAL_M | VIDEO_STANDARD_PAL_N))
    return AnalogChannelPlan::America;
  return AnalogChannelPlan::Europe;
}

AnalogChannelRange AnalogChannelRangeOf(AnalogChannelPlan plan, int tunerInput) {
  const PlanBands p = BandsOf(plan, tunerInput);
  // Starts from the first band, so a table must have at least one. Gaps are not reported: the
  // European antenna range is 2 to 69, though 13 to 20 have no carrier.
  AnalogChannelRange r{p.bands[0].first, p.bands[0].last};
  for (size_t i = 1; i < p.count; ++i) {
    if (p.bands[i].first < r.lowest) r.lowest = p.bands[i].first;
    if (p.bands[i].last > r.highest) r.highest = p.bands[i].last;
  }
  return r;
}

uint32_t AnalogChannelFrequency(AnalogChannelPlan plan, int tunerInput, int channel) {
  const PlanBands p = BandsOf(plan, tunerInput);
  for (size_t i = 0; i < p.count; ++i) {
    const Band& b = p.bands[i];
    // American cable channel 24 falls in {23, 94}: 217250 + 1 * 6000 = 223250 kHz. The lower bound
    // keeps the unsigned product from wrapping.
    if (channel >= b.first && channel <= b.last)
      return b.startKHz + uint32_t(channel - b.first) * b.stepKHz;
  }
  return 0;
}
