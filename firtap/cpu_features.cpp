/*
 * Probes the processor on first use and grades the result for the preparation gate; an override,
 * when set, takes precedence over the cached probe.
 */
#include "firtap/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace firtap {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// xgetbv faults unless the OS has enabled XSAVE, so Probe tests osxsave first.
uint64_t ReadXcr0() {
  uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<uint64_t>(hi) << 32) | lo;
}

CpuFeatures Probe() {
  CpuFeatures f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  if (maxLeaf < 1) return f;
  __cpuid(1, a, b, c, d);
  f.leaf1Edx = d;
  f.leaf1Ecx = c;
  const bool fma = (c >> 12) & 1;
  const bool osxsave = (c >> 27) & 1;
  const bool avx = (c >> 28) & 1;
  bool avx2 = false;
  if (maxLeaf >= 7) {
    // Overwrites c, so the leaf 1 bits must be read before this.
    __cpuid_count(7, 0, a, b, c, d);
    avx2 = (b >> 5) & 1;
  }
  // YMM registers are usable only when the OS saves both XMM and YMM state.
  const bool ymmState = osxsave && (ReadXcr0() & 0x6) == 0x6;
  f.avx2Fma = avx && avx2 && fma && ymmState;
  return f;
}
#else
CpuFeatures Probe() {
  CpuFeatures f;
#if defined(__aarch64__)
  f.neon = true;
#endif
  return f;
}
#endif

// Holds the caller's pointer, not a copy, so the features must outlive the override.
const CpuFeatures* override_ = nullptr;

}  // namespace

const CpuFeatures& ProbeCpuFeatures() {
  if (override_) return *override_;
  static const CpuFeatures probed = Probe();
  return probed;
}

int SimdLevel(const CpuFeatures& f) {
  if (f.neon) return 3;
  // SSE3 is bit 0 of ECX; the highest level found wins.
  if (f.leaf1Ecx & 1u) return 3;           // SSE3
  if ((f.leaf1Edx >> 26) & 1u) return 2;   // SSE2
  if ((f.leaf1Edx >> 25) & 1u) return 1;   // SSE
  return 0;
}

void OverrideCpuFeatures(const CpuFeatures* features) { override_ = features; }

}  // namespace firtap
