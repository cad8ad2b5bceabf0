/*
 * Holds one libswresample context from Start to Stop, so the filter's history carries over from
 * one block to the next. Push feeds blocks in and Flush draws out the tail at the end; both go
 * through Convert, which appends to the caller's vector. With no context active, Convert appends
 * nothing and returns 0.
 */
#include "pipeline/rate_raiser.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace sorel {

int32_t RateRaiser::FactorFor(int32_t rate) {
  if (rate <= 0 || rate >= kLowestFilterRate) return 1;
  // Division rounded up: 8000 Hz gives 52099 / 8000 = 6, so 48000 Hz, and 22050 Hz gives 2,
  // exactly 44100 Hz.
  return (kLowestFilterRate + rate - 1) / rate;
}

bool RateRaiser::Start(int32_t rate, int32_t factor) {
  Stop();
  // The last test keeps rate * factor within int32 without computing the product first.
  if (rate <= 0 || factor < 2 || rate > INT32_MAX / factor) return false;
  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, 2);
  SwrContext* s = nullptr;
  if (swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_FLT, rate * factor, &stereo,
                          AV_SAMPLE_FMT_FLT, rate, 0, nullptr) < 0) {
    return false;
  }
  // Owned from here on, so a failed swr_init frees the context and leaves the object stopped.
  SwrContextPtr owned(s);
  // A longer filter than the default keeps the images of the raised track well down.
  av_opt_set_int(s, "filter_size", 64, 0);
  if (swr_init(s) < 0) return false;
  swr_ = std::move(owned);
  factor_ = factor;
  return true;
}

void RateRaiser::Stop() {
  swr_.reset();
  factor_ = 1;
}

int32_t RateRaiser::Convert(const float* in, int32_t frames, std::vector<float>& out) {
  if (!swr_) return 0;
  // An upper bound, not the exact count: the vector grows to it, then shrinks to what was really
  // made.
  const int bound = swr_get_out_samples(swr_.get(), frames);
  if (bound < 0) return -1;
  const size_t start = out.size();
  out.resize(start + 2 * static_cast<size_t>(bound));
  uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data() + start)};
  const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(in)};
  // A null input tells swr_convert to drain what it has buffered.
  const int made = swr_convert(swr_.get(), dst, bound, in ? src : nullptr, in ? frames : 0);
  if (made < 0) {
    out.resize(start);
    return -1;
  }
  out.resize(start + 2 * static_cast<size_t>(made));
  return made;
}

int32_t RateRaiser::Push(const float* in, int32_t frames, std::vector<float>& out) {
  if (frames <= 0) return 0;
  return Convert(in, frames, out);
}

int32_t RateRaiser::Flush(std::vector<float>& out) {
  int32_t total = 0;
  // Draining may take more than one call when the output bound is tight.
  for (int i = 0; i < 8; ++i) {
    const int32_t made = Convert(nullptr, 0, out);
    if (made <= 0) break;
    total += made;
  }
  return total;
}

}  // namespace sorel
