// The render stream of one ALSA PCM, opened exclusively and without conversion.  One
// period per buffer event, woken by poll() on the PCM's descriptors and the stop event;
// frames go straight into the mmap area where the PCM has one, else through one
// preallocated buffer.
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "output/alsa/alsa_platform.h"
#include "output/stop_event.h"

namespace sorel::alsa {

namespace {

using platform::Status;
using platform::WaitResult;

constexpr unsigned kRate = 352800;
constexpr unsigned kChannels = 2;
// A wish, since the device may settle on another count. With 3528 frames a period, four periods
// hold 14112 frames, or 40 ms.
constexpr unsigned kPeriods = 4;
// Open refuses a PCM with 16 or more descriptors; the extra slot in fds_ is for the stop event.
constexpr int kMaxDescriptors = 16;

// How a device variant reaches the PCM.
struct SampleLayout {
  snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
  bool shiftDown = false;  // S24_LE keeps 24 bits in the low bytes of the slot
};

// Open must succeed before buffers are used. Each round is then WaitForBuffer, GetBuffer,
// ReleaseBuffer, where direct_, directPointer_ and mmapOffset_ carry the choice made in GetBuffer
// over to ReleaseBuffer. Nothing is locked, so calls on one stream must not overlap.
class AlsaStream final : public platform::RenderStream {
 public:
  AlsaStream(PcmHandle pcm, std::string id, platform::EndpointEvents* events)
      : pcm_(std::move(pcm)), id_(std::move(id)), events_(events) {}

  // Works on scratch parameters and a local layout, and installs nothing in the device, so several
  // formats can be tried in turn on one stream.
  Status IsFormatSupported(const WaveFormat& format) override {
    HwParams hw = MakeHwParams();
    if (!hw) return Status::kFailed;
    SampleLayout layout;
    return Configure(format, hw.get(), &layout);
  }

  Status Open(const WaveFormat& format, int64_t duration, uint32_t* nearest) override {
    HwParams hw = MakeHwParams();
    SwParams sw = MakeSwParams();
    if (!hw || !sw || duration <= 0) return Status::kFailed;
    Status status = Configure(format, hw.get(), &layout_);
    if (status != Status::kOk) return status;
    snd_pcm_t* pcm = pcm_.get();

    // Rounds 100-ns units to the nearest frame: 100000 * 352800 is 35280000000, and with the half
    // added the division gives 3528.
    snd_pcm_uframes_t period = static_cast<snd_pcm_uframes_t>((duration * kRate + 5000000) / 10000000);
    if (snd_pcm_hw_params_test_period_size(pcm, hw.get(), period, 0) < 0) {
      HwParams probe = MakeHwParams();
      if (!probe) return Status::kFailed;
      // The "near" call narrows the parameters it is given, so it works on a copy. The caller gets
      // the frame count in nearest and has to open again with a duration that matches it.
      snd_pcm_hw_params_copy(probe.get(), hw.get());
      snd_pcm_uframes_t near = period;
      int dir = 0;
      if (snd_pcm_hw_params_set_period_size_near(pcm, probe.get(), &near, &dir) < 0 || near == 0) {
        return Status::kFailed;
      }
      *nearest = static_cast<uint32_t>(near);
      return Status::kNotAligned;
    }
    if (snd_pcm_hw_params_set_period_size(pcm, hw.get(), period, 0) < 0) return Status::kFailed;
    snd_pcm_hw_params_set_periods_integer(pcm, hw.get());
    unsigned periods = kPeriods;
    int dir = 0;
    if (snd_pcm_hw_params_set_periods_near(pcm, hw.get(), &periods, &dir) < 0) return Status::kFailed;
    // Installs the parameters and leaves the PCM prepared. Everything above only narrowed the
    // choice, so until here a refusal has changed nothing in the device.
    if (int err = snd_pcm_hw_params(pcm, hw.get()); err < 0) return Failure(err);

    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_hw_params_get_buffer_size(hw.get(), &bufferFrames);
    snd_pcm_access_t access;
    snd_pcm_hw_params_get_access(hw.get(), &access);
    mmap_ = access == SND_PCM_ACCESS_MMAP_INTERLEAVED;

    // Started by Start after the pre-roll; after an underrun it starts again by itself
    // once the buffer is full.
    snd_pcm_sw_params_current(pcm, sw.get());
    // Makes poll report room only when a whole period fits, which is what one buffer event writes.
    snd_pcm_sw_params_set_avail_min(pcm, sw.get(), period);
    snd_pcm_sw_params_set_start_threshold(pcm, sw.get(), bufferFrames);
    if (int err = snd_pcm_sw_params(pcm, sw.get()); err < 0) return Failure(err);

    int count = snd_pcm_poll_descriptors_count(pcm);
    if (count <= 0 || count >= kMaxDescriptors) return Status::kFailed;
    // Slot 0 is kept for the stop event, so the PCM's descriptors start at slot 1.
    if (snd_pcm_poll_descriptors(pcm, fds_ + 1, static_cast<unsigned>(count)) != count) return Status::kFailed;
    descriptors_ = count;

    frames_ = static_cast<uint32_t>(period);
    frameBytes_ = format.nBlockAlign;
    // 14112 frames give 40 + 1 = 41 ms; the extra one makes up for the division rounding down.
    bufferMs_ = static_cast<int>(bufferFrames * 1000 / kRate) + 1;
    // Needed in mmap mode too, because GetBuffer falls back to it. Allocating here keeps
    // allocation out of the render loop: 3528 frames of 8 bytes take 28224 bytes.
    bounce_ = std::make_unique<uint8_t[]>(static_cast<size_t>(frames_) * frameBytes_);
    return Status::kOk;
  }

  Status GetBufferSize(uint32_t* frames) override {
    *frames = frames_;
    return frames_ != 0 ? Status::kOk : Status::kFailed;
  }

  Status GetBuffer(uint32_t frames, uint8_t** data) override {
    // Before Open frames_ is 0, so every request is refused then as well.
    if (frames == 0 || frames > frames_) return Status::kFailed;
    direct_ = false;
    *data = bounce_.get();
    if (!mmap_) return Status::kOk;
    // alsa-lib needs this call before snd_pcm_mmap_begin, as it brings the known device position
    // up to date. It is also where an underrun shows up.
    snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_.get());
    if (avail < 0) {
      if (Status s = Recover(static_cast<int>(avail)); s != Status::kOk) return s;
      avail = snd_pcm_avail_update(pcm_.get());
    }
    if (avail < static_cast<snd_pcm_sframes_t>(frames)) return Status::kOk;  // written from the bounce buffer
    const snd_pcm_channel_area_t* areas = nullptr;
    snd_pcm_uframes_t offset = 0;
    // Goes in as the wish and comes back as what lies in one piece. At offset 12348 of a
    // 14112-frame ring only 1764 frames remain before the end, so a request for 3528 goes through
    // the bounce buffer.
    snd_pcm_uframes_t contiguous = frames;
    int err = snd_pcm_mmap_begin(pcm_.get(), &areas, &offset, &contiguous);
    if (err < 0) return Recover(err);  // on success the bounce buffer serves this time
    // Area steps are counted in bits, so an 8-byte frame must give 64. Both channels have to share
    // one base address and step, or the caller's interleaved frames would not fit the area.
    bool interleaved = areas[0].first == 0 && areas[0].step == frameBytes_ * 8 &&
                       areas[1].addr == areas[0].addr && areas[1].step == areas[0].step;
    if (contiguous == frames && interleaved) {
      direct_ = true;
      mmapOffset_ = offset;
      directPointer_ = static_cast<uint8_t*>(areas[0].addr) + offset * frameBytes_;
      *data = directPointer_;
    } else {
      // Ends the begin without moving the write position; the caller still holds the bounce
      // pointer set above.
      snd_pcm_mmap_commit(pcm_.get(), offset, 0);
    }
    return Status::kOk;
  }

  // Takes the frame count that GetBuffer was asked for. The shift to S24_LE happens here, in
  // place, so the caller writes the same layout whichever sample format the device took.
  Status ReleaseBuffer(uint32_t frames, uint32_t, uint32_t) override {
    uint8_t* data = direct_ ? directPointer_ : bounce_.get();
    if (layout_.shiftDown) ShiftDown(data, frames);
    if (direct_) {
      direct_ = false;
      snd_pcm_sframes_t done = snd_pcm_mmap_commit(pcm_.get(), mmapOffset_, frames);
      if (done < 0) return Recover(static_cast<int>(done));
      return Status::kOk;
    }
    snd_pcm_sframes_t done = mmap_ ? snd_pcm_mmap_writei(pcm_.get(), data, frames)
                                   : snd_pcm_writei(pcm_.get(), data, frames);
    // -EAGAIN: the device has no room; the buffer is dropped rather than waited for.
    if (done < 0 && done != -EAGAIN) return Recover(static_cast<int>(done));
    return Status::kOk;
  }

  Status Start() override {
    // The pre-roll may have filled the buffer up to the start threshold, in which case the PCM is
    // already running.
    if (snd_pcm_state(pcm_.get()) == SND_PCM_STATE_RUNNING) return Status::kOk;
    int err = snd_pcm_start(pcm_.get());
    return err < 0 ? Recover(err) : Status::kOk;
  }

  Status Stop() override {
    snd_pcm_t* pcm = pcm_.get();
    snd_pcm_state_t state = snd_pcm_state(pcm);
    if (state == SND_PCM_STATE_RUNNING) {
      // Let the buffered frames play out (the last real data is among them), bounded
      // by the buffer's length.
      snd_pcm_drain(pcm);
      // The PCM is non-blocking, so the drain call does not wait and the state is polled instead.
      // A 41 ms buffer gives a limit of 241 ms, after which the drop below discards what is left.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bufferMs_ + 200);
      while (snd_pcm_state(pcm) == SND_PCM_STATE_DRAINING && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    snd_pcm_drop(pcm);
    return Status::kOk;
  }

  WaitResult WaitForBuffer(StopEvent& stop, int32_t timeoutMs) override {
    // Set on each call because the caller passes the stop event in each time.
    fds_[0] = pollfd{stop.fd(), POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Clamped because a negative timeout would make poll wait without limit.
      int waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
      int ready = poll(fds_, static_cast<nfds_t>(descriptors_ + 1), waitMs);
      // A signal does not extend the wait: the time left is worked out again from the fixed
      // deadline.
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return WaitResult::kFailed;
      if (ready == 0) return WaitResult::kTimeout;
      // Tested before the PCM, so a stop wins when both are ready.
      if (fds_[0].revents != 0 || stop.IsSet()) return WaitResult::kStopped;
      unsigned short revents = 0;
      // The raw poll flags cannot be read directly, since a PCM may use them in its own way;
      // alsa-lib translates them into playback terms.
      int err = snd_pcm_poll_descriptors_revents(pcm_.get(), fds_ + 1, static_cast<unsigned>(descriptors_), &revents);
      if (err < 0) return Recover(err) == Status::kOk ? WaitResult::kBufferReady : WaitResult::kFailed;
      if (revents & POLLERR) {
        snd_pcm_state_t state = snd_pcm_state(pcm_.get());
        // The error flag carries no cause, so the PCM state supplies one. An underrun or suspend
        // can be recovered and then counts as a ready buffer, because the PCM needs data again;
        // any other state is taken as a lost device.
        int code = state == SND_PCM_STATE_XRUN ? -EPIPE : state == SND_PCM_STATE_SUSPENDED ? -ESTRPIPE : -ENODEV;
        return Recover(code) == Status::kOk ? WaitResult::kBufferReady : WaitResult::kFailed;
      }
      if (revents & POLLOUT) return WaitResult::kBufferReady;
      // A wake without room for a period goes round again until the deadline; this ends the loop
      // once no time is left.
      if (waitMs == 0) return WaitResult::kTimeout;
    }
  }

 private:
  // Sets everything but the period: interleaved access, the sample format of the
  // variant, 2 channels, exactly 352800 Hz.
  Status Configure(const WaveFormat& format, snd_pcm_hw_params_t* hw, SampleLayout* layout) {
    snd_pcm_t* pcm = pcm_.get();
    // Starts from everything the PCM can do; each call below narrows that, so a combination fails
    // at the first setting that does not go with the earlier ones.
    if (int err = snd_pcm_hw_params_any(pcm, hw); err < 0) return Failure(err);
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_MMAP_INTERLEAVED) < 0 &&
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
      return Status::kUnsupported;
    }
    *layout = SampleLayout{};
    if (format.nChannels != kChannels || format.nSamplesPerSec != kRate) return Status::kUnsupported;
    if (format.nBlockAlign == 6 && format.wBitsPerSample == 24) {
      layout->format = SND_PCM_FORMAT_S24_3LE;
    } else if (format.nBlockAlign == 8 && format.wValidBitsPerSample == 32) {
      layout->format = SND_PCM_FORMAT_S32_LE;
    } else if (format.nBlockAlign == 8 && format.wValidBitsPerSample == 24) {
      layout->format = SND_PCM_FORMAT_S32_LE;
      // S32_LE is preferred because the samples already sit in the high bytes. S24_LE is taken
      // only when the device refuses S32_LE, and then ReleaseBuffer must shift every sample.
      if (snd_pcm_hw_params_test_format(pcm, hw, SND_PCM_FORMAT_S32_LE) < 0 &&
          snd_pcm_hw_params_test_format(pcm, hw, SND_PCM_FORMAT_S24_LE) == 0) {
        layout->format = SND_PCM_FORMAT_S24_LE;
        layout->shiftDown = true;
      }
    } else {
      return Status::kUnsupported;
    }
    if (snd_pcm_hw_params_set_format(pcm, hw, layout->format) < 0) return Status::kUnsupported;
    if (snd_pcm_hw_params_set_channels(pcm, hw, kChannels) < 0) return Status::kUnsupported;
    // Keeps alsa-lib from resampling, so the exact rate below is accepted only if the device
    // itself runs at it. Resampled data would lose the DoP markers.
    snd_pcm_hw_params_set_rate_resample(pcm, hw, 0);
    if (snd_pcm_hw_params_set_rate(pcm, hw, kRate, 0) < 0) return Status::kUnsupported;
    return Status::kOk;
  }

  // The DoP marker must stay in the top byte the DAC reads: for S24_LE that is the
  // third byte of the slot.
  static void ShiftDown(uint8_t* data, uint32_t frames) {
    int32_t* samples = reinterpret_cast<int32_t*>(data);
    // 0x05123400 becomes 0x00051234, which moves the marker 0x05 from the fourth byte to the
    // third.
    for (uint32_t i = 0; i < frames * kChannels; ++i) samples[i] >>= 8;
  }

  // Sorts a negative alsa-lib result: the two codes tested here count as a vanished device and are
  // reported through Lost, the rest as a plain failure.
  Status Failure(int err) {
    if (err == -ENODEV || err == -EBADFD) return Lost();
    return Status::kFailed;
  }

  Status Lost() {
    // Several calls can run into the same loss, but the listener hears of it once; each of them
    // still gets kDeviceLost.
    if (!lost_) {
      lost_ = true;
      if (events_ != nullptr) events_->OnDeviceRemoved(id_);
    }
    return Status::kDeviceLost;
  }

  // An underrun or a suspend is recovered and the stream goes on; a vanished device
  // ends it.
  Status Recover(int err) {
    snd_pcm_t* pcm = pcm_.get();
    // Prepare empties the buffer and leaves the PCM stopped until it has been filled up to the
    // start threshold again.
    if (err == -EPIPE) return snd_pcm_prepare(pcm) < 0 ? Lost() : Status::kOk;
    if (err == -ESTRPIPE) {
      int result = -EAGAIN;
      // Tries for at most about 100 ms (50 times 2 ms) while the device is still waking. If resume
      // does not work, or the driver lacks it, prepare starts over with an empty buffer.
      for (int i = 0; i < 50 && result == -EAGAIN; ++i) {
        result = snd_pcm_resume(pcm);
        if (result == -EAGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (result < 0 && snd_pcm_prepare(pcm) < 0) return Lost();
      return Status::kOk;
    }
    return Failure(err);
  }

  PcmHandle pcm_;
  std::string id_;
  // Not owned: the listener must outlive the stream.
  platform::EndpointEvents* events_;
  SampleLayout layout_;
  bool mmap_ = false;
  bool direct_ = false;
  bool lost_ = false;
  snd_pcm_uframes_t mmapOffset_ = 0;
  uint8_t* directPointer_ = nullptr;
  uint32_t frames_ = 0;
  uint32_t frameBytes_ = 0;
  int bufferMs_ = 0;
  std::unique_ptr<uint8_t[]> bounce_;
  pollfd fds_[kMaxDescriptors + 1] = {};
  int descriptors_ = 0;
};

}  // namespace

std::unique_ptr<platform::RenderStream> MakeAlsaStream(PcmHandle pcm, std::string id,
                                                       platform::EndpointEvents* events) {
  return std::make_unique<AlsaStream>(std::move(pcm), std::move(id), events);
}

}  // namespace sorel::alsa
