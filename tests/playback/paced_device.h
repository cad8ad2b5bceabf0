/*
 * Stands in for the sound hardware under a real playback, so that tests can watch it in real time.
 * Listing gives out an endpoint, activating that gives a stream, and both refer back to the
 * device, which must outlive them. A stream is opened before its buffer is asked for and started
 * before the first wait, which sets the pace. Each released buffer is copied to the device under a
 * mutex and then counted, and the tests read the copy and the counters from their own thread.
 */
#pragma once
// A device that takes one 10 ms buffer per period of the wall clock, as a sound card
// does, and keeps the last buffer and a few counts for inspection.  Installed as the
// only endpoint of the platform for the life of the object.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "output/platform.h"
#include "output/stop_event.h"

namespace sorel::test {

class PacedDevice final : public platform::Platform {
 public:
  explicit PacedDevice(std::string name, int periodMs = 10) : name_(std::move(name)), periodMs_(periodMs) {
    platform::SetPlatformForTesting(this);
  }
  ~PacedDevice() override { platform::SetPlatformForTesting(nullptr); }

  bool ListEndpoints(platform::EndpointList* out) override {
    out->clear();
    out->push_back(std::make_unique<Endpoint>(*this));
    return true;
  }
  void RaiseThreadPriority() override {}
  std::shared_ptr<void> KeepSystemAwake() override { return nullptr; }

  std::atomic<uint64_t> buffers{0};
  std::atomic<uint64_t> dataBuffers{0};  // buffers that carried track data

  // Returns a copy, so the caller can examine it while the stream goes on replacing the original.
  std::vector<uint8_t> LastBuffer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }

 private:
  class Stream final : public platform::RenderStream {
   public:
    explicit Stream(PacedDevice& owner) : owner_(owner) {}
    platform::Status IsFormatSupported(const WaveFormat& f) override {
      return f.nBlockAlign == 8 && f.wValidBitsPerSample == 32 ? platform::Status::kOk
                                                               : platform::Status::kUnsupported;
    }
    platform::Status Open(const WaveFormat& f, int64_t duration, uint32_t*) override {
      // Duration is in 100 ns units: 100000 * 352800 / 10000000 = 3528 frames, which makes 28224
      // bytes at 8 a frame.
      frames_ = static_cast<uint32_t>(duration * f.nSamplesPerSec / 10000000);
      buffer_.assign(static_cast<size_t>(frames_) * f.nBlockAlign, 0);
      return platform::Status::kOk;
    }
    platform::Status GetBufferSize(uint32_t* frames) override {
      *frames = frames_;
      return platform::Status::kOk;
    }
    platform::Status GetBuffer(uint32_t, uint8_t** data) override {
      *data = buffer_.data();
      return platform::Status::kOk;
    }
    platform::Status ReleaseBuffer(uint32_t, uint32_t dataBegin, uint32_t dataEnd) override {
      {
        // The copy is stored before the counter rises, so a test that has seen the count go up
        // reads this buffer or a later one.
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        owner_.last_ = buffer_;
      }
      owner_.buffers.fetch_add(1);
      // An empty range means the buffer held no track data, as during a pause.
      if (dataBegin < dataEnd) owner_.dataBuffers.fetch_add(1);
      return platform::Status::kOk;
    }
    platform::Status Start() override {
      next_ = std::chrono::steady_clock::now();
      return platform::Status::kOk;
    }
    platform::Status Stop() override { return platform::Status::kOk; }
    platform::WaitResult WaitForBuffer(StopEvent& stop, int32_t) override {
      // Steps from the previous deadline, not from the present time, so delays do not add up: a
      // caller 4 ms late waits about 6 ms of a 10 ms period.
      next_ += std::chrono::milliseconds(owner_.periodMs_);
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_ - std::chrono::steady_clock::now());
      pollfd fd{stop.fd(), POLLIN, 0};
      // Polling the stop event's descriptor lets a stop cut the wait short. An overdue deadline
      // becomes 0, because poll would take a negative timeout as endless.
      if (stop.IsSet() || poll(&fd, 1, wait.count() > 0 ? static_cast<int>(wait.count()) : 0) > 0) {
        return platform::WaitResult::kStopped;
      }
      return platform::WaitResult::kBufferReady;
    }

   private:
    PacedDevice& owner_;
    uint32_t frames_ = 0;
    std::vector<uint8_t> buffer_;
    std::chrono::steady_clock::time_point next_;
  };

  class Endpoint final : public platform::Endpoint {
   public:
    explicit Endpoint(PacedDevice& owner) : owner_(owner) {}
    std::string FriendlyName() const override { return owner_.name_; }
    platform::EndpointKind Kind() const override { return platform::EndpointKind::kHardware; }
    std::string Id() const override { return "paced:" + owner_.name_; }
    // Purpose and events are ignored: every activation gets a fresh stream, and the device never
    // reports a change.
    std::unique_ptr<platform::RenderStream> Activate(platform::ActivatePurpose, platform::EndpointEvents*) override {
      return std::make_unique<Stream>(owner_);
    }

   private:
    PacedDevice& owner_;
  };

  std::string name_;
  int periodMs_;
  mutable std::mutex mutex_;
  std::vector<uint8_t> last_;
};

}  // namespace sorel::test
