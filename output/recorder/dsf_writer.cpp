// DSF: a "DSD " chunk, a "fmt " chunk (stereo, 1 bit, 4096-byte blocks per channel) and
// a "data" chunk of alternating per-channel blocks with the earliest bit of each byte
// lowest; the last blocks are padded with zeros.
#include <cstring>

#include "output/recorder/recording_writer.h"

namespace sorel::recorder {

namespace {

constexpr uint32_t kBlockSize = 4096;
// The three terms are the bytes BuildHeader emits for each chunk, 92 in total. Begin and Finish
// size their stack buffers by this, so a field added there must be counted here.
constexpr size_t kHeaderSize = 28 + 52 + 12;

// Moves bit i to bit 7 - i, so 0x01 becomes 0x80 and 0x05 becomes 0xA0.
constexpr uint8_t Reverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

struct ReverseTable {
  uint8_t bits[256];
  constexpr ReverseTable() : bits() {
    for (int i = 0; i < 256; ++i) bits[i] = Reverse(static_cast<uint8_t>(i));
  }
};
constexpr ReverseTable kReverse;

class DsfWriter final : public RecordingWriter {
 public:
  bool Begin(RecordingFile& file, const WaveFormat& format) override {
    file_ = &file;
    layout_ = LayoutOf(format);
    uint8_t header[kHeaderSize];
    BuildHeader(header);
    return file_->Write(header, sizeof header);
  }

  void Frames(const uint8_t* frames, uint32_t count) override {
    const uint32_t ss = layout_.sampleSize;
    for (uint32_t i = 0; i < count; ++i, frames += layout_.frameSize) {
      // The earlier DSD byte must go in before the later one. With 4-byte samples that is byte 2
      // and then 1 on the left, 6 and then 5 on the right; the marker bytes are dropped.
      Put(frames[layout_.first()], frames[ss + layout_.first()]);
      Put(frames[layout_.second()], frames[ss + layout_.second()]);
    }
  }

  void IdleFrames(uint64_t count, uint8_t) override {
    // 0x55 reversed is 0xAA.
    const uint8_t idle = kReverse.bits[kDsdIdleByte];
    // Each DoP frame holds two DSD bytes per channel, hence count * 2. The marker argument is
    // ignored because DSF stores none.
    for (uint64_t i = 0; i < count * 2; ++i) PutReversed(idle, idle);
  }

  bool Finish() override {
    if (used_ > 0) {
      // The tail still holds bytes of the previous block, so it is cleared. Padding does not
      // advance bytesPerChannel_: 5000 bytes per channel give two block pairs, the second with 904
      // real bytes and 3192 zeros, and a sample count of 40000.
      std::memset(left_ + used_, 0, kBlockSize - used_);
      std::memset(right_ + used_, 0, kBlockSize - used_);
      WriteBlocks();
    }
    uint8_t header[kHeaderSize];
    // Built only after the last WriteBlocks, since the data size comes from blockPairs_.
    BuildHeader(header);
    return file_->WriteAt(0, header, sizeof header) && file_->Flush();
  }

 private:
  void Put(uint8_t left, uint8_t right) { PutReversed(kReverse.bits[left], kReverse.bits[right]); }

  void PutReversed(uint8_t left, uint8_t right) {
    left_[used_] = left;
    right_[used_] = right;
    ++bytesPerChannel_;
    if (++used_ == kBlockSize) WriteBlocks();
  }

  void WriteBlocks() {
    // Results are not checked here; the file remembers a failure, and WriteAt in Finish then
    // returns false.
    file_->Write(left_, kBlockSize);
    file_->Write(right_, kBlockSize);
    ++blockPairs_;
    used_ = 0;
  }

  void BuildHeader(uint8_t* h) const {
    uint8_t* p = h;
    auto id = [&p](const char* four) { std::memcpy(p, four, 4); p += 4; };
    auto le = [&p](uint64_t value, int bytes) { PutLE(p, value, bytes); p += bytes; };
    // The size covers the chunk's own 12-byte header and the padding: two block pairs give 12 +
    // 16384 = 16396.
    const uint64_t dataChunk = 12 + blockPairs_ * 2ull * kBlockSize;
    id("DSD "); le(28, 8); le(28 + 52 + dataChunk, 8); le(0, 8);
    id("fmt "); le(52, 8); le(1, 4); le(0, 4); le(2, 4); le(2, 4); le(kDsdRate, 4); le(1, 4);
    le(bytesPerChannel_ * 8, 8); le(kBlockSize, 4); le(0, 4);
    id("data"); le(dataChunk, 8);
  }

  RecordingFile* file_ = nullptr;
  DopLayout layout_{8, 4};
  uint8_t left_[kBlockSize];
  uint8_t right_[kBlockSize];
  uint32_t used_ = 0;
  uint64_t bytesPerChannel_ = 0;
  uint64_t blockPairs_ = 0;
};

}  // namespace

std::unique_ptr<RecordingWriter> MakeDsfWriter() { return std::make_unique<DsfWriter>(); }

}  // namespace sorel::recorder
