#pragma once
// What the processor offers: the gate that preparation demands and the vector units
// that the kernels can use.
#include <cstdint>

namespace firtap {

struct CpuFeatures {
  uint32_t leaf1Edx = 0;  // CPUID leaf 1 EDX (x86-64; zero elsewhere)
  uint32_t leaf1Ecx = 0;  // CPUID leaf 1 ECX
  bool avx2Fma = false;   // AVX2 and FMA usable (the OS saves the YMM state)
  bool neon = false;      // 64-bit ARM vector unit
};

// Reads the processor once and caches the answer.
const CpuFeatures& ProbeCpuFeatures();

// 3 with SSE3, 2 with SSE2, 1 with SSE, 0 without; 3 on 64-bit ARM (NEON).
int SimdLevel(const CpuFeatures& features);

// Preparation demands level 3.
inline constexpr int kRequiredSimdLevel = 3;

// Tests replace the probed features to reach the refusal paths; null restores them.
void OverrideCpuFeatures(const CpuFeatures* features);

}  // namespace firtap
