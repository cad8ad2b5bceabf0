// DSDIFF: a FRM8 form with version, properties (rate, channels, no compression) and
// one DSD chunk of byte-interleaved channels, the earliest bit of each byte highest.
#include <cstring>

#include "output/recorder/recording_writer.h"

namespace sorel::recorder {

namespace {

// Sizes in file order: the FRM8 header and its form type, the whole FVER chunk, the PROP header,
// its 74 bytes of content (4 + 16 + 22 + 32 for SND, FS, CHNL and CMPR) and the sound chunk's
// header, 130 in all. BuildHeader must fill exactly this many.
constexpr size_t kHeaderSize = 12 + 4 + 16 + 12 + 74 + 12;
constexpr uint64_t kSoundDataOffset = kHeaderSize;  // where the DSD bytes begin

class DsdiffWriter final : public RecordingWriter {
 public:
  bool Begin(RecordingFile& file, const WaveFormat& format) override {
    file_ = &file;
    layout_ = LayoutOf(format);
    uint8_t header[kHeaderSize];
    // The data length is not known yet: a header with zero sound bytes reserves the space that
    // Finish overwrites.
    BuildHeader(0, header);
    return file_->Write(header, sizeof header);
  }

  void Frames(const uint8_t* frames, uint32_t count) override {
    const uint32_t ss = layout_.sampleSize;
    for (uint32_t i = 0; i < count; ++i, frames += layout_.frameSize) {
      // A frame gives four bytes: the first() byte of both channels, then the second() byte of
      // both, with ss stepping to the other channel's sample. 4096 is a multiple of 4, so the full
      // test below is met exactly at a frame's end.
      chunk_[used_++] = frames[layout_.first()];
      chunk_[used_++] = frames[ss + layout_.first()];
      chunk_[used_++] = frames[layout_.second()];
      chunk_[used_++] = frames[ss + layout_.second()];
      if (used_ == sizeof chunk_) Drain();
    }
    // Leaves chunk_ empty between calls, since IdleFrames overwrites it and writes straight to the
    // file.
    Drain();
  }

  void IdleFrames(uint64_t count, uint8_t) override {
    std::memset(chunk_, kDsdIdleByte, sizeof chunk_);
    // Two bytes per channel and frame: 1500 idle frames make 6000 bytes, written as 4096 and then
    // 1904.
    uint64_t bytes = count * 4;
    while (bytes > 0) {
      size_t take = bytes < sizeof chunk_ ? static_cast<size_t>(bytes) : sizeof chunk_;
      file_->Write(chunk_, take);
      dataBytes_ += take;
      bytes -= take;
    }
  }

  bool Finish() override {
    uint8_t header[kHeaderSize];
    BuildHeader(dataBytes_, header);
    return file_->WriteAt(0, header, sizeof header) && file_->Flush();
  }

 private:
  void Drain() {
    file_->Write(chunk_, used_);
    dataBytes_ += used_;
    used_ = 0;
  }

  static void BuildHeader(uint64_t dataBytes, uint8_t* h) {
    uint8_t* p = h;
    auto id = [&p](const char* four) { std::memcpy(p, four, 4); p += 4; };
    auto be = [&p](uint64_t value, int bytes) { PutBE(p, value, bytes); p += bytes; };
    // Two channels of bytes: the data size is always even, so no pad byte follows.
    id("FRM8"); be(kSoundDataOffset - 12 + dataBytes, 8); id("DSD ");
    id("FVER"); be(4, 8); be(0x01050000, 4);
    id("PROP"); be(74, 8); id("SND ");
    id("FS  "); be(4, 8); be(kDsdRate, 4);
    id("CHNL"); be(10, 8); be(2, 2); id("SLFT"); id("SRGT");
    id("CMPR"); be(20, 8); id("DSD "); be(14, 1); std::memcpy(p, "not compressed", 14); p += 14; be(0, 1);
    id("DSD "); be(dataBytes, 8);
  }

  RecordingFile* file_ = nullptr;
  DopLayout layout_{8, 4};
  uint8_t chunk_[4096];
  size_t used_ = 0;
  uint64_t dataBytes_ = 0;
};

}  // namespace

std::unique_ptr<RecordingWriter> MakeDsdiffWriter() { return std::make_unique<DsdiffWriter>(); }

}  // namespace sorel::recorder
