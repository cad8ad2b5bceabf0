// Eight-wide AVX2 kernel with fused multiply-add, chosen at run time on processors
// that have both.  Every function here carries its own target attribute instead of a
// per-file flag, so the rest of the library stays runnable on any x86-64.
#if defined(__x86_64__)
#include <immintrin.h>

#include "firtap/kernels.h"

#define FIRTAP_KERNEL_TARGET __attribute__((target("avx2,fma")))

namespace firtap {
namespace {

struct Avx2 {
  using T = __m256;
  static constexpr int32_t kWidth = 8;
  static constexpr int kSetsOfFour = 1;  // 8 accumulators, 16 registers
  FIRTAP_KERNEL_TARGET static T Zero() { return _mm256_setzero_ps(); }
  FIRTAP_KERNEL_TARGET static T LoadUnaligned(const float* p) { return _mm256_loadu_ps(p); }
  FIRTAP_KERNEL_TARGET static T LoadAligned(const float* p) { return _mm256_load_ps(p); }
  FIRTAP_KERNEL_TARGET static T MulAdd(T acc, T a, T b) { return _mm256_fmadd_ps(a, b, acc); }
  FIRTAP_KERNEL_TARGET static T Add(T a, T b) { return _mm256_add_ps(a, b); }
  FIRTAP_KERNEL_TARGET static float Sum(T v) {
    __m128 x = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    x = _mm_add_ps(x, _mm_movehl_ps(x, x));
    x = _mm_add_ss(x, _mm_shuffle_ps(x, x, 1));
    return _mm_cvtss_f32(x);
  }
  FIRTAP_KERNEL_TARGET static void Pin(T& v) { __asm__("" : "+x"(v)); }
};

}  // namespace
}  // namespace firtap

#include "firtap/gather_kernel.h"

namespace firtap {

FIRTAP_KERNEL_TARGET void GatherAvx2Fma(const float* historyLeft, const float* historyRight, const float* weights,
                                        int32_t stride, int32_t outputs, int32_t length, float* out) {
  GatherWith<Avx2>(historyLeft, historyRight, weights, stride, outputs, length, out);
}

}  // namespace firtap

#endif  // defined(__x86_64__)
