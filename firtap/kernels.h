#pragma once
// The inner sums of both conversion paths, one implementation per instruction set.
//
// A kernel computes `outputs` stereo output frames as dot products of one window of
// input history with `outputs` weight rows:
//   out[2i]     = sum over m < length of historyLeft[m]  * weights[i * stride + m]
//   out[2i + 1] = sum over m < length of historyRight[m] * weights[i * stride + m]
// The accumulators stay in registers and nothing but `out` is written.
//
// Contract (the callers in convert_*.cpp guarantee it): 0 <= outputs <= 8; length
// and stride are multiples of 8; `weights` and every row start on a 32-byte boundary;
// the history pointers may have any alignment.
#include <cstdint>

namespace firtap {

using GatherKernel = void (*)(const float* historyLeft, const float* historyRight, const float* weights,
                              int32_t stride, int32_t outputs, int32_t length, float* out);

enum class KernelKind { Scalar, Sse, Avx2Fma, Neon };

void GatherScalar(const float*, const float*, const float*, int32_t, int32_t, int32_t, float*);
#if defined(__x86_64__)
void GatherSse(const float*, const float*, const float*, int32_t, int32_t, int32_t, float*);
void GatherAvx2Fma(const float*, const float*, const float*, int32_t, int32_t, int32_t, float*);
#endif
#if defined(__aarch64__)
void GatherNeon(const float*, const float*, const float*, int32_t, int32_t, int32_t, float*);
#endif

// The kernel of a kind, or null when this build or this processor lacks it.
GatherKernel KernelOf(KernelKind kind);

// The fastest kernel this processor runs.
KernelKind BestKernel();

const char* KernelName(KernelKind kind);

}  // namespace firtap
