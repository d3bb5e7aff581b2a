/*
 * Converts between Unix seconds and the packed day number and BCD time fields by integer
 * arithmetic on whole days and the seconds within them.
 */
#include "platform/ts/DvbTime.h"

namespace platform::ts {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMjdOfUnixEpoch = 40587;  // 1970-01-01

int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
uint8_t ToBcd(int v) { return uint8_t((v / 10 % 10) << 4 | v % 10); }

}  // namespace

// Leaves *unixSeconds untouched when it returns false.
bool ReadDvbUtc(const uint8_t* p, int64_t* unixSeconds) {
  if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF && p[4] == 0xFF) return false;
  const int64_t mjd = (p[0] << 8) | p[1];
  *unixSeconds = (mjd - kMjdOfUnixEpoch) * kSecondsPerDay + FromBcd(p[2]) * 3600 +
                 FromBcd(p[3]) * 60 + FromBcd(p[4]);
  return true;
}

int64_t ReadDvbDuration(const uint8_t* p) {
  return int64_t(FromBcd(p[0])) * 3600 + FromBcd(p[1]) * 60 + FromBcd(p[2]);
}

void WriteDvbUtc(uint8_t* p, int64_t unixSeconds) {
  int64_t day = unixSeconds / kSecondsPerDay;
  // Division rounds towards zero, so a time before 1970 may need the day below: -1 gives day -1
  // and second 86399, that is 23:59:59 on day 40586.
  if (unixSeconds % kSecondsPerDay < 0) --day;
  const int64_t second = unixSeconds - day * kSecondsPerDay;
  const int64_t mjd = day + kMjdOfUnixEpoch;
  p[0] = uint8_t(mjd >> 8);
  p[1] = uint8_t(mjd);
  p[2] = ToBcd(int(second / 3600));
  p[3] = ToBcd(int(second / 60 % 60));
  p[4] = ToBcd(int(second % 60));
}

}  // namespace platform::ts
