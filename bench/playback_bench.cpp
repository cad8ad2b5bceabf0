// Plays generated FLAC files into the DSD file recorder and reports how many times
// faster than real time the whole path runs, and the CPU time it takes per second of
// audio.  Run: build/bin/playback_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "playback/paced_device.h"
#include "player/player_state.h"
#include "sorel.h"

namespace {

namespace fs = std::filesystem;

const fs::path& WorkDir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("sorel-bench-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// A 60-second stereo tone sweep at `rate` Hz and `bits` bits, made once.
std::string MakeFlac(int rate, int bits, int seconds) {
  const std::string path = (WorkDir() / ("tone_" + std::to_string(rate) + "_" + std::to_string(bits) + "_" +
                                         std::to_string(seconds) + ".flac")).string();
  if (fs::exists(path)) return path;
  const std::string fmt = bits == 16 ? "s16" : "s32";
  const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"aevalsrc=0.5*sin(2*PI*(200+20*t)*t)|0.5*sin(2*PI*(300+10*t)*t):s=" +
                          std::to_string(rate) + ":d=" + std::to_string(seconds) + "\" -sample_fmt " + fmt +
                          (bits == 24 ? " -bits_per_raw_sample 24" : "") + " -c:a flac " + path;
  if (std::system(cmd.c_str()) != 0) return {};
  return path;
}

// CPU time of the whole process (every thread) and the times its threads went to
// sleep of their own accord.
struct Usage {
  double cpu = 0;  // seconds
  long sleeps = 0;
};

Usage ProcessUsage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6,
          u.ru_nvcsw};
}

bool WaitForIdle(int seconds, std::chrono::milliseconds poll) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (sorel::PlayerState.load() == sorel::kIdle) return true;
    std::this_thread::sleep_for(poll);
  }
  return false;
}

// Plays `path` into `device` and returns false when the playback did not finish.
bool PlayOnce(const std::string& path, const std::string& device, std::chrono::milliseconds poll) {
  const char* argv[] = {"bench", "-D", device.c_str(), "0", "-L", "0", path.c_str()};
  if (PlayFilesUtf8(7, argv, 0) != 0) return false;
  return WaitForIdle(600, poll) && sorel::LastError.load() == 0;
}

struct Totals {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds of this process
  long sleeps = 0;  // voluntary context switches of this process
  bool ok = true;
};

// Plays `flac` into `device` once per iteration, timing each playback.  The benchmark
// looks for the end of the playback every `poll`.
Totals TimePlaybacks(benchmark::State& state, const std::string& flac, const std::string& device,
                     std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
  Totals t;
  if (flac.empty()) {
    state.SkipWithError("ffmpeg could not make the test file");
    t.ok = false;
    return t;
  }
  for (auto _ : state) {
    const Usage u0 = ProcessUsage();
    const auto t0 = std::chrono::steady_clock::now();
    if (!PlayOnce(flac, device, poll)) {
      state.SkipWithError("the playback failed");
      t.ok = false;
      return t;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - t0;
    const Usage u1 = ProcessUsage();
    state.SetIterationTime(elapsed.count());
    t.wall += elapsed.count();
    t.cpu += u1.cpu - u0.cpu;
    t.sleeps += u1.sleeps - u0.sleeps;
  }
  return t;
}

void PlayIntoRecorder(benchmark::State& state, int rate, int bits) {
  constexpr int kSeconds = 60;
  const std::string device = "file:" + (WorkDir() / "out.dff").string();
  const Totals t = TimePlaybacks(state, MakeFlac(rate, bits, kSeconds), device);
  if (!t.ok) return;
  const double audio = kSeconds * static_cast<double>(state.iterations());
  state.counters["x_realtime"] = audio / t.wall;
  state.counters["cpu_ms_per_audio_s"] = 1000.0 * t.cpu / audio;
}

void BM_Flac44100x16(benchmark::State& state) { PlayIntoRecorder(state, 44100, 16); }
void BM_Flac96000x24(benchmark::State& state) { PlayIntoRecorder(state, 96000, 24); }

// A real-time playback of a 44.1 kHz FLAC on a device that takes one 10 ms buffer per
// period: the share of one core that the whole process uses over the playback (pre-fill
// and ending included), its CPU time per second of audio, and how often per second its
// threads go to sleep.  The benchmark itself looks for the end only every 100 ms, so
// that the figures are the library's.
void BM_RealTimeCpuShare(benchmark::State& state) {
  constexpr int kSeconds = 10;
  sorel::test::PacedDevice device("Bench Paced");
  const Totals t = TimePlaybacks(state, MakeFlac(44100, 16, kSeconds), "Bench Paced",
                                 std::chrono::milliseconds(100));
  if (!t.ok) return;
  const double audio = kSeconds * static_cast<double>(state.iterations());
  state.counters["core_percent"] = 100.0 * t.cpu / t.wall;
  state.counters["cpu_ms_per_audio_s"] = 1000.0 * t.cpu / audio;
  state.counters["sleeps_per_s"] = static_cast<double>(t.sleeps) / t.wall;
}

BENCHMARK(BM_RealTimeCpuShare)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Flac44100x16)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_Flac96000x24)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
