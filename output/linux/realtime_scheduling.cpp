#include <pthread.h>
#include <sched.h>

#include <algorithm>

#include "output/linux/system_services.h"

namespace sorel::linux_system {

void RaiseThreadToRealtime() {
  // A middle priority: above ordinary threads, below the kernel's own audio threads.
  int lowest = sched_get_priority_min(SCHED_FIFO);
  int highest = sched_get_priority_max(SCHED_FIFO);
  if (lowest < 0 || highest < 0) return;
  sched_param param{};
  param.sched_priority = std::clamp(60, lowest, highest);
  // Refused without the privilege (rlimit RTPRIO or CAP_SYS_NICE): the thread runs on
  // under its ordinary scheduling.
  (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace sorel::linux_system
