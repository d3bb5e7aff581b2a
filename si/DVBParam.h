// The tuning block of a digital service: seventeen signed 32-bit values, stored raw (little-
// endian) in the channel list files, so its layout is a file format.
#pragma once

#include "platform/core/Types.h"

#include <cstdint>

namespace platform {
struct DeliveryDetails;
enum class CodeRate : int32_t;
}

struct DVBParam {
  LONG lONID;               // original network id
  LONG lTSID;               // transport stream id
  LONG lNetworkID;          // network id
  LONG lFrequency;          // carrier frequency in kHz
  LONG lSpectralInversion;  // 1 automatic, 2 normal, 3 inverted, -1 not set
  LONG lModulation;         // modulation type, -1 not set (20 DVB-S QPSK, 23 DVB-S2, 27 8PSK)
  LONG lSymbolRate;         // DVB-S, DVB-C: kSymbols/s; DVB-T: bandwidth index 1..3 = 6..8 MHz
  LONG lPolarisation;       // DVB-S: 1 H, 2 V, 3 L, 4 R; DVB-C: bandwidth index; DVB-T: 0
  LONG lOrbitalPos;         // DVB-S: key of the LNB record, low 16 bits; 0xFFFF: no LNB record
  // Zero in a stored block but for the delivery details below. The digital graph's own copy
  // carries the LNB's oscillators, switch frequency and range in the first four while it
  // tunes; readers of a file ignore them.
  LONG lReserved[8];
};

static_assert(sizeof(DVBParam) == 68, "the tuning block is a stored layout");

// What the block knows of its multiplex beyond the fields above (a DVB-S2 carrier's
// modulation, roll-off and code rate, DVB-T2 and its pipe) is kept in two reserved words,
// which programs that know nothing of it read past and store back as they found them; both
// zero, as in every older block: nothing known. Word kDeliveryDetailsWord: bit 0 second
// generation, bit 1 a stream id in word kStreamIdWord, bits 4-7 the modulation, 8-11 the
// roll-off, 12-15 the inner code rate (the values of platform::PskModulation, RollOff and
// CodeRate). A value that is none of those reads as not known.
inline constexpr int kDeliveryDetailsWord = 4;
inline constexpr int kStreamIdWord = 5;
platform::DeliveryDetails DeliveryDetailsOf(const DVBParam& block);
void SetDeliveryDetails(DVBParam& block, const platform::DeliveryDetails& details);
// The code rate of a 4-bit code, as the block's details and a delivery descriptor's FEC inner
// field give it: 1..9 1/2 .. 9/10, 15 none; any other value: not known.
platform::CodeRate CodeRateOfCode(uint32_t code);
