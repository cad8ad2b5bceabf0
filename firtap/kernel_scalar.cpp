// Plain scalar sums: the reference for the vector kernels and the baseline of the
// benchmark.  It keeps eight partial sums per channel, associated like the lanes of
// the vector kernels, so that all kernels round alike.  This file is built without
// auto-vectorisation so that it stays scalar.
#include "firtap/kernels.h"

namespace firtap {
namespace {

// ((p0 + p4) + (p2 + p6)) + ((p1 + p5) + (p3 + p7)): the order of the vector sums.
inline float SumLanes(const float* p) {
  return ((p[0] + p[4]) + (p[2] + p[6])) + ((p[1] + p[5]) + (p[3] + p[7]));
}

}  // namespace

void GatherScalar(const float* historyLeft, const float* historyRight, const float* weights, int32_t stride,
                  int32_t outputs, int32_t length, float* out) {
  for (int32_t i = 0; i < outputs; ++i) {
    const float* row = weights + static_cast<intptr_t>(i) * stride;
    float left[8] = {};
    float right[8] = {};
    for (int32_t m = 0; m < length; m += 8) {
#pragma GCC unroll 8
      for (int32_t j = 0; j < 8; ++j) {
        left[j] += historyLeft[m + j] * row[m + j];
        right[j] += historyRight[m + j] * row[m + j];
      }
    }
    out[2 * i] = SumLanes(left);
    out[2 * i + 1] = SumLanes(right);
  }
}

}  // namespace firtap
