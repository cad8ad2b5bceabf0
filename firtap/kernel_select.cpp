// Run-time choice of the kernel from what the processor offers.
#include "firtap/cpu_features.h"
#include "firtap/kernels.h"

namespace firtap {

GatherKernel KernelOf(KernelKind kind) {
  switch (kind) {
    case KernelKind::Scalar:
      return GatherScalar;
#if defined(__x86_64__)
    case KernelKind::Sse:
      return GatherSse;
    case KernelKind::Avx2Fma:
      // GatherAvx2Fma is compiled into every x86-64 build, so the processor is asked first;
      // running it without AVX2 and FMA would raise an illegal instruction.
      return ProbeCpuFeatures().avx2Fma ? GatherAvx2Fma : nullptr;
#endif
#if defined(__aarch64__)
    case KernelKind::Neon:
      return GatherNeon;
#endif
    // Kinds left out by the #if blocks land here, such as Neon on x86-64.
    default:
      return nullptr;
  }
}

// Tests the same flag as KernelOf, so the kind chosen here is one KernelOf has a kernel for.
KernelKind BestKernel() {
#if defined(__x86_64__)
  return ProbeCpuFeatures().avx2Fma ? KernelKind::Avx2Fma : KernelKind::Sse;
#elif defined(__aarch64__)
  return KernelKind::Neon;
#else
  return KernelKind::Scalar;
#endif
}

const char* KernelName(KernelKind kind) {
  switch (kind) {
    case KernelKind::Scalar: return "scalar";
    case KernelKind::Sse: return "sse";
    case KernelKind::Avx2Fma: return "avx2+fma";
    case KernelKind::Neon: return "neon";
  }
  return "?";
}

}  // namespace firtap
