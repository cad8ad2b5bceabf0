// Four-wide SSE kernel: the x86-64 baseline, available on every processor that
// passes the gate.
#if defined(__x86_64__)
#include <immintrin.h>

#include "firtap/kernels.h"

#define FIRTAP_KERNEL_TARGET

namespace firtap {
namespace {

struct Sse {
  using T = __m128;
  static constexpr int32_t kWidth = 4;
  // Eight accumulators, two history vectors and one weight vector take 11 registers; a second set
  // would need all 16 for the accumulators alone.
  static constexpr int kSetsOfFour = 1;  // 8 accumulators, 16 registers
  static T Zero() { return _mm_setzero_ps(); }
  static T LoadUnaligned(const float* p) { return _mm_loadu_ps(p); }
  // Faults unless p is 16-byte aligned: rows start on 32 bytes and m advances by 4 floats, which
  // keeps it so.
  static T LoadAligned(const float* p) { return _mm_load_ps(p); }
  static T MulAdd(T acc, T a, T b) { return _mm_add_ps(acc, _mm_mul_ps(a, b)); }
  static T Add(T a, T b) { return _mm_add_ps(a, b); }
  // movehl brings lanes 2 and 3 down, giving 0+2 and 1+3; the shuffle then moves the second sum to
  // lane 0 for the last add.
  static float Sum(T v) {
    v = _mm_add_ps(v, _mm_movehl_ps(v, v));
    v = _mm_add_ss(v, _mm_shuffle_ps(v, v, 1));
    return _mm_cvtss_f32(v);
  }
  static void Pin(T& v) { __asm__("" : "+x"(v)); }
};

}  // namespace
}  // namespace firtap

#include "firtap/gather_kernel.h"

namespace firtap {

void GatherSse(const float* historyLeft, const float* historyRight, const float* weights, int32_t stride,
               int32_t outputs, int32_t length, float* out) {
  GatherWith<Sse>(historyLeft, historyRight, weights, stride, outputs, length, out);
}

}  // namespace firtap

#endif  // defined(__x86_64__)
