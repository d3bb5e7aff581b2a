// Per-thread scheduling priority. The system states priorities in its own scale (idle -15,
// lowest -2 ... highest 2, time critical 15); on Linux each maps to a nice value of the thread.
#pragma once

#include <cstdint>

namespace platform {

// The kernel's id of the calling thread.
uint32_t CurrentThreadId();

// Applies the priority to the calling thread. Raising above normal needs privilege: when the
// kernel refuses, the thread keeps what it had. Returns the priority actually in force, in the
// system's scale.
int ApplyThreadPriority(int priority);

// The priority in force for the calling thread, in the system's scale.
int CurrentThreadPriority();

// Process-wide forms. Nice values and processor affinity belong to each thread on Linux, so
// these walk every thread of the process (/proc/self/task); threads started later inherit
// them from the thread that starts them. False when any thread refused (raising the priority
// needs CAP_SYS_NICE or a fitting RLIMIT_NICE); the others keep the change.
bool ApplyProcessPriority(int priority);
// Binds every thread to one processor: the first the process may run on.
bool BindProcessToFirstCpu();

}  // namespace platform
