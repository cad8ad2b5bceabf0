// Four-wide SSE kernel: the x86-64 baseline, available on every processor that
// passes the gate.
#if defined(__x86_64__)
#include <immintrin.h>

#include "firtap/kernels.h"

namespace firtap {
namespace {

// Each weight vector serves both channels: load it once into a register.  Left to
// itself the compiler folds the load into both multiplies and loads it twice, which
// makes the loop bound by loads instead of arithmetic.
template <typename V>
inline void KeepInRegister(V& v) {
  __asm__("" : "+x"(v));
}

inline float Sum4(__m128 v) {
  __m128 hi = _mm_movehl_ps(v, v);
  v = _mm_add_ps(v, hi);
  v = _mm_add_ss(v, _mm_shuffle_ps(v, v, 1));
  return _mm_cvtss_f32(v);
}

// G output frames at once: each history load serves G weight rows.  A second set of
// accumulators (A = 2) keeps the adds independent when G is small.
template <int G, int A>
inline void Group(const float* hl, const float* hr, const float* w, intptr_t stride, int32_t length, float* out) {
  __m128 al[A][G];
  __m128 ar[A][G];
#pragma GCC unroll 8
  for (int a = 0; a < A; ++a) {
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) al[a][g] = ar[a][g] = _mm_setzero_ps();
  }
  int32_t m = 0;
  for (; m + 4 * A <= length; m += 4 * A) {
#pragma GCC unroll 8
    for (int a = 0; a < A; ++a) {
      const __m128 l = _mm_loadu_ps(hl + m + 4 * a);
      const __m128 r = _mm_loadu_ps(hr + m + 4 * a);
#pragma GCC unroll 4
      for (int g = 0; g < G; ++g) {
        __m128 wv = _mm_load_ps(w + g * stride + m + 4 * a);
        KeepInRegister(wv);
        al[a][g] = _mm_add_ps(al[a][g], _mm_mul_ps(l, wv));
        ar[a][g] = _mm_add_ps(ar[a][g], _mm_mul_ps(r, wv));
      }
    }
  }
  for (; m < length; m += 4) {
    const __m128 l = _mm_loadu_ps(hl + m);
    const __m128 r = _mm_loadu_ps(hr + m);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
      __m128 wv = _mm_load_ps(w + g * stride + m);
      KeepInRegister(wv);
      al[0][g] = _mm_add_ps(al[0][g], _mm_mul_ps(l, wv));
      ar[0][g] = _mm_add_ps(ar[0][g], _mm_mul_ps(r, wv));
    }
  }
#pragma GCC unroll 4
  for (int g = 0; g < G; ++g) {
    __m128 l = al[0][g];
    __m128 r = ar[0][g];
#pragma GCC unroll 8
    for (int a = 1; a < A; ++a) {
      l = _mm_add_ps(l, al[a][g]);
      r = _mm_add_ps(r, ar[a][g]);
    }
    out[2 * g] = Sum4(l);
    out[2 * g + 1] = Sum4(r);
  }
}

}  // namespace

void GatherSse(const float* historyLeft, const float* historyRight, const float* weights, int32_t stride,
               int32_t outputs, int32_t length, float* out) {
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
