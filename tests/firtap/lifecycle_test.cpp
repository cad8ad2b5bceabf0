// Preparation, re-preparation, release and the refusals of the exports.
#include <climits>
#include <cstdlib>

#include "filter_fixture.h"
#include "scatter_reference.h"

namespace firtap::test {
namespace {

// Checks through the exports and the FilterState behind them when the process-wide filter becomes
// ready, keeps its state or gives it up. FirtapInit prepares, FirtapConvert advances the phase and
// ring positions, and FirtapFinalize releases. The two helpers read TheFilter() directly, with a
// non-null blockEntry standing for a prepared filter. Signal tests run the library beside
// ScatterReference on the same inputs, so lost or leftover history shows as a mismatch. Overridden
// processor features and allocators are process-wide too, and the fixture puts them back around
// each test.
bool Prepared() { return TheFilter().blockEntry != nullptr; }

// Covers the seven arrays and both directory entries. An array added to FilterState belongs here
// too, or the release tests will not notice it staying allocated.
bool AllArraysFreed() {
  const FilterState& s = TheFilter();
  return !s.heldWeights && !s.blockPhases && !s.blockHistoryLeft && !s.blockHistoryRight && !s.shiftedWeights &&
         !s.historyLeft && !s.historyRight && !s.blockEntry && !s.anyRateEntry;
}

using LifecycleTest = FilterTest;

// The rates include 44099, one below the lowest rate accepted. The second loop repeats refusals on
// a prepared filter, which must stay usable at 48000.
TEST_F(LifecycleTest, RefusedRatesChangeNothing) {
  for (int32_t rate : {0, -1, -44100, INT32_MIN, 1, 32000, 44099}) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(FirtapInit(rate), 0);
    EXPECT_FALSE(Prepared());
    EXPECT_EQ(TheFilter().inputRate, 0);
  }
  ASSERT_EQ(FirtapInit(48000), 1);
  for (int32_t rate : {0, -1, 44099}) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(FirtapInit(rate), 0);
    EXPECT_TRUE(Prepared());
    EXPECT_EQ(TheFilter().inputRate, 48000);
  }
}

TEST_F(LifecycleTest, ProcessorGate) {
  struct Case {
    const char* name;
    CpuFeatures features;
    int level;
  };
  const Case cases[] = {
      {"nothing", {}, 0},
      {"sse", {1u << 25, 0, false, false}, 1},
      {"sse2", {(1u << 25) | (1u << 26), 0, false, false}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SimdLevel(c.features), c.level);
    // Leaves 48000 in inputRate, which FirtapFinalize does not clear. The check after the refused
    // 96000 call can then tell whether that call wrote the rate before testing the processor.
    ASSERT_EQ(FirtapInit(48000), 1);
    FirtapFinalize();
    OverrideCpuFeatures(&c.features);
    EXPECT_EQ(FirtapInit(96000), 0);  // unprepared: stays so
    EXPECT_FALSE(Prepared());
    EXPECT_EQ(TheFilter().inputRate, 48000);
    OverrideCpuFeatures(nullptr);
    ASSERT_EQ(FirtapInit(48000), 1);
    OverrideCpuFeatures(&c.features);
    EXPECT_EQ(FirtapInit(96000), 0);  // prepared: keeps rate and state
    EXPECT_TRUE(Prepared());
    EXPECT_EQ(TheFilter().inputRate, 48000);
    OverrideCpuFeatures(nullptr);
    FirtapFinalize();
  }
  // SSE3 without AVX2: prepared with the SSE kernel on x86-64.
  const CpuFeatures sse3{(1u << 25) | (1u << 26), 1u, false, false};
  OverrideCpuFeatures(&sse3);
  ASSERT_EQ(FirtapInit(44100), 1);
#if defined(__x86_64__)
  EXPECT_EQ(TheFilter().kernelKind, KernelKind::Sse);
  // The kernel choice obeys the overridden features, so this holds even on a processor that has
  // AVX2.
  EXPECT_FALSE(UseKernel(KernelKind::Avx2Fma));
#endif
}

TEST_F(LifecycleTest, NullAndUnpreparedCallsReturnNullAndLeaveTheCount) {
  const float frame[2] = {0.5f, -0.5f};
  // The odd starting count reveals any write to it by a call that returns null.
  auto expectNull = [&](const float* f, bool withCount) {
    int32_t count = 12345;
    EXPECT_EQ(FirtapConvert(f, withCount ? &count : nullptr), nullptr);
    EXPECT_EQ(count, 12345);
  };
  expectNull(frame, true);  // never prepared
  // One rate for each path: 44100 uses the block path, 48000 the any-rate path. A rejected call
  // must not move the position of either.
  for (int32_t rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(FirtapInit(rate), 1);
    const int64_t phase = TheFilter().holdPhase;
    const int32_t blockPos = TheFilter().blockPos;
    const int32_t historyPos = TheFilter().historyPos;
    expectNull(nullptr, true);
    expectNull(frame, false);
    expectNull(nullptr, false);
    EXPECT_EQ(TheFilter().holdPhase, phase);
    EXPECT_EQ(TheFilter().blockPos, blockPos);
    EXPECT_EQ(TheFilter().historyPos, historyPos);
    FirtapFinalize();
    expectNull(frame, true);  // released
  }
}

// Covers a release of a filter the fixture has already released, and a second release straight
// after a real one.
TEST_F(LifecycleTest, FinalizeIsHarmlessWhenNothingIsPrepared) {
  FirtapFinalize();
  FirtapFinalize();
  EXPECT_TRUE(AllArraysFreed());
  ASSERT_EQ(FirtapInit(44100), 1);
  FirtapFinalize();
  FirtapFinalize();
  EXPECT_TRUE(AllArraysFreed());
}

// A rate change without a release goes on with the history of both paths, exactly
// as the scatter rings would.
TEST_F(LifecycleTest, RateChangeKeepsTheHistory) {
  ASSERT_EQ(FirtapInit(48000), 1);
  ScatterReference ref(48000);
  std::srand(7);
  // Feeds the same random frame to the reference and the library. A failed ASSERT here leaves only
  // the lambda, not the test.
  auto run = [&](int calls) {
    std::vector<float> got;
    std::vector<double> want;
    for (int n = 0; n < calls; ++n) {
      const float l = std::rand() / float(RAND_MAX) - 0.5f;
      const float r = std::rand() / float(RAND_MAX) - 0.5f;
      for (double v : ref.Convert(l, r)) want.push_back(v);
      for (float v : Convert(l, r)) got.push_back(v);
    }
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(ScatterReference::FirstMismatch(got, want), -1);
  };
  run(300);
  const int64_t phase = TheFilter().holdPhase;
  ASSERT_EQ(FirtapInit(44100), 1);
  EXPECT_EQ(TheFilter().holdPhase, phase);
  ref.SetRate(44100);
  // 1100 calls pass a full turn of the block ring, which takes 8200 / 8 = 1025 calls. The any-rate
  // history must survive that long unused.
  run(1100);
  ASSERT_EQ(FirtapInit(96000), 1);
  ref.SetRate(96000);
  run(300);
  ASSERT_EQ(FirtapInit(44100), 1);
  ref.SetRate(44100);
  // 50 calls give only 400 frames, far fewer than 8200, so the output still carries input from the
  // earlier 44100 stretch.
  run(50);
}

// After a release the next preparation forgets everything: phase 0 and silent
// history on both paths, whatever the positions were left at.
TEST_F(LifecycleTest, FreshPreparationAfterReleaseStartsFromSilence) {
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(FirtapInit(96000), 1);
    // The call counts vary by cycle (100, 137, 174, then 50, 61, 72), so each release finds the
    // rings at other positions.
    for (int n = 0; n < 100 + 37 * cycle; ++n) Convert(1.0f, -1.0f);
    ASSERT_EQ(FirtapInit(44100), 1);
    for (int n = 0; n < 50 + 11 * cycle; ++n) Convert(1.0f, -1.0f);
    FirtapFinalize();
    EXPECT_TRUE(AllArraysFreed());

    ASSERT_EQ(FirtapInit(44100), 1);
    EXPECT_EQ(TheFilter().holdPhase, 0);
    // Eight frames of two floats, all zero: a call's own input reaches the output only in later
    // calls, so anything else here is old history.
    EXPECT_EQ(Convert(1.0f, 1.0f), std::vector<float>(16, 0.0f));
    ASSERT_EQ(FirtapInit(88200), 1);
    ScatterReference ref(88200);
    std::vector<float> got;
    std::vector<double> want;
    for (int n = 0; n < 40; ++n) {
      for (double v : ref.Convert(0.5f, 0.25f)) want.push_back(v);
      for (float v : Convert(0.5f, 0.25f)) got.push_back(v);
    }
    EXPECT_LT(std::abs(got[0]) + std::abs(got[7]), 1e-5);  // the first call is all but silent
    EXPECT_EQ(ScatterReference::FirstMismatch(got, want), -1);
    FirtapFinalize();
  }
}

int gAllocationsLeft = 0;
// With 2 left, two requests succeed and the third gets null, as do later ones, since the counter
// goes on below zero.
void* FailingAllocator(size_t alignment, size_t bytes) {
  if (gAllocationsLeft-- <= 0) return nullptr;
  return std::aligned_alloc(alignment, bytes);
}

// Stops preparation at each of its first seven allocations in turn, so every partly built state
// has to be released.
TEST_F(LifecycleTest, AllocationFailureReleasesEverything) {
  for (int succeeding = 0; succeeding < 7; ++succeeding) {
    SCOPED_TRACE(succeeding);
    gAllocationsLeft = succeeding;
    SetAllocator(FailingAllocator);
    EXPECT_EQ(FirtapInit(48000), 0);
    EXPECT_TRUE(AllArraysFreed());
    int32_t count = 3;
    const float frame[2] = {1.0f, 1.0f};
    EXPECT_EQ(FirtapConvert(frame, &count), nullptr);
    SetAllocator(nullptr);
  }
  EXPECT_EQ(FirtapInit(48000), 1);
}

// Preparation needs both entries whatever the rate: 48000 fails without the 44100 entry too. In
// wrongOutput both input rates are present, but neither output is 352800.
TEST_F(LifecycleTest, DirectoryWithoutAnEntryForAPathFails) {
  static const WeightTable anyRate{kAnyRateWeightCount, kAnyRateWeights};
  static const WeightTable block{k44100WeightCount, k44100Weights};
  const RateEntry onlyEnd[] = {{-1, -1, nullptr}};
  const RateEntry only44100[] = {{44100, 352800, &block}, {-1, -1, nullptr}};
  const RateEntry onlyAnyRate[] = {{0, 352800, &anyRate}, {-1, -1, nullptr}};
  const RateEntry wrongOutput[] = {{44100, 192000, &block}, {0, 176400, &anyRate}, {-1, -1, nullptr}};
  for (const RateEntry* dir : {onlyEnd, only44100, onlyAnyRate, wrongOutput}) {
    EXPECT_FALSE(PrepareFilter(48000, dir));
    EXPECT_TRUE(AllArraysFreed());
  }
  EXPECT_TRUE(PrepareFilter(48000, kRateDirectory));
  // The filter keeps pointers into the directory, so a directory that prepares successfully must
  // outlive the preparation.
  EXPECT_EQ(TheFilter().blockEntry, &kRateDirectory[0]);
  EXPECT_EQ(TheFilter().anyRateEntry, &kRateDirectory[1]);
}

}  // namespace
}  // namespace firtap::test
