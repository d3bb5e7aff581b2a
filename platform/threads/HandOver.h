// Hand-overs the thread sanitizer cannot see: a library (GStreamer, Qt's event queue) passes data
// between threads under locks of its own that are not instrumented. HandOver marks the moment the
// data passes to other threads (posting it, registering a callback, the end of a call), TakeOver
// the moment a thread takes it (receiving it, the start of a call, freeing it), so the sanitizer
// orders them as the library does. The data's address must be no lock's or atomic's (a struct
// whose first member is one): their release replaces, rather than adds to, what the sanitizer
// keeps at an address, and the hand-over would be lost. Nothing in other builds.
#pragma once

namespace platform {

void HandOver(const void* data);
void TakeOver(const void* data);

}  // namespace platform
