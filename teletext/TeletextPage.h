// The stored teletext page and its key.
//
// A stored page (TeletextPage) is the first 1020 bytes of the filter's page record
// (platform/media/ITeletext.h): 25 rows of 40 character bytes, then the page address, sub-code
// and control bytes; bytes 1017..1019 carry the filter's character set designation (its bytes
// 1881, 1882 and 1884), or 0 when the filter's record is shorter.
//
// A key (TeletextPageKey) is (page number << 16) | sub-page code: page number
// (magazine << 8) | (tens << 4) | units, so page 100 is 0x100 and 899 is 0x899; sub-page code
// (S4 << 12) | (S3 << 8) | (S2 << 4) | S1, stored for 0..0x40 only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/core/Types.h"
#include "platform/media/ITeletext.h"

using TeletextPageKey = uint32_t;
using TeletextPage = std::array<BYTE, 1020>;

inline constexpr size_t kTeletextPageSize = 1020;
inline constexpr size_t kTeletextRowBytes = 40;
// Rows 0..23 are shown and searched; row 24 is kept but never rendered.
inline constexpr int kTeletextShownRows = 24;
inline constexpr WORD kMaxTeletextSubCode = 0x40;

// Page 100 with code 0; the window shows it first, the start page while page 100 is missing.
inline constexpr TeletextPageKey kTeletextStartKey = 0x01000000;
inline constexpr TeletextPageKey kNoTeletextPage = 0;

// Bytes of the stored page beyond the rows: the address and control bytes sit where the
// filter's record has them; the designation bytes are copies of the record's.
namespace teletext_page {
using namespace platform::media::teletext_record;
inline constexpr size_t kDesignationPacketCopy = 1017, kDesignationCopy = 1018,
                        kGroupHighCopy = 1019;
}  // namespace teletext_page

inline constexpr WORD PageNumberOf(TeletextPageKey key) { return WORD(key >> 16); }
inline constexpr WORD SubCodeOf(TeletextPageKey key) { return WORD(key & 0xFFFF); }
inline constexpr TeletextPageKey MakeTeletextKey(WORD page, WORD code) {
  return TeletextPageKey(page) << 16 | code;
}
