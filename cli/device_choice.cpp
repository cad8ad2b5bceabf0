#include "device_choice.h"

#include "play_options.h"
#include "sorel.h"

namespace sorel::cli {

const char kFallbackRecording[] = "sorel-out.dff";

std::optional<std::vector<DeviceEntry>> ListDevices() {
  int32_t count = DeviceCount();
  if (count < 0) return std::nullopt;
  std::vector<DeviceEntry> devices;
  for (int32_t i = 0; i < count; ++i) {
    char name[1024];
    DeviceNameUtf8(i, name, sizeof name);
    devices.push_back({i, name, DeviceKind(i)});
  }
  return devices;
}

std::string ResolveDevice(const std::string& given, DeviceTarget& out) {
  if (given.rfind("file:", 0) == 0) {
    if (given.size() == 5) return "file: needs a path, for example file:out.dff";
    out = {given, 0};
    return {};
  }
  auto devices = ListDevices();
  if (!devices) return "the list of output devices cannot be read";
  bool allDigits = !given.empty() && given.size() < 10;
  for (char c : given) allDigits = allDigits && c >= '0' && c <= '9';
  if (allDigits) {
    long index = *ParseInteger(given);
    if (index >= static_cast<long>(devices->size()))
      return "there is no output device with index " + given + " (sorel devices lists them)";
    out = {(*devices)[index].name, static_cast<int>(index)};
    return {};
  }
  for (const DeviceEntry& d : *devices) {
    if (d.name == given) {
      out = {d.name, d.index};
      return {};
    }
  }
  return "no output device is named \"" + given + "\" (sorel devices lists them)";
}

std::vector<DeviceTarget> HardwareCandidates() {
  std::vector<DeviceTarget> candidates;
  if (auto devices = ListDevices()) {
    for (const DeviceEntry& d : *devices)
      if (d.kind == 0) candidates.push_back({d.name, d.index});
  }
  return candidates;
}

}  // namespace sorel::cli
