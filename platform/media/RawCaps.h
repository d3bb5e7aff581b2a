// The GStreamer caps of raw pictures and sound as our media types describe them (the analog
// capture's formats), for the components that hand them to GStreamer.
#pragma once

#include <string>

#include "platform/media/MediaType.h"

namespace platform::media {

// "video/x-raw, ..." or "audio/x-raw, ..." for a raw type with its format; empty when the type
// is not raw or lacks what GStreamer needs (pixel format, size, rate).
std::string RawCapsOf(const MediaType& type);

}  // namespace platform::media
