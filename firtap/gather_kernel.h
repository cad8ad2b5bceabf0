#pragma once
// The one body of every vector kernel, written over a small set of vector
// operations.  Each kernel file defines, in an anonymous namespace, a struct V of
// operations for its instruction set and FIRTAP_KERNEL_TARGET (the target attribute
// its functions need, or nothing) before including this header, and defines its
// kernel as GatherWith<V>.  Because V has internal linkage, so has every function
// made from these templates: code built for one instruction set is never shared
// with another file.
//
// V provides: the vector type T and its width kWidth in floats; Zero, LoadUnaligned,
// LoadAligned, MulAdd(acc, a, b) = acc + a * b, Add, Sum (of the lanes, in the
// order ((0+4)+(2+6))+((1+5)+(3+7)) for eight lanes, ((0+2)+(1+3)) for four); Pin,
// which makes the compiler keep a value in a register; and kSetsOfFour, the number
// of accumulator sets that a group of four outputs uses.
#include <cstdint>

#ifndef FIRTAP_KERNEL_TARGET
#error "define FIRTAP_KERNEL_TARGET before including gather_kernel.h"
#endif

namespace firtap {

// G output frames at once: each history load serves G weight rows, and A sets of
// accumulators keep enough multiply-adds in flight when G is small.  Each weight
// vector serves both channels and is pinned in a register: left to itself the
// compiler folds the load into both multiply-adds, which makes the loop bound by
// loads instead of arithmetic.
template <typename V, int G, int A>
FIRTAP_KERNEL_TARGET inline void GatherGroup(const float* hl, const float* hr, const float* w, intptr_t stride,
                                             int32_t length, float* out) {
  using T = typename V::T;
  constexpr int32_t W = V::kWidth;
  T al[A][G];
  T ar[A][G];
#pragma GCC unroll 8
  for (int a = 0; a < A; ++a) {
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) al[a][g] = ar[a][g] = V::Zero();
  }
  int32_t m = 0;
  for (; m + W * A <= length; m += W * A) {
#pragma GCC unroll 8
    for (int a = 0; a < A; ++a) {
      const T l = V::LoadUnaligned(hl + m + W * a);
      const T r = V::LoadUnaligned(hr + m + W * a);
#pragma GCC unroll 4
      for (int g = 0; g < G; ++g) {
        T wv = V::LoadAligned(w + g * stride + m + W * a);
        V::Pin(wv);
        al[a][g] = V::MulAdd(al[a][g], l, wv);
        ar[a][g] = V::MulAdd(ar[a][g], r, wv);
      }
    }
  }
  for (; m < length; m += W) {
    const T l = V::LoadUnaligned(hl + m);
    const T r = V::LoadUnaligned(hr + m);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
      T wv = V::LoadAligned(w + g * stride + m);
      V::Pin(wv);
      al[0][g] = V::MulAdd(al[0][g], l, wv);
      ar[0][g] = V::MulAdd(ar[0][g], r, wv);
    }
  }
#pragma GCC unroll 4
  for (int g = 0; g < G; ++g) {
    T l = al[0][g];
    T r = ar[0][g];
#pragma GCC unroll 8
    for (int a = 1; a < A; ++a) {
      l = V::Add(l, al[a][g]);
      r = V::Add(r, ar[a][g]);
    }
    out[2 * g] = V::Sum(l);
    out[2 * g + 1] = V::Sum(r);
  }
}

// The kernel contract of kernels.h: outputs in groups of four, then the rest.
template <typename V>
FIRTAP_KERNEL_TARGET inline void GatherWith(const float* historyLeft, const float* historyRight,
                                            const float* weights, int32_t stride, int32_t outputs, int32_t length,
                                            float* out) {
  int32_t i = 0;
  for (; i + 4 <= outputs; i += 4) {
    GatherGroup<V, 4, V::kSetsOfFour>(historyLeft, historyRight, weights + static_cast<intptr_t>(i) * stride, stride,
                                      length, out + 2 * i);
  }
  const float* w = weights + static_cast<intptr_t>(i) * stride;
  switch (outputs - i) {
    case 3: GatherGroup<V, 3, 2>(historyLeft, historyRight, w, stride, length, out + 2 * i); break;
    case 2: GatherGroup<V, 2, 2>(historyLeft, historyRight, w, stride, length, out + 2 * i); break;
    case 1: GatherGroup<V, 1, 4>(historyLeft, historyRight, w, stride, length, out + 2 * i); break;
    default: break;
  }
}

}  // namespace firtap
