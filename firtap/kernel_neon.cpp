// Four-wide NEON kernel for 64-bit ARM, where the vector unit is always present.
#if defined(__aarch64__)
#include <arm_neon.h>

#include "firtap/kernels.h"

namespace firtap {
namespace {

template <int G, int A>
inline void Group(const float* hl, const float* hr, const float* w, intptr_t stride, int32_t length, float* out) {
  float32x4_t al[A][G];
  float32x4_t ar[A][G];
#pragma GCC unroll 8
  for (int a = 0; a < A; ++a) {
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) al[a][g] = ar[a][g] = vdupq_n_f32(0.0f);
  }
  int32_t m = 0;
  for (; m + 4 * A <= length; m += 4 * A) {
#pragma GCC unroll 8
    for (int a = 0; a < A; ++a) {
      const float32x4_t l = vld1q_f32(hl + m + 4 * a);
      const float32x4_t r = vld1q_f32(hr + m + 4 * a);
#pragma GCC unroll 4
      for (int g = 0; g < G; ++g) {
        const float32x4_t wv = vld1q_f32(w + g * stride + m + 4 * a);
        al[a][g] = vfmaq_f32(al[a][g], l, wv);
        ar[a][g] = vfmaq_f32(ar[a][g], r, wv);
      }
    }
  }
  for (; m < length; m += 4) {
    const float32x4_t l = vld1q_f32(hl + m);
    const float32x4_t r = vld1q_f32(hr + m);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
      const float32x4_t wv = vld1q_f32(w + g * stride + m);
      al[0][g] = vfmaq_f32(al[0][g], l, wv);
      ar[0][g] = vfmaq_f32(ar[0][g], r, wv);
    }
  }
#pragma GCC unroll 4
  for (int g = 0; g < G; ++g) {
    float32x4_t l = al[0][g];
    float32x4_t r = ar[0][g];
#pragma GCC unroll 8
    for (int a = 1; a < A; ++a) {
      l = vaddq_f32(l, al[a][g]);
      r = vaddq_f32(r, ar[a][g]);
    }
    out[2 * g] = vaddvq_f32(l);
    out[2 * g + 1] = vaddvq_f32(r);
  }
}

}  // namespace

void GatherNeon(const float* historyLeft, const float* historyRight, const float* weights, int32_t stride,
                int32_t outputs, int32_t length, float* out) {
  int32_t i = 0;
  for (; i + 4 <= outputs; i += 4) {
    Group<4, 2>(historyLeft, historyRight, weights + static_cast<intptr_t>(i) * stride, stride, length, out + 2 * i);
  }
  const float* w = weights + static_cast<intptr_t>(i) * stride;
  switch (outputs - i) {
    case 3: Group<3, 2>(historyLeft, historyRight, w, stride, length, out + 2 * i); break;
    case 2: Group<2, 2>(historyLeft, historyRight, w, stride, length, out + 2 * i); break;
    case 1: Group<1, 4>(historyLeft, historyRight, w, stride, length, out + 2 * i); break;
    default: break;
  }
}

}  // namespace firtap

#endif  // defined(__aarch64__)
