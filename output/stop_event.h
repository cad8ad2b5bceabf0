#pragma once
// A manual-reset event that asks the render thread to end: set by the render control
// thread, waited on by the render thread beside the device's buffer event.
#include <atomic>

namespace sorel {

class StopEvent {
 public:
  StopEvent();
  ~StopEvent();
  StopEvent(const StopEvent&) = delete;
  StopEvent& operator=(const StopEvent&) = delete;

  bool valid() const { return fd_ >= 0; }
  void Set();
  void Reset();
  bool IsSet() const { return set_.load(std::memory_order_acquire); }
  // Readable while the event is set: for poll() beside a device's descriptors.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::atomic<bool> set_{false};
};

}  // namespace sorel
