// The media layer's names for the transport-stream core's section assembly.
#pragma once

#include "platform/ts/SectionAssembler.h"

namespace platform::media {

using ts::SectionAssembler;
using ts::SectionSink;

}  // namespace platform::media
