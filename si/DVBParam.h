// The tuning block of a digital service: seventeen signed 32-bit values, stored raw (little-
// endian) in the channel list files, so its layout is a file format.
#pragma once

#include "platform/core/Types.h"

struct DVBParam {
  LONG lONID;               // original network id
  LONG lTSID;               // transport stream id
  LONG lNetworkID;          // network id
  LONG lFrequency;          // carrier frequency in kHz
  LONG lSpectralInversion;  // 1 automatic, 2 normal, 3 inverted, -1 not set
  LONG lModulation;         // modulation type, -1 not set (20 QPSK, 23 DVB-S2 8PSK)
  LONG lSymbolRate;         // DVB-S, DVB-C: kSymbols/s; DVB-T: bandwidth index 1..3 = 6..8 MHz
  LONG lPolarisation;       // DVB-S: 1 H, 2 V, 3 L, 4 R; DVB-C: bandwidth index; DVB-T: 0
  LONG lOrbitalPos;         // DVB-S: key of the LNB record, low 16 bits; 0xFFFF: no LNB record
  // Zero in every stored block. The digital graph's own copy carries the LNB's oscillators,
  // switch frequency and range here while it tunes; readers of a file ignore them.
  LONG lReserved[8];
};

static_assert(sizeof(DVBParam) == 68, "the tuning block is a stored layout");
