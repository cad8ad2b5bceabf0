#pragma once
// The output devices as the library lists them, and the choice of one for a playback.
#include <optional>
#include <string>
#include <vector>

namespace sorel::cli {

struct DeviceEntry {
  int index = 0;
  std::string name;
  int kind = -1;  // 0 hardware, 1 software PCM
};

// The device list; nullopt when the library cannot build it.
std::optional<std::vector<DeviceEntry>> ListDevices();

// A device for the play request's "-D": its name and the index to try first.
struct DeviceTarget {
  std::string name;
  int index = 0;
};

// Turns what the user gave with -d (a list index, a name, or file:PATH) into a target.
// Returns an empty string on success, otherwise the sentence that says why not.
std::string ResolveDevice(const std::string& given, DeviceTarget& out);

// The hardware devices in list order: the candidates when no device was given.
std::vector<DeviceTarget> HardwareCandidates();

// Where a playback without any usable hardware device is recorded.
extern const char kFallbackRecording[];

}  // namespace sorel::cli
