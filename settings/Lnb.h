// One LNB record of the settings object's LNB map: the oscillators of an LNB, the orbital
// position of its satellite and how the switch in front of the receiver selects it (nothing,
// a tone burst, or a DiSEqC 1.0 committed-switch command).
//
// Registry form: one key per record below the receiver's "Settings\Lnb" key, named by the map
// key, with the values LowOscillator, HighOscillator, LNBSwitch, PositionOption, OrbitalPos,
// DiseqcType (DWORD), LnbName (string), LNBType, Repeat, TypeDiseqcPos and TypeDiseqc (DWORD).
// Use22kHz and ToneBurst are not stored.
//
// Threads: GUI thread; the digital graph reads a record found through the settings object and
// calls SendDiseqc on it, which writes only ToneBurst.
#pragma once

#include <string>

#include "driver/BdaApi.h"
#include "platform/core/Types.h"

class CLnb {
 public:
  // OrbitalPos of a record that belongs to no satellite.
  static constexpr WORD NO_ORBITAL_POS = 0xFFFF;
  // The map entry every load adds and no save writes; the LNB test dialog tunes through it.
  static constexpr const char* DUMMY_KEY = "LNB0_0000";

  // Tone-burst selectors of the driver's DiSEqC request.
  enum Burst : BYTE { BURST_NONE = 0, BURST_A = 1, BURST_B = 2 };

  CLnb() = default;
  CLnb(const CLnb&) = delete;
  CLnb& operator=(const CLnb&) = delete;

  // Copies every field, name, Use22kHz and ToneBurst included.
  CLnb& Copy(const CLnb& other);

  // Reads the stored values from the current user's key "<key>\<name>". A value that is
  // missing or of another type leaves its field as it was, except LNBType, TypeDiseqcPos and
  // TypeDiseqc, which then become 0. An empty key or name reads nothing and is traced.
  void Load(const std::string& key, const std::string& name);
  // Writes the stored values under "<key>\<name>", creating the key. FALSE (traced) for an
  // empty key or name or when a value cannot be written.
  BOOL Save(const std::string& key, const std::string& name) const;

  // Switch input 0..3 (0 position A option A, 1 B/A, 2 A/B, 3 B/B; for a tone burst 0 is burst A
  // and 1 burst B) and how it is selected (1 tone burst, else the committed-switch command).
  // PositionOption follows the input (an invalid input is traced and keeps it); type 0 makes it
  // -1, no switching.
  void SetDiseqcPos(int input, int type);
  void SetRepeat(int count) { Repeat = count; }

  // Selects the switch input for a transponder (frequency in kHz, polarisation 1 H, 2 V, 3 L,
  // 4 R) through the driver: the committed-switch command for the band, polarisation and
  // input, or only the burst for a tone-burst record. TRUE only when the driver took it.
  BOOL SendDiseqc(BDAAPI_HANDLE device, int polarisation, unsigned frequencyKHz);

  int LowOscillator = 9750000;    // kHz
  int HighOscillator = 10600000;  // kHz
  int LNBSwitch = 11700000;       // kHz; at or above it a transponder is in the high band
  // The switch input as the tuner's input range (0 A/A, 1 B/A, 256 A/B, 257 B/B), used when
  // the receiver's DiseqcMode is 0; -1 when the record uses no switching.
  int PositionOption = 0;
  WORD OrbitalPos = NO_ORBITAL_POS;  // tenths of a degree, 0..3600; above 1800 west
  int DiseqcType = 0;             // mode of the DiSEqC page: 0 no switch, 1 tone burst, 2 DiSEqC
  std::string LnbName;            // satellite name, UTF-8
  int Use22kHz = 1;               // the LNB dialog's check box; not used for tuning
  int LNBType = 0;                // 0 two oscillators, 1 one oscillator (both hold it)
  int TypeDiseqcPos = 0;          // switch input 0..3
  int TypeDiseqc = 0;             // 1 tone burst, else the committed-switch command
  int Repeat = 0;                 // repeats the driver sends after each command
  int ToneBurst = 0;              // whether the last SendDiseqc was a tone burst
};

// TRUE for positions 0..3600 (tenths of a degree).
BOOL IsValidOrbitalPos(unsigned position);
