#pragma once
// The 40-byte WAVEFORMATEXTENSIBLE image in which streams and the device format are
// described (little-endian in files; this host order is little-endian too).
#include <cstdint>

namespace sorel {

struct WaveFormat {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
  uint16_t wValidBitsPerSample;
  uint32_t dwChannelMask;
  uint8_t subFormat[16];
};
static_assert(sizeof(WaveFormat) == 40, "WaveFormat must keep the 40-byte layout");

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatIeeeFloat = 3;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

}  // namespace sorel
