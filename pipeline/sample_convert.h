#pragma once
// Conversion of staged PCM samples (any SampleEncoding) to single-precision floats,
// full scale 1.0.
#include <cstdint>

namespace sorel {

// One sample at `p` in `encoding`.  Integer forms: the sample in the top bits of a
// signed 32-bit value, times 2^-31.  Float forms: used as they are, except that a
// non-finite value becomes 0 and a value beyond full scale is clipped to +-1 (the
// filter and the modulators have no use for either, and a NaN would stay in the
// filter's accumulators for the rest of the process).  0 for an unknown code.
float ConvertSample(const uint8_t* p, int32_t encoding);

// `frames` stereo frames (left, right) at `src` into 2 * frames floats at `dst`.
void ConvertFrames(const uint8_t* src, int32_t frames, int32_t encoding, float* dst);

}  // namespace sorel
