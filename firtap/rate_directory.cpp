/*
 * Picks a weight table by a first-match scan, so the exact 44100 row must stand before the 0 row,
 * which would otherwise take that rate too.
 */
#include "firtap/rate_directory.h"

#include "firtap/weight_tables.h"

namespace firtap {
namespace {

const WeightTable k44100Table{k44100WeightCount, k44100Weights};
const WeightTable kAnyRateTable{kAnyRateWeightCount, kAnyRateWeights};

}  // namespace

const RateEntry kRateDirectory[] = {
    {44100, kOutputRate, &k44100Table},
    {0, kOutputRate, &kAnyRateTable},
    {-1, -1, nullptr},
};

const RateEntry* FindRateEntry(const RateEntry* directory, int32_t inputRate) {
  // Only a negative outputRate stops the scan, so a directory passed in needs its end entry.
  for (const RateEntry* e = directory; e->outputRate >= 0; ++e) {
    if (e->outputRate == kOutputRate && (e->inputRate == inputRate || e->inputRate == 0)) return e;
  }
  return nullptr;
}

}  // namespace firtap
