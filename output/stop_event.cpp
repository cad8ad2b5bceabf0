#include "output/stop_event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace sorel {

StopEvent::StopEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopEvent::~StopEvent() {
  if (fd_ >= 0) close(fd_);
}

void StopEvent::Set() {
  set_.store(true, std::memory_order_release);
  // The counter stays non-zero until Reset, so every poll sees it readable.
  uint64_t one = 1;
  if (fd_ >= 0) (void)!write(fd_, &one, sizeof one);
}

void StopEvent::Reset() {
  set_.store(false, std::memory_order_release);
  uint64_t value;
  if (fd_ >= 0) (void)!read(fd_, &value, sizeof value);
}

}  // namespace sorel
