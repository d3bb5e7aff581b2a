// The analog country table: the international dialling code and the analog video standard of
// every country the analog settings offer. The row index is the stored "CountryIdx", so the
// order of the rows is part of the stored format.
#pragma once

#include "platform/core/Types.h"

// Analog video standards, as bits; the analog source turns them into its capture standards.
enum AnalogVideoStandard : int {
  VIDEO_STANDARD_NTSC_M = 0x1,
  VIDEO_STANDARD_NTSC_M_J = 0x2,
  VIDEO_STANDARD_PAL_B = 0x10,
  VIDEO_STANDARD_PAL_D = 0x20,
  VIDEO_STANDARD_PAL_I = 0x100,
  VIDEO_STANDARD_PAL_M = 0x200,
  VIDEO_STANDARD_PAL_N = 0x400,
  VIDEO_STANDARD_SECAM_B = 0x1000,
  VIDEO_STANDARD_SECAM_D = 0x2000,
  VIDEO_STANDARD_SECAM_G = 0x4000,
  VIDEO_STANDARD_SECAM_K = 0x10000,
  VIDEO_STANDARD_SECAM_L = 0x40000,
};
// The standards that make a country an NTSC one.
inline constexpr int kNtscStandards = 0x1 | 0x2 | 0x4;

// One row as CBDASettings::GetCountryParam copies it out.
struct CountryParam {
  int nCountryCode = 0;    // international dialling code
  int nVideoStandard = 0;  // AnalogVideoStandard bits
  char szName[256] = {};
};

inline constexpr int kCountryCount = 241;
inline constexpr int kDefaultCountry = 129;  // Germany, also the fallback of an invalid index

struct CountryRow {
  int code;
  int standard;
  const char* name;
};

// The row of an index 0..240; null for any other index.
const CountryRow* FindCountryRow(int index);
