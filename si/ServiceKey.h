// The service key: the 20 hexadecimal digits by which channel tree, guide and scheduled jobs
// name a service. Twenty "0" name the guide-update pseudo service.
#pragma once

#include <string>

#include "platform/core/Types.h"

constexpr size_t SERVICE_KEY_LENGTH = 20;

// "%04X%04X%04X%04X%04X" of the low 16 bits of each value. The system's keys are made of
// (original network id, transport stream id, service id, 0, orbital position).
std::string GenerateServiceKey(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e);
