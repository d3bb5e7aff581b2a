#include "platform/threads/Priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

struct Level {
  int priority;
  int nice;
};

// Ordered from the lowest priority to the highest.
constexpr Level kLevels[] = {
    {-15, 19},  // idle
    {-2, 10},   // lowest
    {-1, 5},    // below normal
    {0, 0},     // normal
    {1, -5},    // above normal
    {2, -10},   // highest
    {15, -15},  // time critical
};

int NiceFor(int priority) {
  const Level* best = &kLevels[0];
  for (const Level& l : kLevels)
    if (std::abs(l.priority - priority) < std::abs(best->priority - priority)) best = &l;
  return best->nice;
}

int PriorityFor(int nice) {
  const Level* best = &kLevels[0];
  for (const Level& l : kLevels)
    if (std::abs(l.nice - nice) < std::abs(best->nice - nice)) best = &l;
  return best->priority;
}

int CurrentNice() {
  errno = 0;
  int n = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
  return errno ? 0 : n;
}

}  // namespace

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

int ApplyThreadPriority(int priority) {
  int want = NiceFor(priority);
  if (want != CurrentNice())
    setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), want);  // may be refused
  return CurrentThreadPriority();
}

int CurrentThreadPriority() { return PriorityFor(CurrentNice()); }

}  // namespace platform
