#pragma once
// A platform for fault injection in tests: endpoints whose formats, period alignment,
// activation, buffer events and disappearance are set up by the test.  Everything the
// render thread hands over is kept for inspection.  Also the starting point of a new
// backend: each operation does the least the device logic expects of it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "output/platform.h"

namespace sorel::fake {

// A device format by its frame size and valid bits: {6, 24}, {8, 32}, {8, 24}.
struct Variant {
  uint16_t blockAlign;
  uint16_t validBits;
  bool operator==(const Variant&) const = default;
};

struct FakeEndpointSetup {
  std::string name;  // empty: the name cannot be read
  std::string id;
  platform::EndpointKind kind = platform::EndpointKind::kHardware;
  std::vector<Variant> accepts = {{6, 24}, {8, 32}, {8, 24}};
  bool activationFails = false;         // for format tests and rendering alike
  bool renderActivationFails = false;   // only when rendering starts
  uint32_t alignedFrames = 0;           // nonzero: any other period is "not aligned"
  int32_t quietWaits = 0;               // the first waits get no buffer event
  int32_t vanishAfterBuffers = -1;      // buffers handed over before the device vanishes
};

struct Observed {
  std::vector<Variant> formatsTested;
  std::vector<int64_t> openDurations;
  std::vector<std::string> activatedIds;
  std::vector<uint8_t> stream;  // every byte handed over, pre-roll included
  int32_t timeouts = 0;
  int32_t starts = 0;
  int32_t stops = 0;
};

class FakePlatform final : public platform::Platform {
 public:
  std::vector<FakeEndpointSetup> endpoints;
  int32_t waitTimeoutMs = 5000;

  bool ListEndpoints(platform::EndpointList* out) override;
  void RaiseThreadPriority() override {}
  std::shared_ptr<void> KeepSystemAwake() override { return nullptr; }
  int32_t BufferWaitTimeoutMs() const override { return waitTimeoutMs; }

  // A copy of what the streams recorded so far.
  Observed observed() const;

  // Used by the fake streams.
  template <typename F>
  void Record(F&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(observed_);
  }

 private:
  mutable std::mutex mutex_;
  Observed observed_;
};

// Installs a FakePlatform for the life of the object.
class ScopedFakePlatform {
 public:
  ScopedFakePlatform();
  ~ScopedFakePlatform();
  FakePlatform& operator*() { return platform_; }
  FakePlatform* operator->() { return &platform_; }

 private:
  FakePlatform platform_;
};

}  // namespace sorel::fake
