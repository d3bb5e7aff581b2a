// The analog graph's tables: the country rows' video standards as V4L2 standard bits, and our
// own channel-to-frequency plans per country and tuner input (the stored analog channels keep
// their country code and channel number; the tuner is set by frequency).
#pragma once

#include <cstdint>

// The tuner input of an analog channel, as the channel records and "TunerInput" store it.
enum AnalogTunerInput : int { TUNER_INPUT_CABLE = 0, TUNER_INPUT_ANTENNA = 1 };

// Channel plans: which carriers a country's channel numbers name.
enum class AnalogChannelPlan { Europe, America, Japan };

struct AnalogChannelRange {
  int lowest = 0;
  int highest = 0;
};

// The V4L2 standard bits (v4l2_std_id) of AnalogVideoStandard bits; 0 when none maps.
uint64_t AnalogStandardToV4l2(int standardBits);

// The standard bits of the first country row with the dialling code; 0 when there is none.
int AnalogStandardOfCountry(int countryCode);

// The plan of a country: Japan by its NTSC-J standard, the Americas by NTSC-M, PAL-M and PAL-N,
// every other country (and an unknown code) the European one.
AnalogChannelPlan AnalogPlanOfCountry(int countryCode);

// The lowest and highest channel number of the plan for the input.
AnalogChannelRange AnalogChannelRangeOf(AnalogChannelPlan plan, int tunerInput);

// The picture carrier of a channel in kHz; 0 for a number the plan does not use.
uint32_t AnalogChannelFrequency(AnalogChannelPlan plan, int tunerInput, int channel);
