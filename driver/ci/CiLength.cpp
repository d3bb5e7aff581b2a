/*
 * Codes and decodes length fields, one byte below 0x80 or else 0x81 or 0x82 with one or two
 * big-endian bytes behind it, and uses them to build and split APDUs.
 */
#include "driver/ci/CiLength.h"

void CI_CodeLength(size_t n, CiBlock& out) {
  if (n < 0x80) {
    out.push_back(static_cast<BYTE>(n));
  } else if (n < 0x100) {
    out.push_back(0x81);
    out.push_back(static_cast<BYTE>(n));
  } else {
    // Two bytes hold at most 0xFFFF, so n must not exceed that; 300 becomes 82 01 2C.
    out.push_back(0x82);
    out.push_back(static_cast<BYTE>(n >> 8));
    out.push_back(static_cast<BYTE>(n & 0xFF));
  }
}

bool CI_DecodeLength(const BYTE* data, size_t available, size_t& value, size_t& used) {
  if (available < 1) return false;
  if (data[0] < 0x80) {
    value = data[0];
    used = 1;
    return true;
  }
  size_t bytes = data[0] & 0x7F;
  if (bytes == 0 || bytes > 2 || available < 1 + bytes) return false;
  value = 0;
  for (size_t i = 1; i <= bytes; ++i) value = (value << 8) | data[i];
  used = 1 + bytes;
  return true;
}

bool CI_ParseApdu(const BYTE* data, size_t available, CiApdu& apdu, size_t& used) {
  if (!data || available < 4) return false;
  size_t length = 0;
  size_t field = 0;
  if (!CI_DecodeLength(data + 3, available - 3, length, field)) return false;
  if (3 + field + length > available) return false;
  apdu.tag = (DWORD{data[0]} << 16) | (DWORD{data[1]} << 8) | data[2];
  // The body is not copied: it points into data and lives only as long as that buffer. `used`
  // leads to the next APDU.
  apdu.body = data + 3 + field;
  apdu.length = length;
  used = 3 + field + length;
  return true;
}

CiBlock CI_MakeApdu(DWORD tag, const BYTE* body, size_t length) {
  CiBlock apdu{static_cast<BYTE>(tag >> 16), static_cast<BYTE>(tag >> 8), static_cast<BYTE>(tag)};
  CI_CodeLength(length, apdu);
  if (length) apdu.insert(apdu.end(), body, body + length);
  return apdu;
}
