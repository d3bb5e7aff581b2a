/*
 * Formats five values as a fixed-width key; the masks matter because %04X sets only a minimum
 * width.
 */
#include "si/ServiceKey.h"

#include <cstdio>

std::string GenerateServiceKey(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e) {
  char key[SERVICE_KEY_LENGTH + 1];
  std::snprintf(key, sizeof key, "%04X%04X%04X%04X%04X", a & 0xFFFFu, b & 0xFFFFu, c & 0xFFFFu,
                d & 0xFFFFu, e & 0xFFFFu);
  return key;
}
