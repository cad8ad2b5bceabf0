// Asks logind for a sleep/idle inhibitor lock through sd-bus.  libsystemd is opened at
// run time so that the library does not depend on it; without it, or without a system
// bus, playback goes on without the lock.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

#include "output/linux/system_services.h"

namespace sorel::linux_system {

namespace {

struct BusError {
  const char* name;
  const char* message;
  int needFree;
};

struct SdBus {
  using OpenSystem = int (*)(void** bus);
  using SetTimeout = int (*)(void* bus, uint64_t usec);
  using CallMethod = int (*)(void* bus, const char* destination, const char* path, const char* interface,
                             const char* member, BusError* error, void** reply, const char* types, ...);
  using Read = int (*)(void* message, const char* types, ...);
  using MessageUnref = void* (*)(void* message);
  using BusUnref = void* (*)(void* bus);
  using ErrorFree = void (*)(BusError* error);

  OpenSystem openSystem = nullptr;
  SetTimeout setTimeout = nullptr;  // newer libsystemd only
  CallMethod callMethod = nullptr;
  Read read = nullptr;
  MessageUnref messageUnref = nullptr;
  BusUnref busUnref = nullptr;
  ErrorFree errorFree = nullptr;
  bool ready = false;
};

const SdBus& Library() {
  static SdBus bus;
  static std::once_flag once;
  std::call_once(once, [] {
    void* handle = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    bus.openSystem = reinterpret_cast<SdBus::OpenSystem>(dlsym(handle, "sd_bus_open_system"));
    bus.setTimeout = reinterpret_cast<SdBus::SetTimeout>(dlsym(handle, "sd_bus_set_method_call_timeout"));
    bus.callMethod = reinterpret_cast<SdBus::CallMethod>(dlsym(handle, "sd_bus_call_method"));
    bus.read = reinterpret_cast<SdBus::Read>(dlsym(handle, "sd_bus_message_read"));
    bus.messageUnref = reinterpret_cast<SdBus::MessageUnref>(dlsym(handle, "sd_bus_message_unref"));
    bus.busUnref = reinterpret_cast<SdBus::BusUnref>(dlsym(handle, "sd_bus_flush_close_unref"));
    bus.errorFree = reinterpret_cast<SdBus::ErrorFree>(dlsym(handle, "sd_bus_error_free"));
    bus.ready = bus.openSystem && bus.callMethod && bus.read && bus.messageUnref && bus.busUnref && bus.errorFree;
    // The handle stays open for the life of the process.
  });
  return bus;
}

// logind keeps the inhibitor while its descriptor is open.
struct InhibitLock {
  explicit InhibitLock(int descriptor) : fd(descriptor) {}
  ~InhibitLock() { close(fd); }
  InhibitLock(const InhibitLock&) = delete;
  InhibitLock& operator=(const InhibitLock&) = delete;
  int fd;
};

}  // namespace

std::shared_ptr<void> InhibitSleep() {
  const SdBus& sd = Library();
  if (!sd.ready) return nullptr;
  void* bus = nullptr;
  if (sd.openSystem(&bus) < 0 || bus == nullptr) return nullptr;
  // A busy or hung logind must not hold up the start of rendering.
  if (sd.setTimeout != nullptr) sd.setTimeout(bus, 500000);
  BusError error{nullptr, nullptr, 0};
  void* reply = nullptr;
  int fd = -1;
  int result = sd.callMethod(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                             "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss",
                             "sleep:idle", "sorel", "Playing audio", "block");
  if (result >= 0 && reply != nullptr) {
    int lockFd = -1;
    // The descriptor belongs to the reply: keep a duplicate.
    if (sd.read(reply, "h", &lockFd) >= 0 && lockFd >= 0) fd = fcntl(lockFd, F_DUPFD_CLOEXEC, 0);
  }
  if (reply != nullptr) sd.messageUnref(reply);
  sd.errorFree(&error);
  sd.busUnref(bus);
  if (fd < 0) return nullptr;
  return std::make_shared<InhibitLock>(fd);
}

}  // namespace sorel::linux_system
