// Every kernel this processor runs against the exact sums of the scatter form, and the
// vector kernels against the scalar one, over a long random input at rates that
// make every number of output frames per call (0 to 8).
#include <cmath>
#include <cstdio>
#include <random>

#include "filter_fixture.h"
#include "firtap/kernels.h"
#include "scatter_reference.h"

namespace firtap::test {
namespace {

using KernelTest = FilterTest;

std::vector<KernelKind> AvailableKernels() {
  std::vector<KernelKind> kinds;
  for (KernelKind k : {KernelKind::Scalar, KernelKind::Sse, KernelKind::Avx2Fma, KernelKind::Neon}) {
    if (KernelOf(k)) kinds.push_back(k);
  }
  return kinds;
}

std::vector<float> RandomFrames(int frames, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(2 * frames);
  for (float& v : x) v = dist(gen);
  return x;
}

std::vector<float> RunLibrary(int32_t rate, KernelKind kind, const std::vector<float>& input) {
  std::vector<float> out;
  if (FirtapInit(rate) != 1 || !UseKernel(kind)) return out;
  for (size_t i = 0; i < input.size(); i += 2) {
    int32_t count = 0;
    const float* y = FirtapConvert(&input[i], &count);
    if (!y) return {};
    out.insert(out.end(), y, y + count);
  }
  FirtapFinalize();
  return out;
}

// |a - b| within 1e-6 of full scale (or of |b| where larger).
void ExpectClose(const std::vector<float>& a, const std::vector<double>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  const long bad = ScatterReference::FirstMismatch(a, b);
  ASSERT_EQ(bad, -1) << what << ": " << a[bad] << " vs " << b[bad];
  char worst[32];
  std::snprintf(worst, sizeof worst, "%.3g", ScatterReference::LargestError(a, b));
  ::testing::Test::RecordProperty(what, worst);
}

TEST_F(KernelTest, AllKernelsComputeTheScatterSums) {
  const std::vector<KernelKind> kinds = AvailableKernels();
#if defined(__x86_64__)
  ASSERT_TRUE(KernelOf(KernelKind::Sse));
#endif
  for (int32_t rate : {44100, 48000, 56000, 64000, 96000, 192000, 352800, 400000}) {
    SCOPED_TRACE(rate);
    const std::vector<float> input = RandomFrames(rate == 44100 ? 2600 : 3000, static_cast<unsigned>(rate));
    ScatterReference ref(rate);
    std::vector<double> want;
    for (size_t i = 0; i < input.size(); i += 2) {
      const std::vector<double> y = ref.Convert(input[i], input[i + 1]);
      want.insert(want.end(), y.begin(), y.end());
    }
    const std::vector<float> scalar = RunLibrary(rate, KernelKind::Scalar, input);
    ExpectClose(scalar, want, "scalar vs scatter");
    for (KernelKind k : kinds) {
      if (k == KernelKind::Scalar) continue;
      SCOPED_TRACE(KernelName(k));
      const std::vector<float> got = RunLibrary(rate, k, input);
      ExpectClose(got, want, "vector vs scatter");
      ExpectClose(got, std::vector<double>(scalar.begin(), scalar.end()), "vector vs scalar");
    }
  }
}

}  // namespace
}  // namespace firtap::test
