#pragma once
// The directory that chooses a weight table for an input rate.
#include <cstdint>

namespace firtap {

inline constexpr int32_t kOutputRate = 352800;

struct WeightTable {
  int32_t count;
  const float* weights;
};

struct RateEntry {
  int32_t inputRate;   // Hz; 0 matches any input rate
  int32_t outputRate;  // Hz; negative ends the directory
  const WeightTable* table;
};

// The built-in directory: 44100 Hz with the 44.1 kHz table, then any rate with the
// any-rate table, then the end entry (-1, -1).
extern const RateEntry kRateDirectory[];

// First entry of `directory` (searched up to its end entry) whose output rate is
// 352800 and whose input rate is `inputRate` or 0; null when there is none.
const RateEntry* FindRateEntry(const RateEntry* directory, int32_t inputRate);

}  // namespace firtap
