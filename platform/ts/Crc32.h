// The CRC-32 of MPEG-2 sections (polynomial 0x04C11DB7, initial value 0xFFFFFFFF, no
// reflection, no final inversion). A section whose CRC field is included checks to 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::ts {

// Table-driven, eight bytes per step (every section is checked, so this is on the hot path).
uint32_t Crc32Mpeg(const uint8_t* data, size_t length, uint32_t crc = 0xFFFFFFFFu);

}  // namespace platform::ts
