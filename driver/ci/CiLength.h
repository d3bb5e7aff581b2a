// The length_field coding that TPDUs, SPDUs and APDUs share: one byte below 0x80, else 0x80 + n
// followed by n length bytes, most significant first. This stack writes at most two length
// bytes and reads at most two: nothing it handles reaches 64 KiB.
#pragma once

#include <cstddef>

#include "driver/ci/CiDefs.h"

// Appends the length field of n (n below 0x10000) to out.
void CI_CodeLength(size_t n, CiBlock& out);

// Reads a length field from at most `available` bytes. False when the bytes end early or the
// field has more than two length bytes (or none). On success `value` is the length and `used`
// the size of the field.
bool CI_DecodeLength(const BYTE* data, size_t available, size_t& value, size_t& used);

// An APDU seen through its header: tag (three bytes), the body and its length.
struct CiApdu {
  DWORD tag = 0;
  const BYTE* body = nullptr;
  size_t length = 0;
};
// Splits an APDU; false when the tag or the length field is cut or the body is longer than the
// bytes given. Bytes after the body are left to the caller (`used` is the APDU's size).
bool CI_ParseApdu(const BYTE* data, size_t available, CiApdu& apdu, size_t& used);

// Builds tag, length field and body.
CiBlock CI_MakeApdu(DWORD tag, const BYTE* body, size_t length);
