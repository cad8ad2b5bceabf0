// Four-wide NEON kernel for 64-bit ARM, where the vector unit is always present.
#if defined(__aarch64__)
#include <arm_neon.h>

#include "firtap/kernels.h"

#define FIRTAP_KERNEL_TARGET

namespace firtap {
namespace {

struct Neon {
  using T = float32x4_t;
  static constexpr int32_t kWidth = 4;
  // Two sets of four floats take 8 per pass, so a length that is a multiple of 8 leaves nothing
  // for the tail loop of GatherGroup.
  static constexpr int kSetsOfFour = 2;  // 16 accumulators, 32 registers
  static T Zero() { return vdupq_n_f32(0.0f); }
  static T LoadUnaligned(const float* p) { return vld1q_f32(p); }
  static T LoadAligned(const float* p) { return vld1q_f32(p); }
  static T MulAdd(T acc, T a, T b) { return vfmaq_f32(acc, a, b); }
  static T Add(T a, T b) { return vaddq_f32(a, b); }
  // Adds lanes 0+2 and 1+3, then the two results: 1, 2, 3, 4 gives 4 and 6, then 10.
  static float Sum(T v) {
    const float32x2_t pair = vadd_f32(vget_low_f32(v), vget_high_f32(v));
    return vget_lane_f32(pair, 0) + vget_lane_f32(pair, 1);
  }
  // Empty asm that claims to read and rewrite v, so the weight must sit in a vector register at
  // this point.
  static void Pin(T& v) { __asm__("" : "+w"(v)); }
};

}  // namespace
}  // namespace firtap

#include "firtap/gather_kernel.h"

namespace firtap {

void GatherNeon(const float* historyLeft, const float* historyRight, const float* weights, int32_t stride,
                int32_t outputs, int32_t length, float* out) {
  GatherWith<Neon>(historyLeft, historyRight, weights, stride, outputs, length, out);
}

}  // namespace firtap

#endif  // defined(__aarch64__)
