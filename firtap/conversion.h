#pragma once
// The two conversion paths of a prepared filter.  Each takes one stereo input
// frame, writes the output frames that fall due into the filter's output buffer
// (left, right interleaved), stores the number of floats in *count and returns the
// buffer.
#include <cstdint>

#include "firtap/filter_state.h"

namespace firtap {

// 44100 Hz input: always 8 output frames, gain 0.9.
const float* ConvertAt44100(FilterState& s, float left, float right, int32_t* count);

// Any other input rate: 0 to 8 output frames, as the hold phase falls due.
const float* ConvertAnyRate(FilterState& s, float left, float right, int32_t* count);

}  // namespace firtap
