#include "platform/devices/DvbFilter.h"

#include <cstring>

namespace platform {

void TranslateSectionFilter(const uint8_t* filter, const uint8_t* mask, uint8_t* dvbFilter,
                            uint8_t* dvbMask) {
  std::memset(dvbFilter, 0, kDvbFilterSize);
  std::memset(dvbMask, 0, kDvbFilterSize);
  dvbFilter[0] = filter[0];
  dvbMask[0] = mask[0];
  // The demux computes the length itself; the request's bytes 1-2 cannot be filtered on.
  for (int i = 3; i < 16; ++i) {
    dvbFilter[i - 2] = filter[i];
    dvbMask[i - 2] = mask[i];
  }
}

}  // namespace platform
