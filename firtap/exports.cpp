// The three exports of libfirtap.
#include "firtap.h"

#include "firtap/conversion.h"
#include "firtap/cpu_features.h"
#include "firtap/filter_state.h"

extern "C" {

// Returns 1 when ready, 0 when refused. On a prepared filter a further call changes only the rate
// and keeps the histories.
FIRTAP_API int32_t FirtapInit(int32_t inputRate) {
  if (inputRate < firtap::kMinimumInputRate) return 0;
  if (firtap::SimdLevel(firtap::ProbeCpuFeatures()) < firtap::kRequiredSimdLevel) return 0;
  return firtap::PrepareFilter(inputRate) ? 1 : 0;
}

FIRTAP_API const float* FirtapConvert(const float* frame, int32_t* count) {
  firtap::FilterState& s = firtap::TheFilter();
  // The rate outlives FirtapFinalize, so blockEntry is what tells whether the buffers still exist.
  if (!frame || !count || s.inputRate == 0 || !s.blockEntry) return nullptr;
  if (s.inputRate == firtap::kBlockInputRate) return firtap::ConvertAt44100(s, frame[0], frame[1], count);
  return firtap::ConvertAnyRate(s, frame[0], frame[1], count);
}

FIRTAP_API void FirtapFinalize(void) { firtap::ReleaseFilter(); }

}  // extern "C"
