// The DSD file recorder's writers: DoP frames taken apart into DSDIFF, DSF or WAV and
// written to a file, in multiples of real time (one second of the device stream is
// 352800 frames).  Run: build/bin/output_recorder_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output/output_format.h"
#include "output/recorder/recording_file.h"
#include "output/recorder/recording_writer.h"
#include "pipeline/dop.h"

namespace {

using namespace sorel;

constexpr uint32_t kPeriod = 3528;  // one 10 ms device buffer

void RecordOneSecond(benchmark::State& state, std::unique_ptr<recorder::RecordingWriter> (*make)(),
                     OutputVariant variant) {
  BuildOutputFormat(variant);
  const uint32_t frameSize = OutputFormat.nBlockAlign;
  std::vector<uint8_t> buffer(static_cast<size_t>(kPeriod) * frameSize);
  uint8_t marker = kDopMarkerA;
  for (uint32_t i = 0; i < kPeriod; ++i) {
    PackDopFrame(buffer.data() + static_cast<size_t>(i) * frameSize, frameSize, static_cast<uint16_t>(i * 7919),
                 static_cast<uint16_t>(i * 104729), marker);
    marker = marker == kDopMarkerA ? kDopMarkerB : kDopMarkerA;
  }
  const std::string path = "/tmp/sorel-recorder-bench-" + std::to_string(getpid());
  for (auto _ : state) {
    recorder::RecordingFile file;
    if (!file.Create(path)) {
      state.SkipWithError("cannot create the file");
      break;
    }
    auto writer = make();
    writer->Begin(file, OutputFormat);
    for (int period = 0; period < 100; ++period) writer->Frames(buffer.data(), kPeriod);
    writer->Finish();
  }
  std::remove(path.c_str());
  // Each iteration records one second of the device stream.
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RecordDsdiff(benchmark::State& s) { RecordOneSecond(s, recorder::MakeDsdiffWriter, OutputVariant::kInt32); }
void BM_RecordDsf(benchmark::State& s) { RecordOneSecond(s, recorder::MakeDsfWriter, OutputVariant::kInt32); }
void BM_RecordWav(benchmark::State& s) { RecordOneSecond(s, recorder::MakeWavWriter, OutputVariant::kInt32); }
void BM_RecordDsf24(benchmark::State& s) { RecordOneSecond(s, recorder::MakeDsfWriter, OutputVariant::kPacked24); }

BENCHMARK(BM_RecordDsdiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordDsf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordWav)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordDsf24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
