#pragma once
// The two first-order sigma-delta modulators that make every DSD bit the device gets,
// and the attenuation table through which they apply the volume.  Playback thread only.
#include <cstdint>

namespace sorel {

constexpr int kAttenuationSteps = 48;  // steps 0..47; step 48 is mute
extern int32_t AttenuationTable[kAttenuationSteps];

struct DsdChannelState {
  int32_t integrator;
  uint8_t pendingOnes;
  uint8_t pendingZeros;
};
extern DsdChannelState DsdChannels[2];

// Fills the table and resets both channel states.
void BuildAttenuationTable();

// One 352.8 kHz sample (full scale 1.0) of channel 0 (left) or 1 (right) into 16 DSD
// bits, bit 15 the earliest; applies VolumeStep.
uint32_t PcmToDsd16(int channel, float sample);

// The same as PcmToDsd16(0, left), PcmToDsd16(1, right) for each of `frames` frames
// of interleaved samples, bit for bit, into interleaved words (left, right), but
// several times faster: the samples are worked on side by side.  VolumeStep is read
// once per call.
void PcmToDsd16Frames(const float* samples, uint32_t frames, uint16_t* words);

// Re-modulates a group of 8 DSD bytes (L, R, L, R, ... earliest bit first) at the
// volume level with k (1 or 2) output bits per input bit into 8 * k bytes of `out`.
void RemodulateDsd(const uint8_t in[8], uint8_t* out, int k);

}  // namespace sorel
