// The recorder's endpoint and stream.  Its buffer event is ready at once while data
// flows, so a playback runs as fast as the pipeline fills the ring; buffers without
// data (lead-in, pause) come at the pace of a real device, so that a pause of a second
// records a second of DoP silence and not as much as the processor can make.  Idle frames before the first data and
// after the last are left out; an idle run between data (a pause) is held back as a
// count and written once data follows, so that the file holds exactly the tracks'
// frames and the DoP markers stay continuous.
#include <poll.h>

#include <atomic>
#include <memory>

#include "output/recorder/recorder.h"
#include "output/recorder/recording_file.h"
#include "output/recorder/recording_writer.h"
#include "output/stop_event.h"
#include "pipeline/dop.h"

namespace sorel {

namespace {

using platform::Status;

std::atomic<uint64_t> MarkerFaults{0};


bool IsDeviceFormat(const WaveFormat& f) {
  if (f.nChannels != 2 || f.nSamplesPerSec != 352800) return false;
  if (f.nBlockAlign == 6) return f.wBitsPerSample == 24 && f.wValidBitsPerSample == 24;
  if (f.nBlockAlign == 8) {
    return f.wBitsPerSample == 32 && (f.wValidBitsPerSample == 32 || f.wValidBitsPerSample == 24);
  }
  return false;
}

class RecorderStream final : public platform::RenderStream {
 public:
  RecorderStream(std::string path, std::unique_ptr<recorder::RecordingWriter> writer)
      : path_(std::move(path)), writer_(std::move(writer)) {}

  ~RecorderStream() override { Finish(); }

  bool CreateFile() { return file_.Create(path_); }

  Status IsFormatSupported(const WaveFormat& format) override {
    return IsDeviceFormat(format) ? Status::kOk : Status::kUnsupported;
  }

  Status Open(const WaveFormat& format, int64_t bufferDuration, uint32_t*) override {
    if (!IsDeviceFormat(format) || bufferDuration <= 0 || !file_.ok()) return Status::kFailed;
    layout_ = recorder::LayoutOf(format);
    frames_ = static_cast<uint32_t>((bufferDuration * format.nSamplesPerSec + 5000000) / 10000000);
    if (frames_ == 0) frames_ = 1;
    periodMs_ = static_cast<int>((bufferDuration + 9999) / 10000);
    buffer_ = std::make_unique<uint8_t[]>(static_cast<size_t>(frames_) * layout_.frameSize);
    if (!writer_->Begin(file_, format)) return Status::kFailed;
    open_ = true;
    return Status::kOk;
  }

  Status GetBufferSize(uint32_t* frames) override {
    *frames = frames_;
    return open_ ? Status::kOk : Status::kFailed;
  }

  Status GetBuffer(uint32_t frames, uint8_t** data) override {
    if (!open_ || frames > frames_) return Status::kFailed;
    *data = buffer_.get();
    return Status::kOk;
  }

  Status ReleaseBuffer(uint32_t frames, uint32_t dataBegin, uint32_t dataEnd) override {
    if (!open_ || frames > frames_) return Status::kFailed;
    CheckMarkers(frames);
    const uint32_t fs = layout_.frameSize;
    uint32_t first = dataBegin / fs;
    uint32_t last = dataEnd / fs;
    if (last > frames) last = frames;
    if (first > last) first = last;
    idleBuffer_ = first == last;
    if (idleBuffer_) {
      Hold(0, frames);
    } else {
      Hold(0, first);
      if (started_ && held_ > 0) writer_->IdleFrames(held_, heldMarker_);
      held_ = 0;
      writer_->Frames(buffer_.get() + static_cast<size_t>(first) * fs, last - first);
      started_ = true;
      Hold(last, frames - last);
    }
    return file_.ok() ? Status::kOk : Status::kFailed;
  }

  Status Start() override { return open_ ? Status::kOk : Status::kFailed; }

  Status Stop() override {
    Finish();
    return Status::kOk;
  }

  platform::WaitResult WaitForBuffer(StopEvent& stop, int32_t) override {
    if (stop.IsSet()) return platform::WaitResult::kStopped;
    if (idleBuffer_) {
      pollfd fd{stop.fd(), POLLIN, 0};
      if (poll(&fd, 1, periodMs_) > 0) return platform::WaitResult::kStopped;
    }
    return platform::WaitResult::kBufferReady;
  }

 private:
  // Idle frames [from, from + count) of the buffer: counted while data may follow.
  void Hold(uint32_t from, uint32_t count) {
    if (!started_ || count == 0) return;
    if (held_ == 0) heldMarker_ = buffer_[static_cast<size_t>(from) * layout_.frameSize + layout_.marker()];
    held_ += count;
  }

  void CheckMarkers(uint32_t frames) {
    const uint8_t* frame = buffer_.get();
    uint64_t faults = 0;
    for (uint32_t i = 0; i < frames; ++i, frame += layout_.frameSize) {
      uint8_t left = frame[layout_.marker()];
      uint8_t right = frame[layout_.sampleSize + layout_.marker()];
      bool known = left == kDopMarkerA || left == kDopMarkerB;
      if (!known || right != left || left == lastMarker_) ++faults;
      lastMarker_ = left;
    }
    if (faults != 0) MarkerFaults.fetch_add(faults, std::memory_order_relaxed);
  }

  void Finish() {
    if (open_) {
      open_ = false;
      writer_->Finish();
    }
    file_.Close();
  }

  std::string path_;
  std::unique_ptr<recorder::RecordingWriter> writer_;
  recorder::RecordingFile file_;
  recorder::DopLayout layout_{8, 4};
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t frames_ = 0;
  bool open_ = false;
  int periodMs_ = 10;
  bool idleBuffer_ = false;  // the last buffer carried no data
  bool started_ = false;    // data has been written
  uint64_t held_ = 0;       // idle frames since the last data
  uint8_t heldMarker_ = 0;  // marker of the first of them
  uint8_t lastMarker_ = 0;
};

class RecorderEndpoint final : public platform::Endpoint {
 public:
  explicit RecorderEndpoint(std::string path) : path_(std::move(path)) {}

  std::string FriendlyName() const override { return "file:" + path_; }
  platform::EndpointKind Kind() const override { return platform::EndpointKind::kSoftware; }
  std::string Id() const override { return "file:" + path_; }

  std::unique_ptr<platform::RenderStream> Activate(platform::ActivatePurpose purpose,
                                                   platform::EndpointEvents*) override {
    auto writer = recorder::MakeWriterFor(path_);
    if (!writer) return nullptr;
    auto stream = std::make_unique<RecorderStream>(path_, std::move(writer));
    // The probe only tests formats; the file is made when rendering starts, so a path
    // that cannot be created fails the render start.
    if (purpose == platform::ActivatePurpose::kRender && !stream->CreateFile()) return nullptr;
    return stream;
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<platform::Endpoint> MakeRecorderEndpoint(std::string path) {
  return std::make_unique<RecorderEndpoint>(std::move(path));
}

uint64_t RecorderMarkerFaults() { return MarkerFaults.load(); }
void ResetRecorderMarkerFaults() { MarkerFaults.store(0); }

}  // namespace sorel
