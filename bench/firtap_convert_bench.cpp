// Conversion speed of libfirtap: stereo input at 44100, 48000, 96000 and 192000 Hz
// through each kernel this processor runs (the scalar sums included).  Reports input
// frames per second ("frames/s") and the multiple of real time on one core ("xRT").
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "firtap.h"
#include "firtap/filter_state.h"
#include "firtap/kernels.h"

namespace {

constexpr int kBatch = 4096;  // input frames per iteration

void Convert(benchmark::State& state, int32_t rate, firtap::KernelKind kind) {
  if (FirtapInit(rate) != 1 || !firtap::UseKernel(kind)) {
    state.SkipWithError("kernel not available");
    FirtapFinalize();
    return;
  }
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> input(2 * kBatch);
  for (float& v : input) v = dist(gen);
  float sink = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      int32_t count = 0;
      const float* out = FirtapConvert(&input[2 * i], &count);
      if (count > 0) sink += out[count - 1];
    }
    benchmark::DoNotOptimize(sink);
  }
  FirtapFinalize();
  const double frames = static_cast<double>(state.iterations()) * kBatch;
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["xRT"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

void Register() {
  using firtap::KernelKind;
  for (KernelKind kind : {KernelKind::Scalar, KernelKind::Sse, KernelKind::Avx2Fma, KernelKind::Neon}) {
    if (!firtap::KernelOf(kind)) continue;
    for (int32_t rate : {44100, 48000, 96000, 192000}) {
      const std::string name = std::string("FirtapConvert/") + firtap::KernelName(kind) + "/" + std::to_string(rate);
      benchmark::RegisterBenchmark(name.c_str(), Convert, rate, kind)->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
