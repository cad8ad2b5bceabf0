#pragma once
// Raises a PCM track whose rate lies below what the oversampling filter serves
// (44100 Hz) by a small integer factor, with libswresample, so that it keeps its
// pitch and leaves no images.  Stereo float frames in, stereo float frames out.
// Playback thread only.
#include <cstdint>
#include <vector>

#include "sources/ffmpeg_handles.h"

namespace sorel {

constexpr int32_t kLowestFilterRate = 44100;

class RateRaiser {
 public:
  // 1 for rates from 44100 Hz up (and for rates <= 0, which nothing can serve);
  // otherwise the smallest factor that brings the rate to 44100 Hz or more.
  static int32_t FactorFor(int32_t rate);

  // Prepares a conversion from `rate` to `rate` * `factor`; false when libswresample
  // refuses it.  Replaces any earlier conversion.
  bool Start(int32_t rate, int32_t factor);
  void Stop();
  bool active() const { return swr_ != nullptr; }
  int32_t factor() const { return factor_; }

  // Converts `frames` frames at `in` and appends the output frames to `out`;
  // returns the number appended, or -1 on a conversion error.
  int32_t Push(const float* in, int32_t frames, std::vector<float>& out);
  // Appends what the conversion still holds (the end of the track).
  int32_t Flush(std::vector<float>& out);

 private:
  int32_t Convert(const float* in, int32_t frames, std::vector<float>& out);

  SwrContextPtr swr_;
  int32_t factor_ = 1;
};

}  // namespace sorel
