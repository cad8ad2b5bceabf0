// Arbitrary argument vectors through PlayFilesUtf8: the option scan, the resets and
// the track list.  Elements are the NUL-separated pieces of the input.  The fuzzer
// runs in an empty folder of its own and every '/' of the input is replaced, so each
// path names nothing: an accepted request always ends in its check pass with "cannot
// open", never reaches a device and never writes a file.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player/player_state.h"
#include "sorel.h"

namespace {

constexpr size_t kMaxElements = 64;

void WaitForIdle() {
  // The check pass of paths that do not exist takes microseconds; a playback that
  // does not end within ten seconds is a hang.
  for (int i = 0; i < 10000; ++i) {
    if (sorel::PlayerState.load() == sorel::kIdle) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string dir = (std::filesystem::temp_directory_path() / "sorel-fuzz-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t startPaused = data[0] & 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  for (char& c : text) {
    if (c == '/') c = '_';
  }
  std::vector<std::string> elements{"sorel"};
  size_t begin = 0;
  while (begin <= text.size() && elements.size() < kMaxElements) {
    size_t end = text.find('\0', begin);
    if (end == std::string::npos) end = text.size();
    elements.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& e : elements) argv.push_back(e.c_str());

  const int32_t result = PlayFilesUtf8(static_cast<int32_t>(argv.size()), argv.data(), startPaused);
  if (result == SOREL_OK) {
    WaitForIdle();
    if (sorel::LastError.load() != SOREL_ERR_CANNOT_OPEN) std::abort();
  } else if (result != SOREL_ERR_BAD_REQUEST) {
    std::abort();  // nothing is playing and memory is plentiful: no other answer fits
  }
  if (sorel::PlayerState.load() != sorel::kIdle) WaitForIdle();
  return 0;
}
