/*
 * Reads ticks through an atomic function pointer, so the source can be swapped while other threads
 * call TickCount.
 */
#include "platform/threads/TickClock.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

uint32_t SteadyTicks() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  // Keeps the low 32 bits, so 4294967296 ms reads as 0.
  return static_cast<uint32_t>(ms);
}

std::atomic<TickSource> g_source{&SteadyTicks};

}  // namespace

uint32_t TickCount() { return g_source.load(std::memory_order_relaxed)(); }

void SetTickSource(TickSource source) {
  g_source.store(source ? source : &SteadyTicks, std::memory_order_relaxed);
}

}  // namespace platform
