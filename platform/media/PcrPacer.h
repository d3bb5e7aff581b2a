// The media layer's name for the transport-stream core's PCR pacing.
#pragma once

#include "platform/ts/PcrPacer.h"

namespace platform::media {

using ts::PcrPacer;

}  // namespace platform::media
