#pragma once
// The fixed device format: 352800 frames per second, two channels, 6- or 8-byte frames.
#include <atomic>
#include <cstdint>

#include "sources/wave_format.h"

namespace sorel {

constexpr int32_t OutputRate = 352800;

enum class OutputVariant {
  kPacked24,    // 3 bytes per sample, nBlockAlign 6
  kInt32,       // 4 bytes per sample, nBlockAlign 8
  kPacked24In32 // 4 bytes per sample, upper 24 bits valid, nBlockAlign 8
};

extern WaveFormat OutputFormat;
// Null until the first negotiation; then &OutputFormat for the life of the process.
extern std::atomic<const WaveFormat*> OutputFormatRef;

void BuildOutputFormat(OutputVariant variant);
// The record of a variant, without touching OutputFormat (for tests of a device while
// a playback may be using OutputFormat).
WaveFormat MakeOutputFormat(OutputVariant variant);

}  // namespace sorel
