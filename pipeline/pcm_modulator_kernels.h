#pragma once
// The batch kernels behind PcmToDsd16Frames, and the run-time choice between them.
// Each gives, bit for bit, what the one-sample loop of PcmToDsd16 gives for the same
// frames, level and integrators.  Playback thread only.
#include <cstdint>

namespace sorel {

// Modulates `frames` frames of interleaved samples (left, right) at `level` into
// interleaved 16-bit words, bit 15 the earliest, and leaves the channels' final
// integrators in `integrators`.  `fullScale` is entry 0 of the attenuation table, and
// both integrators must lie in [-fullScale, fullScale) on entry.
using PcmBatchKernel = void (*)(const float* samples, uint32_t frames, uint16_t* words,
                                int32_t level, int32_t fullScale, int32_t integrators[2]);

// Portable C++ (compiler vector types): every processor.
void ModulatePcmPortable(const float* samples, uint32_t frames, uint16_t* words, int32_t level,
                         int32_t fullScale, int32_t integrators[2]);

// The AVX2 kernel, or null where the processor (or the build's architecture) lacks it.
PcmBatchKernel Avx2PcmKernel();

// The fastest kernel this processor runs (the processor is probed when the library is
// loaded).
PcmBatchKernel SelectedPcmKernel();

}  // namespace sorel
