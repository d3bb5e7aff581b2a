/*
 * Translates priorities to nice values and back through one table, choosing the nearest entry. The
 * per-thread calls set the calling thread's nice value and read it back, so the caller learns what
 * the kernel granted. The process-wide calls list the threads once, apply the change to each and
 * carry on after a refusal.
 */
#include "platform/threads/Priority.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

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

// A priority between entries takes the nearest: 8 is 6 away from 2 and 7 from 15, so it gives nice
// -10.
int NiceFor(int priority) {
  const Level* best = &kLevels[0];
  for (const Level& l : kLevels)
    if (std::abs(l.priority - priority) < std::abs(best->priority - priority)) best = &l;
  return best->nice;
}

// The nearest entry also covers nice values outside the table: 7 is 2 away from 5 and 3 from 10,
// so it reads as -1.
int PriorityFor(int nice) {
  const Level* best = &kLevels[0];
  for (const Level& l : kLevels)
    if (std::abs(l.nice - nice) < std::abs(best->nice - nice)) best = &l;
  return best->priority;
}

int CurrentNice() {
  // -1 is a valid nice value, so only errno, cleared first, tells a failure, which then reads as
  // 0.
  errno = 0;
  int n = getpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()));
  return errno ? 0 : n;
}

std::vector<pid_t> ProcessThreads() {
  std::vector<pid_t> ids;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return {static_cast<pid_t>(syscall(SYS_gettid))};
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long id = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers.
    if (end != entry->d_name && *end == '\0' && id > 0) ids.push_back(static_cast<pid_t>(id));
  }
  closedir(dir);
  return ids;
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

bool ApplyProcessPriority(int priority) {
  const int want = NiceFor(priority);
  bool all = true;
  for (pid_t id : ProcessThreads())
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(id), want) != 0 && errno != ESRCH)
      all = false;  // a thread that ended meanwhile needs nothing
  return all;
}

bool BindProcessToFirstCpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Pid 0 reads the calling thread's mask, which decides the processor for all the threads.
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return false;
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) first = cpu;
  if (first < 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  bool all = true;
  for (pid_t id : ProcessThreads())
    if (sched_setaffinity(id, sizeof(one), &one) != 0 && errno != ESRCH) all = false;
  return all;
}

}  // namespace platform
