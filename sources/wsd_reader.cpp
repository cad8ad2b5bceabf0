// The WSD reader: a fixed 52-byte big-endian header ("1bit") ahead of raw DSD frames,
// one byte per channel in the order of the channel assignment bits.
#include <cstdint>

#include "sources/dsd_readers.h"

namespace sorel {
namespace {

using dsd::Be32;
using dsd::Be64;
using dsd::FourCc;

struct WsdHeader {
  FourCc magic;  // "1bit"
  uint8_t reserved0[4];
  uint8_t version;
  uint8_t reserved1[3];
  Be64 fileSize;
  Be32 textStart;
  Be32 dataStart;  // offset of the first data byte from the start of the file
  uint8_t reserved2[4];
  Be32 playbackTime;
  Be32 sampleRate;
  uint8_t reserved3[4];
  uint8_t channels;
  uint8_t reserved4[3];
  uint8_t assignment[4];
};
static_assert(sizeof(WsdHeader) == 52);

constexpr int kMaxChannels = 8;

// The left and right slots from the channel assignment: the channels are stored in
// the order of their assignment bits from the most significant down.  False when the
// assignment names neither a front pair (0x40/0x04) nor a second pair (0x20/0x08).
bool AssignSlots(const uint8_t assignment[4], int32_t& left, int32_t& right) {
  uint8_t f = assignment[0];
  if (f == 0) {
    if (assignment[1] != 0 || assignment[2] != 0 || assignment[3] != 0) return false;
    f = 0x44;
  }
  if ((f & 0x40) && (f & 0x04)) {
    left = 0;
    right = 1 + ((f & 0x20) ? 1 : 0) + ((f & 0x10) ? 1 : 0) + ((f & 0x08) ? 1 : 0);
    return true;
  }
  if ((f & 0x20) && (f & 0x08)) {
    left = (f & 0x40) ? 1 : 0;
    right = left + 1 + ((f & 0x10) ? 1 : 0);
    return true;
  }
  return false;
}

}  // namespace

int ReadWsdHeader(TrackRecord& track) {
  std::FILE* file = track.file.get();
  uint64_t realSize = 0;
  if (!file || !dsd::FileSize(file, realSize)) return -1;

  WsdHeader h;
  if (!dsd::ReadStruct(file, h) || !h.magic.Is("1bit")) return -1;

  const int n = h.channels;
  if (n == 0 || n > kMaxChannels) return -1;
  track.fileChannels = n;
  const uint64_t fileSize = h.fileSize.Value();
  const uint64_t dataStart = h.dataStart.Value();
  // A data start beyond the stated or the real end would give a negative length.
  if (dataStart > fileSize || dataStart > realSize) return -1;
  const uint64_t dataBytes = fileSize - dataStart;
  track.totalLength = dataBytes / n * 8 + dataBytes % n * 8 / n;

  int32_t left = 0;
  int32_t right = 0;
  if (!AssignSlots(h.assignment, left, right)) return -1;
  if (n == 1) {
    // A mono file plays its one channel on both sides.
    left = 0;
    right = 0;
  } else if (right >= n) {
    return -1;  // the assignment points outside the frame
  }
  track.channelMap[0] = left;
  track.channelMap[1] = right;

  if (!dsd::SeekTo(file, dataStart)) return -1;
  track.dsdBytesLeft = (fileSize < realSize ? fileSize : realSize) - dataStart;
  track.streamFormat.nSamplesPerSec = static_cast<uint32_t>(h.sampleRate.Value());
  return 0;
}

}  // namespace sorel
