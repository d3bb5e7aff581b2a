/*
 * Writes the bytes in stored order as upper-case hex, which FromText reads back unchanged.
 */
#include "platform/media/Guid.h"

#include <cstdio>

namespace platform::media {

std::string Guid::ToText() const {
  // 38 characters and the terminating null.
  char text[39];
  const auto& b = bytes;
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}

}  // namespace platform::media
