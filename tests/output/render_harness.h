#pragma once
// Drives the render side the way the playback thread does: a ring filled by the test,
// the player state set by hand, RenderControlThread on a thread of its own, and a
// bounded wait for the end of the run.
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "output/device.h"
#include "output/output_format.h"
#include "pipeline/dop.h"
#include "player/player_state.h"
#include "player/sample_ring.h"

namespace sorel::test {

// `count` DoP frames whose 16 DSD bits per channel count up from `first` (never the
// idle byte 0x55 in both bytes), markers alternating from `marker`.
inline std::vector<uint8_t> DopFrames(uint32_t frameSize, uint32_t count, uint16_t first = 0x0100,
                                      uint8_t marker = kDopMarkerA) {
  std::vector<uint8_t> out(static_cast<size_t>(count) * frameSize);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t left = static_cast<uint16_t>(first + i);
    PackDopFrame(out.data() + static_cast<size_t>(i) * frameSize, frameSize, left,
                 static_cast<uint16_t>(~left), marker);
    marker = marker == kDopMarkerA ? kDopMarkerB : kDopMarkerA;
  }
  return out;
}

inline void SetDeviceName(const std::string& name, int32_t hint = 0) {
  std::memset(RequestedDeviceName, 0, sizeof RequestedDeviceName);
  std::memcpy(RequestedDeviceName, name.data(), std::min(name.size(), sizeof RequestedDeviceName - 1));
  DeviceIndexHint.store(hint);
}

// Owns ActiveRing for a test.
class TestRing {
 public:
  TestRing(uint32_t frameSize, int32_t trackCount = 1) {
    ActiveRing.store(CreateRing(0, frameSize, trackCount));
  }
  ~TestRing() { FreeRing(); }
  SampleRing* get() const { return ActiveRing.load(); }
  // Writes all of `bytes`, waiting (bounded) while the ring is full.
  bool Write(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
      done += WriteRing(*get(), bytes.data() + done, static_cast<uint32_t>(bytes.size() - done));
      if (done < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done == bytes.size();
  }
  void Finish() { get()->moreToCome.store(0); }
  bool WaitEmpty() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (FillLevel(*get()) != 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

// Waits up to `seconds` for `done`; false on time-out.
inline bool WaitFor(const std::function<bool()>& done, int seconds = 10) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// One render run, as the playback thread makes it after its second probe.
class RenderRun {
 public:
  explicit RenderRun(bool startPaused = false) {
    LastError.store(0);
    StartPaused.store(startPaused ? 1 : 0);
    PlayerState.store(startPaused ? kPaused : kPlaying);
    thread_ = std::thread(RenderControlThread);
  }
  ~RenderRun() { Join(); }
  // Waits for Standby (the render side finished) and joins; false when it never came.
  bool Join() {
    if (!thread_.joinable()) return true;
    bool ended = WaitFor([] { return PlayerState.load() == kStandby && !RenderActive.load(); }, 20);
    if (!ended) {
      PlayerState.store(kStopping);  // let the thread end before the test fails
    }
    thread_.join();
    return ended;
  }

 private:
  std::thread thread_;
};

}  // namespace sorel::test
