// The DSDIFF reader: walks the chunks of an "FRM8" form of type "DSD ", takes the rate,
// the channel count and the channel layout from the property chunk, refuses DST
// compression, and leaves the file at the first byte of the sound chunk.
//
// Every chunk is a 4-byte identifier, an 8-byte big-endian payload size, the payload
// and a pad byte after an odd payload.  After each chunk the reader moves to the end
// its size gives, whatever it read of the payload, so a chunk whose content is shorter
// or longer than its size cannot throw the walk off.  A chunk that runs past the end
// of the file refuses the file; that includes the sound chunk, whose size also bounds
// what the transfer plays (chunks after the sound data never sound as noise).
#include <cstdint>

#include "sources/dsd_readers.h"

namespace sorel {
namespace {

using dsd::Be16;
using dsd::Be32;
using dsd::Be64;
using dsd::FourCc;

struct ChunkHeader {
  FourCc id;
  Be64 size;
};
static_assert(sizeof(ChunkHeader) == 12);

struct FormHeader {
  FourCc id;    // "FRM8"
  Be64 size;    // bytes after this field
  FourCc type;  // "DSD "
};
static_assert(sizeof(FormHeader) == 16);

struct AbssPayload {
  Be16 hours;
  uint8_t minutes;
  uint8_t seconds;
  Be32 samples;
};
static_assert(sizeof(AbssPayload) == 8);

constexpr int kMinChannels = 2;
constexpr int kMaxChannels = 6;

// Subtracts from a count of bytes left, stopping at zero.
void Consume(uint64_t& left, uint64_t n) { left = n > left ? 0 : left - n; }

class DsdiffWalk {
 public:
  DsdiffWalk(TrackRecord& track, uint64_t fileSize)
      : track_(track), file_(track.file.get()), fileSize_(fileSize) {}

  int Run() {
    FormHeader form;
    if (!dsd::ReadStruct(file_, form) || !form.id.Is("FRM8") || !form.type.Is("DSD ")) {
      return -1;
    }
    uint64_t formLeft = form.size.Value();
    Consume(formLeft, 4);
    if (formLeft == 0) return -1;

    for (;;) {
      ChunkHeader chunk;
      uint64_t start = 0;
      if (!dsd::ReadStruct(file_, chunk) || !dsd::FilePosition(file_, start)) return -1;
      Consume(formLeft, sizeof(ChunkHeader));
      const uint64_t size = chunk.size.Value();
      if (size > fileSize_ - start) return -1;  // runs past the end of the file

      if (chunk.id.Is("DSD ")) return AcceptSound(size);
      if (chunk.id.Is("DST ") || chunk.id.Is("DSTI")) return -1;
      if (chunk.id.Is("FVER")) {
        Be32 version;
        if (size != 4 || !dsd::ReadStruct(file_, version)) return -1;
      } else if (chunk.id.Is("PROP")) {
        if (ReadProperties(size) != 0) return -1;
      }
      // "COMT", "DIIN" and unknown chunks are skipped.
      if (!SkipToEnd(start, size)) return -1;
      Consume(formLeft, size + (size & 1));
      if (formLeft == 0) return -1;  // the form holds no sound chunk
    }
  }

 private:
  // Moves to the end of a chunk's payload and past its pad byte.
  bool SkipToEnd(uint64_t start, uint64_t size) {
    uint64_t end = start + size + (size & 1);
    if (end > fileSize_) end = fileSize_;  // a missing last pad byte
    return dsd::SeekTo(file_, end);
  }

  int ReadProperties(uint64_t size) {
    FourCc type;
    if (size < 4 || !dsd::ReadStruct(file_, type) || !type.Is("SND ")) return -1;
    uint64_t propLeft = size - 4;
    while (propLeft > 0) {
      ChunkHeader sub;
      uint64_t subStart = 0;
      if (!dsd::ReadStruct(file_, sub) || !dsd::FilePosition(file_, subStart)) return -1;
      Consume(propLeft, sizeof(ChunkHeader));
      const uint64_t subSize = sub.size.Value();
      if (subSize > fileSize_ - subStart) return -1;
      if (ReadProperty(sub.id, subSize) != 0) return -1;
      if (!SkipToEnd(subStart, subSize)) return -1;
      Consume(propLeft, subSize + (subSize & 1));
    }
    return 0;
  }

  int ReadProperty(const FourCc& id, uint64_t size) {
    if (id.Is("FS  ")) {
      Be32 rate;
      if (size != 4 || !dsd::ReadStruct(file_, rate)) return -1;
      rate_ = static_cast<uint32_t>(rate.Value());
    } else if (id.Is("CHNL")) {
      return ReadChannels(size);
    } else if (id.Is("CMPR")) {
      return ReadCompression();
    } else if (id.Is("ABSS")) {
      AbssPayload abss;
      if (size != 8 || !dsd::ReadStruct(file_, abss)) return -1;
    } else if (id.Is("LSCO")) {
      Be16 config;
      if (size != 2 || !dsd::ReadStruct(file_, config)) return -1;
    }
    return 0;
  }

  int ReadChannels(uint64_t size) {
    Be16 count;
    if (!dsd::ReadStruct(file_, count)) return -1;
    const int n = static_cast<int>(count.Value());
    track_.fileChannels = n;
    if (n < kMinChannels || n > kMaxChannels) return -1;
    if (size != 2 + 4 * static_cast<uint64_t>(n)) return -1;

    // Slot 0 names the file channel that plays left, slot 1 the one that plays right;
    // a later left (right) identifier takes over slot 0 (1) and moves the earlier one
    // into its own position, so that every file channel keeps one slot.
    int32_t* map = track_.channelMap;
    for (int i = 0; i < kMaxChannels; ++i) map[i] = -1;
    for (int i = 0; i < n; ++i) {
      FourCc ident;
      if (!dsd::ReadStruct(file_, ident)) return -1;
      int side = -1;
      if (ident.Is("SLFT") || ident.Is("MLFT")) {
        side = 0;
      } else if (ident.Is("SRGT") || ident.Is("MRGT")) {
        side = 1;
      } else if (ident.Is("C   ") || ident.Is("LFE ") || ident.Is("LS  ") || ident.Is("RS  ")) {
        map[i] = i;
        continue;
      } else {
        return -1;
      }
      if (map[side] >= 0) map[i] = map[side];
      map[side] = i;
    }
    for (int i = 0; i < n; ++i) {
      if (map[i] < 0) return -1;
    }
    channels_ = n;
    return 0;
  }

  int ReadCompression() {
    FourCc type;
    uint8_t nameLength = 0;
    if (!dsd::ReadStruct(file_, type) || !dsd::ReadStruct(file_, nameLength)) return -1;
    // "DST " passes here; such a file carries a "DST " sound chunk and is refused there.
    if (!type.Is("DSD ") && !type.Is("DST ")) return -1;
    uint8_t name[256];
    if (nameLength > 0 && std::fread(name, 1, nameLength, file_) != nameLength) return -1;
    for (int i = 0; i < nameLength; ++i) {
      if (name[i] >= 0x80) return -1;
    }
    // The name's pad byte (after an even length) lies inside the chunk; the walk moves
    // to the chunk's end by its size.
    return 0;
  }

  int AcceptSound(uint64_t size) {
    if (channels_ == 0) return -1;  // no "CHNL" before the sound data
    track_.totalLength = size / channels_ * 8 + size % channels_ * 8 / channels_;
    track_.dsdBytesLeft = size;
    track_.streamFormat.nSamplesPerSec = rate_;
    return 0;
  }

  TrackRecord& track_;
  std::FILE* file_;
  uint64_t fileSize_;
  uint32_t rate_ = 0;
  int channels_ = 0;
};

}  // namespace

int ReadDsdiffHeader(TrackRecord& track) {
  uint64_t fileSize = 0;
  if (!track.file || !dsd::FileSize(track.file.get(), fileSize)) return -1;
  return DsdiffWalk(track, fileSize).Run();
}

}  // namespace sorel
