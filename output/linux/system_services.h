#pragma once
// Linux services of the platform: real-time scheduling and keeping the system awake.
#include <memory>

namespace sorel::linux_system {

// SCHED_FIFO for the calling thread where the process may have it; nothing otherwise.
void RaiseThreadToRealtime();

// A logind sleep and idle inhibitor, held while the result lives; null when no system
// bus answers (libsystemd is loaded on first use, not linked).
std::shared_ptr<void> InhibitSleep();

}  // namespace sorel::linux_system
