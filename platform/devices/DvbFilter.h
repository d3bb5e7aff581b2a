// Translation of the drivers' section filter (bytes 0-5 of the section, length bytes included)
// to the Linux DVB demux filter, which leaves out the two length bytes: its byte 0 is the table
// id and its byte 1 the section's byte 3.
#pragma once

#include <cstdint>

namespace platform {

constexpr int kDvbFilterSize = 16;

// Fills the 16-byte Linux filter and mask from the 16-byte request filter and mask.
void TranslateSectionFilter(const uint8_t* filter, const uint8_t* mask, uint8_t* dvbFilter,
                            uint8_t* dvbMask);

}  // namespace platform
