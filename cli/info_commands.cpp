// `sorel devices` and `sorel info`: the two commands that only ask the library.
#include <cstdio>

#include "commands.h"
#include "device_choice.h"
#include "messages.h"
#include "sorel.h"
#include "status_line.h"

namespace sorel::cli {
namespace {

// Help wins wherever it stands, so `sorel info a.flac --help` prints the usage and opens no file.
bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

}  // namespace

int RunDevices(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::fputs(kDevicesUsage, stdout);
    return kExitOk;
  }
  if (!args.empty()) {
    std::fprintf(stderr, "sorel devices: unexpected argument %s\n%s", args[0].c_str(), kDevicesUsage);
    return kExitUsage;
  }
  // No value means that the enumeration failed, which is an error; an empty list is a valid answer
  // and still exits with 0.
  auto devices = ListDevices();
  if (!devices) {
    std::fprintf(stderr, "sorel: the list of output devices cannot be read\n");
    return kExitFailed;
  }
  if (devices->empty()) std::printf("no output devices\n");
  for (const DeviceEntry& d : *devices) {
    const char* kind = d.kind == 0 ? "hardware" : d.kind == 1 ? "software" : "unknown";
    // Only hardware is tested: opening a sound server's plugin has side effects, and
    // a software PCM is never chosen without being named.
    const char* dop = d.kind != 0 ? "" : DeviceFormats(d.index) > 0 ? "DoP" : "-";
    // The DoP column stays blank for a device that was not tested, which keeps it apart from the
    // "-" of a hardware device that was.
    std::printf("%3d  %-8s  %-3s  %s\n", d.index, kind, dop, d.name.c_str());
  }
  std::printf("     file:PATH           records to PATH (.dff, .dsf or .wav)\n");
  return kExitOk;
}

int RunInfo(const std::vector<std::string>& args) {
  if (WantsHelp(args)) {
    std::fputs(kInfoUsage, stdout);
    return kExitOk;
  }
  if (args.empty()) {
    std::fprintf(stderr, "sorel info: no files given\n%s", kInfoUsage);
    return kExitUsage;
  }
  // One bad file makes the status 1 for good, but the loop goes on, so each file still gets its
  // line.
  int status = kExitOk;
  for (const std::string& path : args) {
    FileSpec info{};
    int32_t result = GetFileSpecUtf8(path.c_str(), &info);
    if (result != SOREL_OK) {
      // stdout may be buffered when it goes to a pipe or a file; flushing it first keeps the error
      // in its place among the results.
      std::fflush(stdout);
      std::fprintf(stderr, "sorel: %s %s\n", path.c_str(), FileProblem(result).c_str());
      status = kExitFailed;
      continue;
    }
    // DSD rates are multiples of 44100: 64 * 44100 = 2822400 and 128 * 44100 = 5644800. Other
    // rates print without a label.
    const char* dsd = info.sampleRate == 2822400 ? " (DSD64)" : info.sampleRate == 5644800 ? " (DSD128)" : "";
    std::printf("%s: %d Hz%s, %d channel%s, %s\n", path.c_str(), info.sampleRate, dsd, info.channels,
                info.channels == 1 ? "" : "s", FormatClock(info.seconds).c_str());
    std::fflush(stdout);
  }
  return status;
}

}  // namespace sorel::cli
