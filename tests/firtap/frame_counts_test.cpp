// How many output frames each call emits, by input rate.
#include <climits>

#include "filter_fixture.h"

namespace firtap::test {
namespace {

using FrameCountTest = FilterTest;

std::vector<int> FramesPerCall(int32_t rate, int calls) {
  std::vector<int> frames;
  if (FirtapInit(rate) != 1) return frames;
  const float frame[2] = {0.25f, -0.25f};
  for (int n = 0; n < calls; ++n) {
    int32_t count = -1;
    const float* out = FirtapConvert(frame, &count);
    if (!out) return frames;  // every call must return the buffer, even with no frame
    frames.push_back(count / 2);
  }
  FirtapFinalize();
  return frames;
}

TEST_F(FrameCountTest, FirstCallsFromAFreshPhase) {
  struct Case {
    int32_t rate;
    std::vector<int> frames;
  };
  const Case cases[] = {
      {44100, {8, 8, 8, 8}},
      {48000, {8, 7, 8, 7, 7, 8, 7, 7, 8}},
      {88200, {4, 4, 4, 4}},
      {96000, {4, 4, 4, 3, 4, 4, 3}},
      {176400, {2, 2, 2, 2}},
      {192000, {2, 2, 2, 2, 2, 2, 1}},
      {352800, {1, 1, 1, 1}},
      {400000, {1, 1, 1, 1, 1, 1, 1, 1, 0, 1}},
      {705600, {1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(FramesPerCall(c.rate, static_cast<int>(c.frames.size())), c.frames);
  }
}

// Over n calls the hold has produced exactly ceil(n * 352800 / rate) steps.  This
// also covers rates so high that the phase would overflow 32 bits.
TEST_F(FrameCountTest, TotalsFollowTheRateRatio) {
  for (int32_t rate : {44100, 44101, 48000, 50000, 96000, 192000, 352799, 352801, 1000000, INT32_MAX}) {
    SCOPED_TRACE(rate);
    const int calls = 20000;
    const std::vector<int> frames = FramesPerCall(rate, calls);
    ASSERT_EQ(frames.size(), size_t{calls});
    int64_t total = 0;
    for (int n = 0; n < calls; ++n) {
      total += frames[n];
      ASSERT_LE(frames[n], 8);
      const int64_t due = (int64_t{n + 1} * 352800 + rate - 1) / rate;
      ASSERT_EQ(total, due) << "after call " << n;
    }
  }
}

TEST_F(FrameCountTest, At48000TwentyCallsGive147Frames) {
  const std::vector<int> frames = FramesPerCall(48000, 200);
  ASSERT_EQ(frames.size(), 200u);
  for (int block = 0; block < 10; ++block) {
    int sum = 0;
    for (int n = 0; n < 20; ++n) sum += frames[block * 20 + n];
    EXPECT_EQ(sum, 147) << "calls " << block * 20 << " to " << block * 20 + 19;
  }
}

}  // namespace
}  // namespace firtap::test
