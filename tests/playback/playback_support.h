#pragma once
// What the playback tests share: test files made with ffmpeg, a play request that
// waits for its end, and reading back what the DSD file recorder wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player/player_state.h"
#include "sorel.h"
#include "support/temp_dir.h"

namespace sorel::test {

// A stereo file of `seconds` at `rate` made by ffmpeg from the expression `left`
// (and `right`, or the same), encoded with `codecArgs` (e.g. "-c:a pcm_s16le").
inline bool MakeAudio(const std::string& path, int rate, double seconds, const std::string& codecArgs,
                      const std::string& left, const std::string& right = "") {
  const std::string expr = left + "|" + (right.empty() ? left : right);
  return RunTool("ffmpeg -nostdin -y -f lavfi -i \"aevalsrc=" + expr + ":s=" + std::to_string(rate) +
                 ":d=" + std::to_string(seconds) + "\" " + codecArgs + " \"" + path + "\"");
}

inline bool WaitForState(int32_t state, int seconds = 20) {
  for (int i = 0; i < seconds * 200; ++i) {
    if (PlayerState.load() == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

inline int32_t Request(const std::vector<std::string>& args, int32_t paused = 0) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return PlayFilesUtf8(static_cast<int32_t>(argv.size()), argv.data(), paused);
}

// Plays `tracks` into the recorder at `dff` and waits for the end; the last error.
inline int32_t Record(const std::string& dff, const std::vector<std::string>& tracks) {
  std::vector<std::string> args = {"test", "-D", "file:" + dff, "0"};
  args.insert(args.end(), tracks.begin(), tracks.end());
  if (Request(args) != 0) return 1;
  if (!WaitForState(kIdle)) return 2;
  return LastError.load();
}

// Bytes of the sound data ("DSD " chunk) of a DSDIFF file; -1 when there is none.
inline int64_t DffSoundBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto be64 = [&](size_t at) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | b[at + i];
    return v;
  };
  if (b.size() < 16 || std::string(b.begin(), b.begin() + 4) != "FRM8") return -1;
  for (size_t at = 16; at + 12 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const uint64_t size = be64(at + 4);
    if (id == "DSD ") return static_cast<int64_t>(size);
    at += 12 + size + (size & 1);
  }
  return -1;
}

// DoP frames that a recording holds: two DSD bytes per channel each.
inline int64_t RecordedFrames(const std::string& dff) {
  const int64_t bytes = DffSoundBytes(dff);
  return bytes < 0 ? -1 : bytes / 4;
}

// One channel of a recording, turned back into PCM at 44100 Hz by ffmpeg.
inline std::vector<float> DecodeChannel(const std::string& dff, int channel) {
  const std::string raw = dff + "." + std::to_string(channel) + ".f32";
  std::vector<float> out;
  if (!RunTool("ffmpeg -nostdin -y -i \"" + dff + "\" -af \"pan=mono|c0=c" + std::to_string(channel) +
               "\" -ar 44100 -f f32le \"" + raw + "\"")) {
    return out;
  }
  std::ifstream in(raw, std::ios::binary);
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) out.push_back(v);
  return out;
}

// Amplitude of the `freq` component of x[from, to) sampled at `rate` (Goertzel).
inline double ToneLevel(const std::vector<float>& x, double freq, double rate, size_t from, size_t to) {
  if (to > x.size()) to = x.size();
  if (from >= to) return 0.0;
  const double w = 2.0 * M_PI * freq / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = from; i < to; ++i) {
    // A Hann window keeps the neighbouring frequencies out.
    const double win = 0.5 - 0.5 * std::cos(2.0 * M_PI * (i - from) / (to - from));
    const double s0 = x[i] * win + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / (0.5 * (to - from));
}

}  // namespace sorel::test
