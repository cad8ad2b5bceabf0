#pragma once
// Every firtap test starts and ends with a released filter, the real processor
// features and the real allocator, since the filter is process-wide.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "firtap.h"
#include "firtap/cpu_features.h"
#include "firtap/filter_state.h"

namespace firtap::test {

// Output floats of one input frame; fails the test on a null result.
inline std::vector<float> Convert(float left, float right) {
  const float frame[2] = {left, right};
  int32_t count = -1;
  const float* out = FirtapConvert(frame, &count);
  EXPECT_NE(out, nullptr);
  if (!out) return {};
  return std::vector<float>(out, out + count);
}

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    FirtapFinalize();
    OverrideCpuFeatures(nullptr);
    SetAllocator(nullptr);
  }
};

}  // namespace firtap::test
