// The DSF reader: a little-endian "DSD " header chunk, an "fmt " chunk and a "data"
// chunk whose sound is stored channel by channel in blocks of 4096 bytes per channel;
// with one bit per sample the earliest sample of a byte is its least significant bit.
#include <cstdint>
#include <new>

#include "sources/dsd_readers.h"

namespace sorel {
namespace {

using dsd::FourCc;
using dsd::Le32;
using dsd::Le64;

struct DsfHeaderChunk {
  FourCc id;  // "DSD "
  Le64 size;  // 28
  Le64 totalFileSize;
  Le64 metadataPointer;
};
static_assert(sizeof(DsfHeaderChunk) == 28);

struct DsfFmtChunk {
  FourCc id;  // "fmt "
  Le64 size;  // 52
  Le32 formatVersion;  // 1
  Le32 formatId;       // 0: raw DSD
  Le32 channelType;
  Le32 channelCount;
  Le32 samplingFrequency;
  Le32 bitsPerSample;  // 1: earliest sample in bit 0; 8: earliest in bit 7
  Le64 sampleCount;    // one-bit samples per channel
  Le32 blockSize;      // bytes per channel block, 4096
  Le32 reserved;
};
static_assert(sizeof(DsfFmtChunk) == 52);

struct DsfDataHeader {
  FourCc id;  // "data"
  Le64 size;  // 12 + the sound bytes
};
static_assert(sizeof(DsfDataHeader) == 12);

constexpr uint32_t kBlockSize = 4096;
constexpr uint64_t kMaxChannels = 6;

}  // namespace

int ReadDsfHeader(TrackRecord& track) {
  std::FILE* file = track.file.get();
  uint64_t realSize = 0;
  if (!file || !dsd::FileSize(file, realSize)) return -1;

  DsfHeaderChunk header;
  DsfFmtChunk fmt;
  DsfDataHeader data;
  if (!dsd::ReadStruct(file, header) || !header.id.Is("DSD ") ||
      header.size.Value() != sizeof(DsfHeaderChunk)) {
    return -1;
  }
  if (!dsd::ReadStruct(file, fmt) || !fmt.id.Is("fmt ") ||
      fmt.size.Value() != sizeof(DsfFmtChunk) || fmt.formatVersion.Value() != 1 ||
      fmt.formatId.Value() != 0) {
    return -1;
  }
  const uint64_t n = fmt.channelCount.Value();
  const uint64_t bits = fmt.bitsPerSample.Value();
  if (n == 0 || n > kMaxChannels || (bits != 1 && bits != 8) ||
      fmt.blockSize.Value() != kBlockSize) {
    return -1;
  }
  uint64_t dataStart = 0;
  if (!dsd::ReadStruct(file, data) || !data.id.Is("data") || data.size.Value() < 12 ||
      !dsd::FilePosition(file, dataStart)) {
    return -1;
  }
  const uint64_t dataBytes = data.size.Value() - 12;
  if (dataBytes > realSize - dataStart) return -1;  // runs past the end of the file

  // The sound must hold every sample it claims: whole block groups of n channels.
  const uint64_t samples = fmt.sampleCount.Value();
  const uint64_t bytesPerChannel = samples / 8 + (samples % 8 != 0 ? 1 : 0);
  const uint64_t blocksNeeded = bytesPerChannel / kBlockSize + (bytesPerChannel % kBlockSize != 0);
  if (blocksNeeded > dataBytes / (kBlockSize * n)) return -1;

  try {
    track.dsfBlock.assign(kBlockSize * n, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  track.fileChannels = static_cast<int32_t>(n);
  track.channelMap[0] = 0;
  track.channelMap[1] = n >= 2 ? 1 : 0;  // mono plays on both sides
  track.totalLength = samples;
  track.dsdBytesLeft = bytesPerChannel * n;
  track.dsfBlockSize = kBlockSize;
  track.dsfLsbFirst = bits == 1 ? 1 : 0;
  track.dsfBlockPos = 0;
  track.dsfBlockFill = 0;
  track.streamFormat.nSamplesPerSec = static_cast<uint32_t>(fmt.samplingFrequency.Value());
  return 0;
}

}  // namespace sorel
