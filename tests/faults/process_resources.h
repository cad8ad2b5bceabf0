#pragma once
// What a process holds open: descriptors and threads, read from /proc, so that a test
// can show that a playback released everything it took.
#include <chrono>
#include <filesystem>
#include <ostream>
#include <thread>

namespace sorel::test {

struct ProcessResources {
  int descriptors = 0;
  int threads = 0;
  bool operator==(const ProcessResources&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ProcessResources& r) {
  return os << r.descriptors << " descriptors, " << r.threads << " threads";
}

inline int CountEntries(const char* folder) {
  int n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    ++n;
  }
  return n;
}

inline ProcessResources CurrentResources() {
  return {CountEntries("/proc/self/fd"), CountEntries("/proc/self/task")};
}

// A thread that has set the state Idle as its last act may still be leaving: wait a
// little (bounded) for the counts to come back to `before`.
inline ProcessResources ResourcesAfter(const ProcessResources& before) {
  ProcessResources now = CurrentResources();
  for (int i = 0; i < 200 && !(now == before); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    now = CurrentResources();
  }
  return now;
}

}  // namespace sorel::test
