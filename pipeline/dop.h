#pragma once
// DoP framing shared by the PCM and the DSD paths: one marker phase for everything the
// playback thread writes into the ring, so that the markers alternate across every
// block, track and playback.
#include <cstdint>

namespace sorel {

constexpr uint8_t kDopMarkerA = 0x05;
constexpr uint8_t kDopMarkerB = 0xFA;

// The marker that follows `last` in the alternation (0x05 after 0xFA; 0xFA after
// anything else, so a stream with no frame yet starts with 0xFA).
inline uint8_t DopMarkerAfter(uint8_t last) { return last == kDopMarkerB ? kDopMarkerA : kDopMarkerB; }

// The marker of the next frame written into the ring; flips on every call.
// Playback thread only.
uint8_t NextDopMarker();

// Writes one DoP frame of frameSize (6 or 8) bytes: per channel the marker above
// 16 DSD bits (bit 15 the earliest); 8-byte frames have a zero low byte.
inline void PackDopFrame(uint8_t* out, uint32_t frameSize, uint16_t left, uint16_t right,
                         uint8_t marker) {
  if (frameSize == 8) {
    out[0] = 0;
    out[1] = static_cast<uint8_t>(left);
    out[2] = static_cast<uint8_t>(left >> 8);
    out[3] = marker;
    out[4] = 0;
    out[5] = static_cast<uint8_t>(right);
    out[6] = static_cast<uint8_t>(right >> 8);
    out[7] = marker;
  } else {
    out[0] = static_cast<uint8_t>(left);
    out[1] = static_cast<uint8_t>(left >> 8);
    out[2] = marker;
    out[3] = static_cast<uint8_t>(right);
    out[4] = static_cast<uint8_t>(right >> 8);
    out[5] = marker;
  }
}

// The marker byte of a frame (the most significant byte of its left sample).
inline uint8_t DopMarkerOf(const uint8_t* frame, uint32_t frameSize) {
  return frame[frameSize == 8 ? 3 : 2];
}

}  // namespace sorel
