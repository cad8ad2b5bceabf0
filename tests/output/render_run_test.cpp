// Render runs against the fake platform: what the device is handed, and how a run ends
// when the device fails.
#include <gtest/gtest.h>

#include <algorithm>

#include "output/fake/fake_platform.h"
#include "output/render_harness.h"
#include "sorel.h"

namespace sorel {
namespace {

using fake::FakeEndpointSetup;
using fake::ScopedFakePlatform;

constexpr uint32_t kFrameSize = 8;
// Ten milliseconds at 352800 Hz: 352800 / 100 = 3528 frames, or 28224 bytes at 8 bytes a frame.
constexpr uint32_t kPeriod = 3528;

// Each test sets up the fake platform, probes, and lets one render run drain a prepared ring. The
// requested values live in globals that outlast the fixture, so TearDown puts the lead-in and the
// width back.
class RenderRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LeadInMs.store(10);
    fake_->waitTimeoutMs = 20;
    test::SetDeviceName("DAC");
  }
  void TearDown() override {
    LeadInMs.store(kDefaultLeadInMs);
    RequestedBits.store(0);
  }

  // Plays `frames` frames through `setup`; the ring is complete before the run starts.
  void Play(const FakeEndpointSetup& setup, uint32_t frames) {
    fake_->endpoints = {setup};
    RequestedBits.store(32);
    // The endpoints and the requested width have to be in place first, because the probe is made
    // against them and the run follows on from it.
    ASSERT_EQ(ProbeDevice(), 1);
    test::TestRing ring(kFrameSize);
    ASSERT_NE(ring.get(), nullptr);
    SetTrackMark(*ring.get(), 0);
    data_ = test::DopFrames(kFrameSize, frames);
    ASSERT_TRUE(ring.Write(data_));
    // Marks the end of the data before the run begins, so that the run can end by itself and Join
    // need not stop it.
    ring.Finish();
    test::RenderRun run;
    ASSERT_TRUE(run.Join());
  }

  ScopedFakePlatform fake_;
  std::vector<uint8_t> data_;
};

TEST_F(RenderRunTest, HandsOverLeadInThenDataThenIdle) {
  // The extra 100 frames leave the data short of a whole period, so the size check below shows
  // that only full buffers were handed over.
  Play({"DAC", "dac"}, 2 * kPeriod + 100);
  EXPECT_EQ(LastError.load(), 0);
  EXPECT_EQ(PlayerState.load(), kStandby);
  fake::Observed seen = fake_->observed();
  EXPECT_EQ(seen.starts, 1);
  EXPECT_EQ(seen.stops, 2);  // the probe's stream and the render stream
  // Durations count 100 ns units: 100000 is 10 ms, one period.
  EXPECT_EQ(seen.openDurations, std::vector<int64_t>{100000});
  ASSERT_EQ(seen.stream.size() % (kPeriod * kFrameSize), 0u);

  // At least the lead-in of idle frames (one more when the markers call for it), then
  // the data unchanged.
  const size_t leadIn = 10 * 352800 / 1000 * kFrameSize;
  auto at = std::search(seen.stream.begin(), seen.stream.end(), data_.begin(), data_.end());
  ASSERT_NE(at, seen.stream.end());
  const size_t begin = static_cast<size_t>(at - seen.stream.begin());
  EXPECT_GE(begin, leadIn);
  EXPECT_LE(begin, leadIn + kFrameSize);
  for (size_t i = 0; i < begin; i += kFrameSize) {
    ASSERT_EQ(seen.stream[i + 1], 0x55) << i;
    ASSERT_EQ(seen.stream[i + 2], 0x55) << i;
  }
  // The run ends with an idle buffer.
  const uint8_t* last = seen.stream.data() + seen.stream.size() - kPeriod * kFrameSize;
  EXPECT_EQ(last[1], 0x55);
  EXPECT_EQ(last[2], 0x55);
}

TEST_F(RenderRunTest, RetriesWithTheDevicePeriod) {
  FakeEndpointSetup setup{"DAC", "dac"};
  // The fake wants buffers of 3520 frames, not 3528. In 100 ns units that is 3520 * 10000000 /
  // 352800 = 99773, the duration expected of the second open.
  setup.alignedFrames = 3520;
  Play(setup, kPeriod);
  EXPECT_EQ(LastError.load(), 0);
  fake::Observed seen = fake_->observed();
  EXPECT_EQ(seen.openDurations, (std::vector<int64_t>{100000, 99773}));
  EXPECT_EQ(seen.stream.size() % (3520 * kFrameSize), 0u);
}

TEST_F(RenderRunTest, QuietDeviceIsWaitedFor) {
  FakeEndpointSetup setup{"DAC", "dac"};
  setup.quietWaits = 2;
  Play(setup, kPeriod);
  EXPECT_EQ(LastError.load(), 0);
  EXPECT_EQ(fake_->observed().timeouts, 2);
}

TEST_F(RenderRunTest, FailuresEndTheRunWithAnError) {
  struct Case {
    const char* what;
    bool renderActivationFails;
    // Handed to vanishAfterBuffers: 0 is before the first buffer, 3 is mid-run, and -1 goes with
    // the case that fails at activation.
    int32_t vanishAfter;
    int32_t error;
  };
  const Case cases[] = {
      {"activation refused", true, -1, -6},
      {"device vanishes before the pre-roll", false, 0, -7},
      {"device vanishes mid-run", false, 3, -7},
  };
  for (const Case& c : cases) {
    FakeEndpointSetup setup{"DAC", "dac"};
    setup.renderActivationFails = c.renderActivationFails;
    setup.vanishAfterBuffers = c.vanishAfter;
    // Twenty periods of data outlast the three buffers of the mid-run case, so the run cannot
    // finish before the device goes.
    Play(setup, 20 * kPeriod);
    EXPECT_EQ(LastError.load(), c.error) << c.what;
    EXPECT_EQ(PlayerState.load(), kStandby) << c.what;
    EXPECT_FALSE(RenderActive.load()) << c.what;
  }
}

TEST_F(RenderRunTest, RenderStartTakesTheHintedTwin) {
  fake_->endpoints = {{"DAC", "first"}, {"DAC", "second"}};
  test::SetDeviceName("DAC", 1);
  RequestedBits.store(32);
  ASSERT_EQ(ProbeDevice(), 1);
  test::TestRing ring(kFrameSize);
  SetTrackMark(*ring.get(), 0);
  ASSERT_TRUE(ring.Write(test::DopFrames(kFrameSize, kPeriod)));
  ring.Finish();
  test::RenderRun run;
  ASSERT_TRUE(run.Join());
  // Ids are listed in order of activation. Both endpoints share a name, so only the zero-based
  // hint 1 can lead to "second".
  EXPECT_EQ(fake_->observed().activatedIds, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace sorel
