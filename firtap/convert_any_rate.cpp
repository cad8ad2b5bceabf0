// Any-rate path.  The input is held: every output step at 352800 Hz while this
// input is the current one sees its value.  The hold phase advances by the input
// rate per step and loses 352800 per call, so a call emits the steps that fall due
// (on average 352800 / rate of them).
//
// A call first writes its input once per step into the step history (and zeros
// into the rest of the 8 slots ahead, so the window never holds stale values), then
// forms step i as the dot product of the window t-1032 .. t+7 with row i of the
// shifted weights, where t is the call's first step.
#include "firtap/conversion.h"

namespace firtap {

const float* ConvertAnyRate(FilterState& s, float left, float right, int32_t* count) {
  *count = 0;
  // A rate above 352800 leaves the phase at or beyond one call's span now and
  // then: such a call emits nothing and its input is dropped.
  if (s.holdPhase >= kOutputRate) {
    s.holdPhase -= kOutputRate;
    return s.outputFrames;
  }
  const int64_t rate = s.inputRate;
  const int32_t steps = static_cast<int32_t>((kOutputRate - s.holdPhase + rate - 1) / rate);

  const int32_t t = s.historyPos;
  float* hl = s.historyLeft.get();
  float* hr = s.historyRight.get();
  for (int32_t i = 0; i < kMaxOutputFrames; ++i) {
    int32_t slot = t + i;
    if (slot >= kAnyRateWindow) slot -= kAnyRateWindow;
    const bool held = i < steps;
    hl[slot] = hl[slot + kAnyRateWindow] = held ? left : 0.0f;
    hr[slot] = hr[slot + kAnyRateWindow] = held ? right : 0.0f;
  }
  // Step t - 1032 is in the slot of t + 8, as the history holds 1040 steps.
  int32_t start = t + kMaxOutputFrames;
  if (start >= kAnyRateWindow) start -= kAnyRateWindow;
  s.kernel(hl + start, hr + start, s.shiftedWeights.get(), kAnyRateWindow, steps, kAnyRateWindow, s.outputFrames);

  s.historyPos = (t + steps) % kAnyRateWindow;
  s.holdPhase += steps * rate - kOutputRate;
  *count = 2 * steps;
  return s.outputFrames;
}

}  // namespace firtap
