// GStreamer for the render engine: one initialisation per process, element look-up, the
// default decoder elements of each stream kind, and the media framework probe that tells the
// registry's system keys whether everything the engine needs is installed. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/media/MediaType.h"
#include "platform/threads/HandOver.h"

namespace platform::media::gst {

// Has the memory allocator serve every thread from two arenas (unless MALLOC_ARENA_MAX says
// otherwise). Each pipeline's streaming threads would otherwise get arenas of their own, each
// keeping the picture buffers freed in it. The C library fixes its limit for good once a ninth
// arena is made, so a program calls this first thing in main, before it has threads.
void LimitAllocatorArenas();
// Gives the allocator's free pages back to the system. What a window or a pipeline frees in the
// middle of an arena stays resident otherwise, and as large short-lived buffers come and go in a
// different order each time, the arenas' resident free space creeps up for a long while.
void TrimAllocator();
// Initialises GStreamer once; false (traced once) when it cannot be.
bool Initialise();
// True when an element factory of the name is installed.
bool HasElement(const std::string& name);
// The file of the plugin that holds the element; empty when the element is not installed or
// comes from no file (a plugin built into the program).
std::string ElementPluginFile(const std::string& name);
// The first installed element of the candidates, or an empty name.
std::string FirstInstalled(std::span<const std::string> candidates);

// Waits for a pipeline's work to finish for as long as it makes progress: a busy machine slows
// the work down but does not stop it. `finished(lookNs)` waits up to that many nanoseconds and says whether the
// work is done; `progress()` is a count that any step of the work raises. False once the count
// stood still for `stall`.
bool WaitWhileProgressing(const std::function<bool(uint64_t lookNs)>& finished,
                          const std::function<uint64_t()>& progress,
                          std::chrono::steady_clock::duration stall);

// Decoders tried, in order, when the owner names none: for MPEG-2 video, H.264, MPEG audio
// and AC-3. Empty for kinds that are not decoded.
std::vector<std::string> DefaultDecoders(MediaKind kind);
// The parser in front of the decoder of a kind, or nullptr.
const char* ParserFor(MediaKind kind);

// A parser and one of the default decoders of the kind are installed.
bool CanDecode(MediaKind kind);
// The elements of the renderers' sinks and the decoders' sources are installed.
bool CanRender();
// GStreamer is usable and has the parsers, converters, sinks and a decoder of every kind.
bool FrameworkPresent();
// Makes FrameworkPresent the answer of the registry's media framework key.
void InstallFrameworkProbe();

// GStreamer gives a callback's data (a bus handler's, an app sink's) to its own threads, and
// back, under its own locks: the callbacks mark it with platform::HandOver and TakeOver.
using platform::HandOver;
using platform::TakeOver;
// A callback's call: takes the data over for the call and hands it over again at its end.
class CallbackScope {
 public:
  explicit CallbackScope(const void* data) : m_data(data) { TakeOver(data); }
  ~CallbackScope() { HandOver(m_data); }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

 private:
  const void* m_data;
};

}  // namespace platform::media::gst
