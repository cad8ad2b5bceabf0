// The time from PlayFilesUtf8 to the first buffer handed to the device, for lists of
// 1, 100 and 1000 tracks: the check pass opens every track before the first sound, so
// the list's length is what this measures.  Each track is a distinct small FLAC file.
// Run: build/bin/start_latency_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "playback/paced_device.h"
#include "playback/playback_support.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string>& Tracks() {
  static sorel::test::TempDir dir;
  static const std::vector<std::string> tracks = [] {
    std::vector<std::string> list;
    const std::string first = dir.File("track0.flac");
    if (!sorel::test::MakeAudio(first, 44100, 1.0, "-c:a flac", "0.5*sin(2*PI*1000*t)")) return list;
    list.push_back(first);
    for (int i = 1; i < 1000; ++i) {
      const std::string copy = dir.File("track" + std::to_string(i) + ".flac");
      fs::copy_file(first, copy, fs::copy_options::overwrite_existing);
      list.push_back(copy);
    }
    return list;
  }();
  return tracks;
}

void BM_FirstBuffer(benchmark::State& state) {
  const std::vector<std::string>& all = Tracks();
  const size_t count = static_cast<size_t>(state.range(0));
  if (all.size() < count) {
    state.SkipWithError("ffmpeg could not make the test files");
    return;
  }
  sorel::test::PacedDevice device("Start");
  std::vector<std::string> args = {"bench", "-D", "Start", "0", "-L", "0"};
  args.insert(args.end(), all.begin(), all.begin() + static_cast<long>(count));
  for (auto _ : state) {
    const uint64_t before = device.buffers.load();
    const auto t0 = std::chrono::steady_clock::now();
    if (sorel::test::Request(args) != 0) {
      state.SkipWithError("the request was refused");
      return;
    }
    while (device.buffers.load() == before && sorel::PlayerState.load() != sorel::kIdle) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - t0;
    state.SetIterationTime(elapsed.count());
    StopPlaying();
    if (!sorel::test::WaitForState(sorel::kIdle) || device.buffers.load() == before) {
      state.SkipWithError("the playback did not start");
      return;
    }
  }
}
BENCHMARK(BM_FirstBuffer)->Arg(1)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
