#pragma once
// What the device list of this machine holds, for tests that pick a device.
#include <string>

#include "sorel.h"

namespace sorel::test {

// The index of ALSA's null PCM in the device list, -1 when it is not listed.
inline int NullDeviceIndex() {
  int32_t count = DeviceCount();
  for (int32_t i = 0; i < count; ++i) {
    if (DeviceKind(i) != 1) continue;
    char name[256];
    DeviceNameUtf8(i, name, sizeof name);
    if (std::string(name).rfind("Discard all samples", 0) == 0) return i;
  }
  return -1;
}

inline bool AnyHardwareDevice() {
  int32_t count = DeviceCount();
  for (int32_t i = 0; i < count; ++i)
    if (DeviceKind(i) == 0) return true;
  return false;
}

}  // namespace sorel::test
