/*
 * Simulates output devices in memory: each listing wraps the test's setups as endpoints, an
 * activated endpoint yields a stream, and the stream acts out the configured refusals, quiet waits
 * and device loss. Calls and bytes worth checking go through Record into one Observed under the
 * owner's mutex, so a test can take a snapshot while the render thread runs. Endpoints and streams
 * hold a reference to their FakePlatform, which must therefore outlive them.
 */
#include "output/fake/fake_platform.h"

#include <poll.h>

#include <thread>

#include "output/stop_event.h"

namespace sorel::fake {

namespace {

using platform::Status;
using platform::WaitResult;

class FakeStream final : public platform::RenderStream {
 public:
  FakeStream(FakePlatform& owner, const FakeEndpointSetup& setup, platform::EndpointEvents* events)
      : owner_(owner), setup_(setup), events_(events), quietWaits_(setup.quietWaits) {}

  Status IsFormatSupported(const WaveFormat& format) override {
    Variant v{format.nBlockAlign, format.wValidBitsPerSample};
    owner_.Record([&](Observed& o) { o.formatsTested.push_back(v); });
    for (const Variant& accepted : setup_.accepts) {
      if (accepted == v && format.nChannels == 2 && format.nSamplesPerSec == 352800) return Status::kOk;
    }
    return Status::kUnsupported;
  }

  Status Open(const WaveFormat& format, int64_t duration, uint32_t* nearest) override {
    owner_.Record([&](Observed& o) { o.openDurations.push_back(duration); });
    // Rounds to the nearest frame, so a period computed from a frame count and truncated still
    // matches: 4096 frames are 116099 units of 100 ns, which gives 4095.97 and rounds back to
    // 4096.
    uint32_t frames = static_cast<uint32_t>((duration * format.nSamplesPerSec + 5000000) / 10000000);
    if (setup_.alignedFrames != 0 && frames != setup_.alignedFrames) {
      *nearest = setup_.alignedFrames;
      return Status::kNotAligned;
    }
    frames_ = frames;
    frameSize_ = format.nBlockAlign;
    buffer_.assign(static_cast<size_t>(frames_) * frameSize_, 0);
    return Status::kOk;
  }

  Status GetBufferSize(uint32_t* frames) override {
    *frames = frames_;
    return Status::kOk;
  }

  Status GetBuffer(uint32_t frames, uint8_t** data) override {
    // handed_ counts released buffers, pre-roll included: with 2, two buffers go through and the
    // third GetBuffer fails. Zero fails the first call and a negative value disables the loss. The
    // sink is told on the calling thread before the status returns.
    if (setup_.vanishAfterBuffers >= 0 && handed_ >= setup_.vanishAfterBuffers) {
      if (events_ != nullptr) events_->OnDeviceRemoved(setup_.id);
      return Status::kDeviceLost;
    }
    if (frames != frames_) return Status::kFailed;
    *data = buffer_.data();
    return Status::kOk;
  }

  Status ReleaseBuffer(uint32_t frames, uint32_t, uint32_t) override {
    ++handed_;
    owner_.Record([&](Observed& o) {
      o.stream.insert(o.stream.end(), buffer_.begin(), buffer_.begin() + frames * frameSize_);
    });
    return Status::kOk;
  }

  Status Start() override {
    owner_.Record([](Observed& o) { ++o.starts; });
    return Status::kOk;
  }

  Status Stop() override {
    owner_.Record([](Observed& o) { ++o.stops; });
    return Status::kOk;
  }

  WaitResult WaitForBuffer(StopEvent& stop, int32_t timeoutMs) override {
    if (stop.IsSet()) return WaitResult::kStopped;
    // A quiet wait sleeps on the stop event's descriptor, so a stop ends it before the timeout;
    // once quietWaits_ is used up, buffers are ready at once, without pacing.
    if (quietWaits_ > 0) {
      --quietWaits_;
      pollfd fd{stop.fd(), POLLIN, 0};
      if (poll(&fd, 1, timeoutMs) > 0) return WaitResult::kStopped;
      owner_.Record([](Observed& o) { ++o.timeouts; });
      return WaitResult::kTimeout;
    }
    return WaitResult::kBufferReady;
  }

 private:
  FakePlatform& owner_;
  FakeEndpointSetup setup_;
  platform::EndpointEvents* events_;
  int32_t quietWaits_;
  int32_t handed_ = 0;
  uint32_t frames_ = 0;
  uint32_t frameSize_ = 0;
  std::vector<uint8_t> buffer_;
};

class FakeEndpoint final : public platform::Endpoint {
 public:
  FakeEndpoint(FakePlatform& owner, FakeEndpointSetup setup) : owner_(owner), setup_(std::move(setup)) {}
  std::string FriendlyName() const override { return setup_.name; }
  platform::EndpointKind Kind() const override { return setup_.kind; }
  std::string Id() const override { return setup_.id; }
  std::unique_ptr<platform::RenderStream> Activate(platform::ActivatePurpose purpose,
                                                   platform::EndpointEvents* events) override {
    // Recorded before the failure checks, so refused activations show up too.
    owner_.Record([&](Observed& o) { o.activatedIds.push_back(setup_.id); });
    if (setup_.activationFails) return nullptr;
    if (purpose == platform::ActivatePurpose::kRender && setup_.renderActivationFails) return nullptr;
    return std::make_unique<FakeStream>(owner_, setup_, events);
  }

 private:
  FakePlatform& owner_;
  FakeEndpointSetup setup_;
};

}  // namespace

bool FakePlatform::ListEndpoints(platform::EndpointList* out) {
  // Each endpoint gets a copy of its setup, so later edits take effect only with a new listing.
  for (const FakeEndpointSetup& setup : endpoints) out->push_back(std::make_unique<FakeEndpoint>(*this, setup));
  return true;
}

Observed FakePlatform::observed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return observed_;
}

ScopedFakePlatform::ScopedFakePlatform() { platform::SetPlatformForTesting(&platform_); }
// The body runs before platform_ is destroyed, so the installed pointer is cleared while its
// target still exists.
ScopedFakePlatform::~ScopedFakePlatform() { platform::SetPlatformForTesting(nullptr); }

}  // namespace sorel::fake
