#pragma once
// The reader of RIFF/WAVE and RF64/WAVE files: integer PCM of 16, 24 and 32 bits and
// 32-bit float, read straight from the file and presented as two channels.
#include <cstdint>
#include <cstdio>

#include "sources/track.h"

namespace sorel {

// Takes a track whose file stands at offset 0.  0: accepted, the file stands at the
// first sample byte and streamFormat, fileChannels, totalLength and sampleEncoding
// describe the stream; -1: refused (the file stays open wherever reading stopped).
int ReadWaveHeader(TrackRecord& track);

// Reads 8 bytes as an unsigned little-endian value; false, out untouched, on a short read.
bool ReadLe64(std::FILE* file, uint64_t& out);

}  // namespace sorel
