#pragma once
// The process-wide filter: what preparation builds, what conversion works on and
// what release frees.  One thread uses it (the caller of the exports).
//
// Both paths are computed in gather form: instead of scattering every input into a
// ring of partial output sums, each path keeps the recent input history and forms
// every output frame as one dot product of that history with a row of weights, with
// the accumulators in registers.  The rows are arranged so that the sums are exactly
// those of the scatter form (see convert_44100.cpp and convert_any_rate.cpp).
//
// The histories are mirrored: every value is stored at index p and p + window, so the
// most recent `window` values always lie contiguously at [p + 1, p + window] and the
// kernels never wrap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "firtap/kernels.h"
#include "firtap/rate_directory.h"

namespace firtap {

inline constexpr int32_t kMinimumInputRate = 44100;  // below it one call would need more than 8 output frames
inline constexpr int32_t kBlockInputRate = 44100;    // the rate of the 44.1 kHz path
inline constexpr int32_t kHold = kOutputRate / kBlockInputRate;    // 8 output frames per 44.1 kHz input frame
inline constexpr float kBlockGain = 0.9f;                          // gain of the 44.1 kHz path
inline constexpr int32_t kHeldWeightCount = 8192 + kHold;          // 8200
inline constexpr int32_t kMaxOutputFrames = 8;

// 44.1 kHz path: an output frame depends on the 1025 previous input frames; the
// window is rounded up to a multiple of 8.
inline constexpr int32_t kBlockWindow = 1032;
// Any-rate path: an output step depends on the 1028 previous steps; one call's
// outputs read a window that reaches 1032 steps back from its first step and 8 ahead.
inline constexpr int32_t kAnyRateReach = 1032;
inline constexpr int32_t kAnyRateWindow = kAnyRateReach + kMaxOutputFrames;  // 1040

struct FreeDeleter {
  void operator()(float* p) const noexcept { std::free(p); }
};
using AlignedFloats = std::unique_ptr<float[], FreeDeleter>;

struct FilterState {
  int32_t inputRate = 0;        // Hz; rate of the last successful FirtapInit, 0 until then
  int64_t holdPhase = 0;        // any-rate path: position of the hold, in units of 1/(rate x 352800) s
  const RateEntry* blockEntry = nullptr;    // null while not prepared
  const RateEntry* anyRateEntry = nullptr;

  // 44.1 kHz path.
  AlignedFloats heldWeights;         // kHeldWeightCount: the table convolved with 8 ones, times 0.9
  AlignedFloats blockPhases;         // kHold rows of kBlockWindow: row q gives output frame q of a call
  AlignedFloats blockHistoryLeft;    // 2 x kBlockWindow, mirrored input frames
  AlignedFloats blockHistoryRight;
  int32_t blockPos = 0;              // slot of the oldest input in the window, 0..kBlockWindow-1

  // Any-rate path.
  AlignedFloats shiftedWeights;      // kMaxOutputFrames rows of kAnyRateWindow: row i gives step i of a call
  AlignedFloats historyLeft;         // 2 x kAnyRateWindow, mirrored held input, one value per output step
  AlignedFloats historyRight;
  int32_t historyPos = 0;            // slot of the next output step, 0..kAnyRateWindow-1

  GatherKernel kernel = nullptr;
  KernelKind kernelKind = KernelKind::Scalar;

  alignas(32) float outputFrames[2 * kMaxOutputFrames] = {};
};

FilterState& TheFilter();

// Prepares both paths for `rate` from `directory`.  Refuses a rate below 44100
// without changing anything.  Already prepared: only the rate changes.  Any failure
// releases everything.  Chooses the fastest kernel on a fresh preparation.
bool PrepareFilter(int32_t rate, const RateEntry* directory = kRateDirectory);

// Frees every array and clears both entries; rate, phase and positions stay.
void ReleaseFilter();

// Switches a prepared filter to another kernel; false (nothing changed) when the
// filter is not prepared or this processor lacks the kernel.
bool UseKernel(KernelKind kind);

// Tests replace the allocator to reach the failure paths; null restores it.
using AllocateFn = void* (*)(size_t alignment, size_t bytes);
void SetAllocator(AllocateFn allocate);

}  // namespace firtap
