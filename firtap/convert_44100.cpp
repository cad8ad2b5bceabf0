// 44.1 kHz path.  Each call emits the 8 output frames that were due before this
// input, then the input joins the history.  Output frame q of a call is one dot
// product of the last 1032 inputs with row q of the block phases, which reproduces
// the scatter of each input over 8200 slots with the hold built in.
#include "firtap/conversion.h"

namespace firtap {

const float* ConvertAt44100(FilterState& s, float left, float right, int32_t* count) {
  const int32_t p = s.blockPos;
  float* hl = s.blockHistoryLeft.get();
  float* hr = s.blockHistoryRight.get();
  s.kernel(hl + p, hr + p, s.blockPhases.get(), kBlockWindow, kHold, kBlockWindow, s.outputFrames);
  // The oldest input leaves the window; this one takes its slot and the mirror.
  hl[p] = hl[p + kBlockWindow] = left;
  hr[p] = hr[p + kBlockWindow] = right;
  s.blockPos = p + 1 == kBlockWindow ? 0 : p + 1;
  *count = 2 * kHold;
  return s.outputFrames;
}

}  // namespace firtap
