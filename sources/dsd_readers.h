#pragma once
// Readers of the DSD file formats.  Each takes a track whose file stands at offset 0
// and returns 0 when it accepts the file (the file then stands at the first sound
// byte), -1 when it refuses it.
//
// On acceptance a reader sets streamFormat.nSamplesPerSec (the one-bit rate per
// channel), fileChannels, channelMap slots 0 (left) and 1 (right), totalLength (one-bit
// samples per channel) and dsdBytesLeft (the sound bytes the transfer may read, all
// channels together); the DSF reader also prepares its block fields.  Source opening
// then sets the kind, checks the rate and sets the two-channel one-bit description.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sources/track.h"

namespace sorel {

int ReadDsdiffHeader(TrackRecord& track);  // DSDIFF ("FRM8" form of type "DSD ")
int ReadWsdHeader(TrackRecord& track);     // WSD ("1bit")
int ReadDsfHeader(TrackRecord& track);     // DSF ("DSD " header chunk, little-endian)

namespace dsd {

// Byte-order types for the on-disk layouts: plain byte arrays, so a struct made of
// them has no padding and can be read with one fread.
struct FourCc {
  char c[4];
  bool Is(const char (&s)[5]) const { return std::memcmp(c, s, 4) == 0; }
};

template <int N>
struct BigEndian {
  uint8_t b[N];
  uint64_t Value() const {
    uint64_t v = 0;
    for (int i = 0; i < N; ++i) v = (v << 8) | b[i];
    return v;
  }
};

template <int N>
struct LittleEndian {
  uint8_t b[N];
  uint64_t Value() const {
    uint64_t v = 0;
    for (int i = N - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
  }
};

using Be16 = BigEndian<2>;
using Be32 = BigEndian<4>;
using Be64 = BigEndian<8>;
using Le32 = LittleEndian<4>;
using Le64 = LittleEndian<8>;

// Reads one whole layout; false on a short read.
template <typename T>
bool ReadStruct(std::FILE* file, T& out) {
  return std::fread(&out, sizeof(T), 1, file) == 1;
}

// The size of the open file in bytes; false when it cannot be known.
inline bool FileSize(std::FILE* file, uint64_t& size) {
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || st.st_size < 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The reading position of the file; false on failure.
inline bool FilePosition(std::FILE* file, uint64_t& position) {
  off_t p = ftello(file);
  if (p < 0) return false;
  position = static_cast<uint64_t>(p);
  return true;
}

// Moves to an absolute position that the caller has checked against the file size.
inline bool SeekTo(std::FILE* file, uint64_t position) {
  return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

}  // namespace dsd

// Reads 8 bytes as an unsigned big-endian value; false on a short read.
inline bool ReadBe64(std::FILE* file, uint64_t& out) {
  dsd::Be64 v;
  if (!dsd::ReadStruct(file, v)) return false;
  out = v.Value();
  return true;
}

}  // namespace sorel
