// Eight-wide AVX2 kernel with fused multiply-add, chosen at run time on processors
// that have both.  Every function here carries its own target attribute instead of a
// per-file flag, so no code built for AVX2 can end up shared with the rest of the
// library and the library still runs on any x86-64.
#if defined(__x86_64__)
#include <immintrin.h>

#include "firtap/kernels.h"

#define FIRTAP_AVX2 __attribute__((target("avx2,fma")))

namespace firtap {
namespace {

// Each weight vector serves both channels: load it once into a register.  Left to
// itself the compiler folds the load into both multiplies and loads it twice, which
// makes the loop bound by loads instead of arithmetic.
template <typename V>
FIRTAP_AVX2 inline void KeepInRegister(V& v) {
  __asm__("" : "+x"(v));
}

FIRTAP_AVX2 inline float Sum8(__m256 v) {
  __m128 x = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  x = _mm_add_ps(x, _mm_movehl_ps(x, x));
  x = _mm_add_ss(x, _mm_shuffle_ps(x, x, 1));
  return _mm_cvtss_f32(x);
}

// G output frames at once: each history load serves G weight rows.  A sets of
// accumulators keep enough multiply-adds in flight when G is small.
template <int G, int A>
FIRTAP_AVX2 inline void Group(const float* hl, const float* hr, const float* w, intptr_t stride, int32_t length,
                              float* out) {
  __m256 al[A][G];
  __m256 ar[A][G];
#pragma GCC unroll 8
  for (int a = 0; a < A; ++a) {
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) al[a][g] = ar[a][g] = _mm256_setzero_ps();
  }
  int32_t m = 0;
  for (; m + 8 * A <= length; m += 8 * A) {
#pragma GCC unroll 8
    for (int a = 0; a < A; ++a) {
      const __m256 l = _mm256_loadu_ps(hl + m + 8 * a);
      const __m256 r = _mm256_loadu_ps(hr + m + 8 * a);
#pragma GCC unroll 4
      for (int g = 0; g < G; ++g) {
        __m256 wv = _mm256_load_ps(w + g * stride + m + 8 * a);
        KeepInRegister(wv);
        al[a][g] = _mm256_fmadd_ps(l, wv, al[a][g]);
        ar[a][g] = _mm256_fmadd_ps(r, wv, ar[a][g]);
      }
    }
  }
  for (; m < length; m += 8) {
    const __m256 l = _mm256_loadu_ps(hl + m);
    const __m256 r = _mm256_loadu_ps(hr + m);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
      __m256 wv = _mm256_load_ps(w + g * stride + m);
      KeepInRegister(wv);
      al[0][g] = _mm256_fmadd_ps(l, wv, al[0][g]);
      ar[0][g] = _mm256_fmadd_ps(r, wv, ar[0][g]);
    }
  }
#pragma GCC unroll 4
  for (int g = 0; g < G; ++g) {
    __m256 l = al[0][g];
    __m256 r = ar[0][g];
#pragma GCC unroll 8
    for (int a = 1; a < A; ++a) {
      l = _mm256_add_ps(l, al[a][g]);
      r = _mm256_add_ps(r, ar[a][g]);
    }
    out[2 * g] = Sum8(l);
    out[2 * g + 1] = Sum8(r);
  }
}

}  // namespace

FIRTAP_AVX2 void GatherAvx2Fma(const float* historyLeft, const float* historyRight, const float* weights,
                               int32_t stride, int32_t outputs, int32_t length, float* out) {
  int32_t i = 0;
  for (; i + 4 <= outputs; i += 4) {
    Group<4, 1>(historyLeft, historyRight, weights + static_cast<intptr_t>(i) * stride, stride, length, out + 2 * i);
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

#endif  // defined(__x86_64__)
