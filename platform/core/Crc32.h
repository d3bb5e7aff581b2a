// The section CRC under the name the rest of the platform knew first; it lives in the
// transport-stream core.
#pragma once

#include "platform/ts/Crc32.h"

namespace platform {

using ts::Crc32Mpeg;

}  // namespace platform
