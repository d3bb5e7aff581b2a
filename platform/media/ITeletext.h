// "Zorb TeleTxt": the teletext filter's interface and the page record it hands to its callback.
//
// Page record (kTeletextRecordSize bytes):
//   0..999      25 rows of 40 bytes, row 0 (the header) first; each byte as transmitted, with
//               its parity bit (bit 7). Columns 0..7 of the header are spaces, 8..39 carry the
//               header text, 32..39 the clock.
//   1000, 1001  page units and tens digit (0..15; digits above 9 are never delivered)
//   1002..1005  sub-code S1 (4 bits), S2 (3 bits), S3 (4 bits), S4 (2 bits)
//   1006        control bits C7..C10 (bit 0 = C7)
//   1007        control bits C11..C14 (bit 0 = C11 serial mode, bits 1..3 = national option)
//   1008        magazine, 0 for magazine 8
//   1009        control bits C4..C6 (bit 0 erase page, bit 1 newsflash, bit 2 subtitle)
//   1881        the packet that designated the character set: 28 (X/28/0) or 29 (M/29/0),
//               0 without designation
//   1882        0 without designation; else 0x80 | (group bit 0) << 6 | national option (3 bits)
//   1884        character set group bits 1..3 (bits 0..2)
//   all other bytes 0.
//
// Threading: any thread. The callback runs on the streaming thread, must return quickly and
// must not touch widgets. SetPageCallback(nullptr) and Stop return only when no callback runs
// any more; no callback comes after Stop returns. Both may be called from inside the callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/media/Result.h"

namespace platform::media {

inline constexpr size_t kTeletextRows = 25;
inline constexpr size_t kTeletextColumns = 40;
inline constexpr size_t kTeletextRecordSize = 1888;

namespace teletext_record {
inline constexpr size_t kUnits = 1000, kTens = 1001, kS1 = 1002, kS2 = 1003, kS3 = 1004,
                        kS4 = 1005, kControl7 = 1006, kControl11 = 1007, kMagazine = 1008,
                        kControl4 = 1009, kDesignationPacket = 1881, kDesignation = 1882,
                        kGroupHigh = 1884;
}  // namespace teletext_record

struct TeletextStatistics {
  uint64_t packets = 0;        // page packets received
  uint64_t pages = 0;          // pages delivered
  uint64_t hammingErrors = 0;  // packets dropped for an address or header beyond correction
};

class ITeletext {
 public:
  using PageCallback = std::function<void(const uint8_t* record, uint16_t length)>;

  virtual ~ITeletext() = default;
  virtual void SetPageCallback(PageCallback callback) = 0;
  // Pages are assembled and delivered between Start and Stop.
  virtual Result Start() = 0;
  virtual Result Stop() = 0;
  virtual bool IsStarted() const = 0;
  virtual TeletextStatistics GetStatistics() const = 0;
};

}  // namespace platform::media
