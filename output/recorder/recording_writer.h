#pragma once
// One file format of the recorder.  The recorder stream calls Begin once, then Frames
// and IdleFrames in stream order (render thread; no allocation there), then Finish
// once, which writes the final sizes into the headers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "output/recorder/recording_file.h"
#include "sources/wave_format.h"

namespace sorel::recorder {

class RecordingWriter {
 public:
  virtual ~RecordingWriter() = default;
  virtual bool Begin(RecordingFile& file, const WaveFormat& format) = 0;
  // `count` DoP frames in the device format given to Begin.
  virtual void Frames(const uint8_t* frames, uint32_t count) = 0;
  // `count` DoP idle frames (DSD 0x55), the first with marker `firstMarker`.
  virtual void IdleFrames(uint64_t count, uint8_t firstMarker) = 0;
  virtual bool Finish() = 0;
};

// The writer for the path's extension (.dff, .dsf, .wav, any case); null otherwise.
std::unique_ptr<RecordingWriter> MakeWriterFor(const std::string& path);

std::unique_ptr<RecordingWriter> MakeDsdiffWriter();
std::unique_ptr<RecordingWriter> MakeDsfWriter();
std::unique_ptr<RecordingWriter> MakeWavWriter();

// Where a DoP sample keeps its bytes: the marker in the top byte, below it the earlier
// DSD byte, then the later one.
struct DopLayout {
  uint32_t frameSize;   // 6 or 8
  uint32_t sampleSize;  // 3 or 4
  uint32_t marker() const { return sampleSize - 1; }
  uint32_t first() const { return sampleSize - 2; }
  uint32_t second() const { return sampleSize - 3; }
};
inline DopLayout LayoutOf(const WaveFormat& format) {
  return DopLayout{format.nBlockAlign, format.nBlockAlign / 2u};
}

constexpr uint32_t kDsdRate = 5644800;
constexpr uint8_t kDsdIdleByte = 0x55;

// The RIFF (or, past 4 GiB, RF64) header of a DoP recording of `dataBytes` bytes.
constexpr size_t kWavHeaderSize = 12 + 36 + 8 + 40 + 8;
void BuildWavHeader(const WaveFormat& format, uint64_t dataBytes, uint8_t* out);

}  // namespace sorel::recorder
