// WAV: the DoP stream itself as 352800 Hz PCM in a WAVE_FORMAT_EXTENSIBLE file.  A
// JUNK chunk reserves room for the ds64 chunk, so that a recording past 4 GiB becomes
// RF64 by rewriting the header alone.
#include <cstring>

#include "output/recorder/recording_writer.h"
#include "pipeline/dop.h"

namespace sorel::recorder {

void BuildWavHeader(const WaveFormat& format, uint64_t dataBytes, uint8_t* h) {
  uint8_t* p = h;
  auto id = [&p](const char* four) { std::memcpy(p, four, 4); p += 4; };
  auto le = [&p](uint64_t value, int bytes) { PutLE(p, value, bytes); p += bytes; };
  const uint64_t riffSize = kWavHeaderSize - 8 + dataBytes;
  const bool large = riffSize > 0xFFFFFFFFull;
  id(large ? "RF64" : "RIFF"); le(large ? 0xFFFFFFFFull : riffSize, 4); id("WAVE");
  id(large ? "ds64" : "JUNK"); le(28, 4);
  if (large) {
    le(riffSize, 8); le(dataBytes, 8); le(dataBytes / format.nBlockAlign, 8); le(0, 4);
  } else {
    std::memset(p, 0, 28);
    p += 28;
  }
  id("fmt "); le(40, 4);
  le(format.wFormatTag, 2); le(format.nChannels, 2); le(format.nSamplesPerSec, 4);
  le(format.nAvgBytesPerSec, 4); le(format.nBlockAlign, 2); le(format.wBitsPerSample, 2);
  le(format.cbSize, 2); le(format.wValidBitsPerSample, 2); le(format.dwChannelMask, 4);
  std::memcpy(p, format.subFormat, 16); p += 16;
  id("data"); le(large ? 0xFFFFFFFFull : dataBytes, 4);
}

namespace {

class WavWriter final : public RecordingWriter {
 public:
  bool Begin(RecordingFile& file, const WaveFormat& format) override {
    file_ = &file;
    format_ = format;
    layout_ = LayoutOf(format);
    uint8_t header[kWavHeaderSize];
    BuildWavHeader(format_, 0, header);
    return file_->Write(header, sizeof header);
  }

  void Frames(const uint8_t* frames, uint32_t count) override {
    file_->Write(frames, static_cast<size_t>(count) * layout_.frameSize);
    dataBytes_ += static_cast<uint64_t>(count) * layout_.frameSize;
  }

  void IdleFrames(uint64_t count, uint8_t firstMarker) override {
    // Two frames, first and second marker, repeated.
    uint8_t pair[16] = {};
    const uint8_t other = DopMarkerAfter(firstMarker);
    for (uint32_t f = 0; f < 2; ++f) {
      for (uint32_t c = 0; c < 2; ++c) {
        uint8_t* s = pair + f * layout_.frameSize + c * layout_.sampleSize;
        s[layout_.marker()] = f == 0 ? firstMarker : other;
        s[layout_.first()] = kDsdIdleByte;
        s[layout_.second()] = kDsdIdleByte;
      }
    }
    for (uint64_t i = 0; i < count / 2; ++i) file_->Write(pair, 2 * layout_.frameSize);
    if (count % 2 != 0) file_->Write(pair, layout_.frameSize);
    dataBytes_ += count * layout_.frameSize;
  }

  bool Finish() override {
    uint8_t header[kWavHeaderSize];
    BuildWavHeader(format_, dataBytes_, header);
    // A RIFF chunk's data is padded to an even size; DoP frames always are.
    return file_->WriteAt(0, header, sizeof header) && file_->Flush();
  }

 private:
  RecordingFile* file_ = nullptr;
  WaveFormat format_{};
  DopLayout layout_{8, 4};
  uint64_t dataBytes_ = 0;
};

}  // namespace

std::unique_ptr<RecordingWriter> MakeWavWriter() { return std::make_unique<WavWriter>(); }

}  // namespace sorel::recorder
