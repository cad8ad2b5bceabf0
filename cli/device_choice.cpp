/*
 * Turns the library's index-based device exports into names and targets for the commands. A
 * recording target is accepted without asking the library, while an index or a name is checked
 * against the devices present at that moment. Since a position can shift between two enumerations,
 * a target carries the name together with the index.
 */
#include "device_choice.h"

#include "play_options.h"
#include "sorel.h"

namespace sorel::cli {

const char kFallbackRecording[] = "sorel-out.dff";

// Every device export enumerates the devices afresh, so the choices below ask only for
// what they need rather than for the whole list.
namespace {

std::string NameAt(int32_t index) {
  char name[1024];
  DeviceNameUtf8(index, name, sizeof name);
  return name;
}

}  // namespace

std::optional<std::vector<DeviceEntry>> ListDevices() {
  int32_t count = DeviceCount();
  if (count < 0) return std::nullopt;
  std::vector<DeviceEntry> devices;
  for (int32_t i = 0; i < count; ++i) {
    devices.push_back({i, NameAt(i), DeviceKind(i)});
  }
  return devices;
}

std::string ResolveDevice(const std::string& given, DeviceTarget& out) {
  if (given.rfind("file:", 0) == 0) {
    if (given.size() == 5) return "file: needs a path, for example file:out.dff";
    out = {given, 0};
    return {};
  }
  int32_t count = DeviceCount();
  if (count < 0) return "the list of output devices cannot be read";
  // At most nine digits fit an int32_t, so the cast below cannot overflow; a longer number is
  // looked up as a name. Digits win over names: "2" means index 2 even if a device is called 2.
  bool allDigits = !given.empty() && given.size() < 10;
  for (char c : given) allDigits = allDigits && c >= '0' && c <= '9';
  if (allDigits) {
    long index = *ParseInteger(given);
    if (index >= count)
      return "there is no output device with index " + given + " (sorel devices lists them)";
    out = {NameAt(static_cast<int32_t>(index)), static_cast<int>(index)};
    return {};
  }
  for (int32_t i = 0; i < count; ++i) {
    if (NameAt(i) == given) {
      out = {given, i};
      return {};
    }
  }
  return "no output device is named \"" + given + "\" (sorel devices lists them)";
}

std::vector<DeviceTarget> HardwareCandidates() {
  std::vector<DeviceTarget> candidates;
  int32_t count = DeviceCount();
  // A negative count skips the loop, so a failed enumeration gives the same empty list as a
  // machine without hardware devices.
  for (int32_t i = 0; i < count; ++i)
    if (DeviceKind(i) == 0) candidates.push_back({NameAt(i), i});
  return candidates;
}

}  // namespace sorel::cli
