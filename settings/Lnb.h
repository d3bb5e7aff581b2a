// One LNB record of the settings object's LNB map: the oscillators of an LNB, the orbital
// position of its satellite and how the switch in front of the receiver selects it.
//
// This file holds the record's data with its defaults; its registry form, the DiSEqC message
// and the copy come with the LNB operations.
//
// Threads: GUI thread; the digital graph reads a record found through the settings object.
#pragma once

#include <string>

#include "platform/core/Types.h"

class CLnb {
 public:
  // OrbitalPos of a record that belongs to no satellite.
  static constexpr WORD NO_ORBITAL_POS = 0xFFFF;

  CLnb() = default;
  CLnb(const CLnb&) = delete;
  CLnb& operator=(const CLnb&) = delete;

  int LowOscillator = 9750000;    // kHz
  int HighOscillator = 10600000;  // kHz
  int LNBSwitch = 11700000;       // kHz; at or above it a transponder is in the high band
  int PositionOption = 0;         // tuner input range code; -1 without switching
  WORD OrbitalPos = NO_ORBITAL_POS;  // tenths of a degree, 0..3600
  int DiseqcType = 0;             // 0 no switch, 1 tone burst, 2 DiSEqC
  std::string LnbName;            // satellite name, UTF-8
  int Use22kHz = 1;
  int LNBType = 0;                // 0 two oscillators, 1 one oscillator
  int TypeDiseqcPos = 0;          // switch input 0..3
  int TypeDiseqc = 0;             // 1 tone burst, else the committed-switch message
  int Repeat = 0;                 // DiSEqC repeat count
  int ToneBurst = 0;              // set by every send
};
