#include "firtap/filter_state.h"

#include <algorithm>

#include "firtap/weight_tables.h"

namespace firtap {
namespace {

FilterState gFilter;
AllocateFn gAllocate = nullptr;

AlignedFloats Allocate(size_t count) {
  constexpr size_t kAlignment = 64;
  const size_t bytes = (count * sizeof(float) + kAlignment - 1) / kAlignment * kAlignment;
  void* p = gAllocate ? gAllocate(kAlignment, bytes) : std::aligned_alloc(kAlignment, bytes);
  if (p) std::fill_n(static_cast<float*>(p), bytes / sizeof(float), 0.0f);
  return AlignedFloats(static_cast<float*>(p));
}

// Entry i is 0.9 times the sum of table[i-7..i] (0 outside the table), summed in
// single precision in increasing order: one pass of these weights adds an input
// frame held for 8 output frames.
void FillHeldWeights(const WeightTable& table, float* held) {
  for (int32_t i = 0; i < kHeldWeightCount; ++i) {
    float sum = 0.0f;
    for (int32_t k = std::max(0, i - kHold + 1); k <= i && k < table.count; ++k) sum += table.weights[k];
    held[i] = sum * kBlockGain;
  }
}

// Output frame q of the call that takes input n is, in scatter form, the sum over
// d = 1..1025 of input n-d times HeldWeights[(8d + q) mod 8200]: the contribution of
// entry q lands in a slot that the call has just emitted, so it comes out a ring
// revolution (1025 calls) later.  Row q lists these weights against the window of
// inputs n-1032 .. n-1 (m = 1032 - d), zero where d > 1025.
void FillBlockPhases(const float* held, float* phases) {
  for (int32_t q = 0; q < kHold; ++q) {
    float* row = phases + q * kBlockWindow;
    for (int32_t m = 0; m < kBlockWindow; ++m) {
      const int32_t d = kBlockWindow - m;
      row[m] = d <= kHeldWeightCount / kHold ? held[(kHold * d + q) % kHeldWeightCount] : 0.0f;
    }
  }
}

// Output step t of the any-rate path is, in scatter form, the sum over d = 1..1023
// of held input t-d times weight d, plus held input t-1028 times weight 0 (weight 0
// lands in the slot just emitted and comes out one revolution of 1028 steps later).
// Row i serves step i of a call that starts at step t: it lists these weights
// against the window of steps t-1032 .. t+7 (d = 1032 + i - m), zero elsewhere.
void FillShiftedWeights(const WeightTable& table, float* shifted) {
  constexpr int32_t kRevolution = 1028;  // ring of the scatter form: the weights and four zeros
  for (int32_t i = 0; i < kMaxOutputFrames; ++i) {
    float* row = shifted + i * kAnyRateWindow;
    for (int32_t m = 0; m < kAnyRateWindow; ++m) {
      const int32_t d = kAnyRateReach + i - m;
      float w = 0.0f;
      if (d >= 1 && d < table.count) w = table.weights[d];
      if (d == kRevolution) w = table.weights[0];
      row[m] = w;
    }
  }
}

bool PrepareFresh(const RateEntry* directory) {
  FilterState& s = gFilter;
  s.holdPhase = 0;

  s.blockEntry = FindRateEntry(directory, kBlockInputRate);
  if (!s.blockEntry || s.blockEntry->table->count != k44100WeightCount) return false;
  s.heldWeights = Allocate(kHeldWeightCount);
  s.blockPhases = Allocate(size_t{kHold} * kBlockWindow);
  s.blockHistoryLeft = Allocate(2 * kBlockWindow);
  s.blockHistoryRight = Allocate(2 * kBlockWindow);
  if (!s.heldWeights || !s.blockPhases || !s.blockHistoryLeft || !s.blockHistoryRight) return false;
  FillHeldWeights(*s.blockEntry->table, s.heldWeights.get());
  FillBlockPhases(s.heldWeights.get(), s.blockPhases.get());

  s.anyRateEntry = FindRateEntry(directory, 48000);
  if (!s.anyRateEntry || s.anyRateEntry->table->count != kAnyRateWeightCount) return false;
  s.shiftedWeights = Allocate(size_t{kMaxOutputFrames} * kAnyRateWindow);
  s.historyLeft = Allocate(2 * kAnyRateWindow);
  s.historyRight = Allocate(2 * kAnyRateWindow);
  if (!s.shiftedWeights || !s.historyLeft || !s.historyRight) return false;
  FillShiftedWeights(*s.anyRateEntry->table, s.shiftedWeights.get());

  s.kernelKind = BestKernel();
  s.kernel = KernelOf(s.kernelKind);
  return true;
}

}  // namespace

FilterState& TheFilter() { return gFilter; }

bool PrepareFilter(int32_t rate, const RateEntry* directory) {
  if (rate < kMinimumInputRate) return false;
  gFilter.inputRate = rate;
  if (gFilter.blockEntry) return true;
  if (PrepareFresh(directory)) return true;
  ReleaseFilter();
  return false;
}

void ReleaseFilter() {
  FilterState& s = gFilter;
  s.heldWeights.reset();
  s.blockPhases.reset();
  s.blockHistoryLeft.reset();
  s.blockHistoryRight.reset();
  s.shiftedWeights.reset();
  s.historyLeft.reset();
  s.historyRight.reset();
  s.blockEntry = nullptr;
  s.anyRateEntry = nullptr;
  s.kernel = nullptr;
}

bool UseKernel(KernelKind kind) {
  GatherKernel k = KernelOf(kind);
  if (!gFilter.blockEntry || !k) return false;
  gFilter.kernel = k;
  gFilter.kernelKind = kind;
  return true;
}

void SetAllocator(AllocateFn allocate) { gAllocate = allocate; }

}  // namespace firtap
