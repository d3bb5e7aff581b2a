// The trace functions of the media layer's rendering, multiplexing and teletext components.
// Every one of those files traces through here, so where the lines go is decided in one place.
#pragma once

#define LUMIVOX_MEDIA_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

namespace platform::media::trace {

void Error(const char* format, ...) LUMIVOX_MEDIA_PRINTF(1, 2);
void Warning(const char* format, ...) LUMIVOX_MEDIA_PRINTF(1, 2);
void Info(const char* format, ...) LUMIVOX_MEDIA_PRINTF(1, 2);
// Per-sample lines; Detailed() says whether they are written at all, so that the caller formats
// nothing otherwise.
void Status(const char* format, ...) LUMIVOX_MEDIA_PRINTF(1, 2);
bool Detailed();

}  // namespace platform::media::trace

#undef LUMIVOX_MEDIA_PRINTF
