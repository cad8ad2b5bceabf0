/*
 * Builds the device format record from a variant: a prefix supplies frame size and container bits,
 * while rate, channels and subtype are the same for all three. MakeOutputFormat returns a fresh
 * value; BuildOutputFormat overwrites the shared OutputFormat in place and leaves OutputFormatRef
 * unchanged.
 */
#include "output/output_format.h"

#include <cstring>

namespace sorel {

WaveFormat OutputFormat{};
std::atomic<const WaveFormat*> OutputFormatRef{nullptr};

namespace {

// The format-tag-through-bits prefixes the variants start from; only channels, block
// align and bits survive into the device format.
struct FormatPrefix {
  uint16_t channels;
  uint16_t blockAlign;
  uint16_t bits;
};
constexpr FormatPrefix kPrefix24{2, 6, 24};
constexpr FormatPrefix kPrefix32{2, 8, 32};

// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00aa00389b71, in its memory layout.
constexpr uint8_t kSubtypePcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint32_t kFrontLeftRight = 3;
constexpr uint16_t kExtensibleExtraBytes = 22;

}  // namespace

WaveFormat MakeOutputFormat(OutputVariant variant) {
  const FormatPrefix& prefix = variant == OutputVariant::kPacked24 ? kPrefix24 : kPrefix32;
  WaveFormat f{};
  f.wFormatTag = kWaveFormatExtensible;
  f.nChannels = prefix.channels;
  f.nSamplesPerSec = OutputRate;
  f.nBlockAlign = prefix.blockAlign;
  // Bytes per second: 6 * 352800 = 2116800 for packed 24, 8 * 352800 = 2822400 otherwise.
  f.nAvgBytesPerSec = static_cast<uint32_t>(prefix.blockAlign) * OutputRate;
  f.wBitsPerSample = prefix.bits;
  f.cbSize = kExtensibleExtraBytes;
  // Only here do the two 8-byte variants differ: both keep 32 container bits, with 24 or 32 of
  // them valid.
  f.wValidBitsPerSample = variant == OutputVariant::kPacked24In32 ? 24 : prefix.bits;
  f.dwChannelMask = kFrontLeftRight;
  std::memcpy(f.subFormat, kSubtypePcm, sizeof kSubtypePcm);
  return f;
}

void BuildOutputFormat(OutputVariant variant) { OutputFormat = MakeOutputFormat(variant); }

}  // namespace sorel
