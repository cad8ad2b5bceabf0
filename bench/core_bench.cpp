// ns per PcmToDsd16 call and per RemodulateDsd group, and how fast the ring hands over
// 3528-frame device buffers (10 ms at 352800 Hz) while it is refilled.
// Run: build/bin/core_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pipeline/dop.h"
#include "pipeline/modulators.h"
#include "player/player_state.h"
#include "player/sample_ring.h"
#include "sources/track.h"

namespace {

using namespace sorel;

void BM_PcmToDsd16(benchmark::State& state) {
  VolumeStep.store(static_cast<uint32_t>(state.range(0)));
  BuildAttenuationTable();
  std::vector<float> samples(4096);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.7f * std::sin(0.003f * static_cast<float>(i));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PcmToDsd16(static_cast<int>(i & 1), samples[i & 4095]));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  VolumeStep.store(0);
}
BENCHMARK(BM_PcmToDsd16)->Arg(0)->Arg(6);

// Eight frames per call, as one filter output at 44.1 kHz; items are samples.
void BM_PcmToDsd16Frames(benchmark::State& state) {
  BuildAttenuationTable();
  std::vector<float> samples(4096);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.7f * std::sin(0.003f * static_cast<float>(i));
  uint16_t words[16];
  size_t i = 0;
  for (auto _ : state) {
    PcmToDsd16Frames(samples.data() + (i & 4095), 8, words);
    benchmark::DoNotOptimize(words);
    i += 16;
  }
  state.SetItemsProcessed(16 * state.iterations());
}
BENCHMARK(BM_PcmToDsd16Frames);

// Whole fill-loop blocks (the decode loop hands over up to a few hundred frames at a
// time); items are samples, ns_per_batch the time of 8 frames (printed with an "n").
void BM_PcmToDsd16FramesBlock(benchmark::State& state) {
  const uint32_t frames = static_cast<uint32_t>(state.range(0));
  BuildAttenuationTable();
  std::vector<float> samples(2 * frames);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.7f * std::sin(0.003f * static_cast<float>(i));
  std::vector<uint16_t> words(2 * frames);
  for (auto _ : state) {
    PcmToDsd16Frames(samples.data(), frames, words.data());
    benchmark::DoNotOptimize(words.data());
  }
  state.SetItemsProcessed(2 * frames * state.iterations());
  state.counters["ns_per_batch"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * frames / 8,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PcmToDsd16FramesBlock)->Arg(512);

void BM_RemodulateDsd(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  BuildAttenuationTable();
  std::vector<uint8_t> in(8 * 512);
  uint32_t x = 1;
  for (auto& b : in) {
    x = x * 1103515245u + 12345;
    b = static_cast<uint8_t>(x >> 16);
  }
  uint8_t out[16];
  size_t g = 0;
  for (auto _ : state) {
    RemodulateDsd(in.data() + 8 * (g & 511), out, k);
    benchmark::DoNotOptimize(out);
    ++g;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RemodulateDsd)->Arg(1)->Arg(2);

// One 3528-frame read per iteration, the ring topped up between reads (not timed).
void BM_RingRead3528(benchmark::State& state) {
  const uint32_t frame = static_cast<uint32_t>(state.range(0));
  const uint32_t bytes = 3528 * frame;
  std::unique_ptr<SampleRing> ring(CreateRing(0, frame, 1));
  auto tracks = MakeTrackList(1);
  PlayingTrack.store(&tracks[0]);
  RenderActive.store(true);
  PlayerState.store(kPlaying);
  SetTrackMark(*ring, 0);
  std::vector<uint8_t> chunk(bytes);
  for (uint32_t i = 0; i < 3528; ++i) {
    PackDopFrame(chunk.data() + i * frame, frame, 0x1234, 0x4321, NextDopMarker());
  }
  if (3528 % 2) NextDopMarker();
  std::vector<uint8_t> buffer(bytes);
  for (auto _ : state) {
    state.PauseTiming();
    while (FreeSpace(*ring) >= static_cast<int32_t>(bytes)) WriteRing(*ring, chunk.data(), bytes);
    state.ResumeTiming();
    ReadRing(*ring, buffer.data(), bytes);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.01,
                                                    benchmark::Counter::kIsRate);
  PlayerState.store(kIdle);
  RenderActive.store(false);
  PlayingTrack.store(nullptr);
}
BENCHMARK(BM_RingRead3528)->Arg(6)->Arg(8);

}  // namespace

BENCHMARK_MAIN();
