// The kinds of tables the SI controller keeps, in the order of its lists and counters, with
// the section filter each single-table scan sets.
#pragma once

#include "platform/core/Types.h"

enum SiTableKind {
  SI_NIT = 0,
  SI_NIT_OTHER,  // received through the NIT scan; its counter is never used
  SI_BAT,
  SI_SDT,
  SI_EIT,
  SI_TDT,
  SI_TOT,
  SI_RST,
  SI_DIT,
  SI_SIT,
  SI_INT,
  SI_PAT,
  SI_CAT,
  SI_PMT,
  SI_TSDT,
  SI_KIND_COUNT
};

struct SiScanFilter {
  WORD m_wPID;  // INT: the PID the switch is given; PMT: the PIDs of the PAT
  BYTE m_cTableID;
  BYTE m_cMask;
};

// The filter of each kind's scan switch.
constexpr SiScanFilter kSiScanFilters[SI_KIND_COUNT] = {
    {0x10, 0x40, 0xFE},  // NIT and NIT of other networks
    {0x10, 0x41, 0xFF},  // (no switch of its own)
    {0x11, 0x4A, 0xFF},  // BAT
    {0x11, 0x42, 0xFB},  // SDT, actual and other transport stream
    {0x12, 0x4E, 0xCF},  // EIT
    {0x14, 0x70, 0xFF},  // TDT
    {0x14, 0x73, 0xFE},  // TOT
    {0x13, 0x71, 0xFF},  // RST
    {0x1E, 0x7E, 0xFF},  // DIT
    {0x1F, 0x7F, 0xFF},  // SIT
    {0x00, 0x4C, 0xFF},  // INT
    {0x00, 0x00, 0xFF},  // PAT
    {0x01, 0x01, 0xFF},  // CAT
    {0x00, 0x02, 0xFF},  // PMT
    {0x02, 0x03, 0xFF},  // TSDT
};
