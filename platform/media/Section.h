// The media layer's names for the transport-stream core's section helpers.
#pragma once

#include "platform/ts/Section.h"

namespace platform::media {

using ts::kMaxSectionSize;
using ts::LongSection;
using ts::ParseLongSection;
using ts::SectionHasCrc;
using ts::SectionHasSyntax;
using ts::SectionIsValid;
using ts::SectionTotalLength;

}  // namespace platform::media
