// The filter is prepared for each PCM track's own rate, and a track whose rate it
// refuses ends the playback with -2.  FirtapInit is interposed here: it records the
// rates asked for and refuses one of them, and hands every other call to libfirtap.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "firtap.h"
#include "playback/playback_support.h"

namespace {

std::mutex RatesMutex;
std::vector<int32_t> RatesAsked;
std::atomic<int32_t> RefusedRate{-1};

}  // namespace

extern "C" int32_t FirtapInit(int32_t rate) {
  {
    std::lock_guard<std::mutex> lock(RatesMutex);
    RatesAsked.push_back(rate);
  }
  if (rate == RefusedRate.load()) return 0;
  using InitFn = int32_t (*)(int32_t);
  static const InitFn real = reinterpret_cast<InitFn>(dlsym(RTLD_NEXT, "FirtapInit"));
  return real ? real(rate) : 0;
}

namespace sorel::test {
namespace {

const std::string kTone = "0.5*sin(2*PI*1000*t)";

class FilterRates : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> lock(RatesMutex);
    RatesAsked.clear();
    ASSERT_TRUE(MakeAudio(a44_, 44100, 0.2, "-c:a pcm_s16le", kTone));
    ASSERT_TRUE(MakeAudio(b48_, 48000, 0.2, "-c:a flac", kTone));
    ASSERT_TRUE(MakeAudio(c22_, 22050, 0.2, "-c:a pcm_s16le", kTone));
  }
  void TearDown() override { RefusedRate.store(-1); }
  std::vector<int32_t> Rates() {
    std::lock_guard<std::mutex> lock(RatesMutex);
    return RatesAsked;
  }

  TempDir dir_;
  const std::string a44_ = dir_.File("a44.wav"), b48_ = dir_.File("b48.flac"), c22_ = dir_.File("c22.wav");
};

TEST_F(FilterRates, PreparedForEveryTrackAtItsOwnRate) {
  const std::string dff = dir_.File("out.dff");
  ASSERT_EQ(Record(dff, {a44_, b48_, c22_, a44_}), 0);
  // The 22.05 kHz track reaches the filter raised to 44.1 kHz.
  EXPECT_EQ(Rates(), (std::vector<int32_t>{44100, 48000, 44100, 44100}));
}

TEST_F(FilterRates, RefusedRateEndsThePlaybackWithNotPlayable) {
  RefusedRate.store(48000);
  // Refused while the pre-fill is under way: nothing is played at all.
  for (const auto& list : {std::vector<std::string>{b48_, a44_}, std::vector<std::string>{a44_, b48_}}) {
    const std::string none = dir_.File("none.dff");
    EXPECT_EQ(Record(none, list), SOREL_ERR_NOT_PLAYABLE);
    EXPECT_FALSE(std::filesystem::exists(none) && RecordedFrames(none) > 0);
    EXPECT_EQ(PlayerState.load(), kIdle);
  }

  // Refused once sound is playing (the first track is longer than the ring): what the
  // ring holds still plays out, so the first track is heard whole.
  const std::string longer = dir_.File("long.wav");
  ASSERT_TRUE(MakeAudio(longer, 44100, 1.0, "-c:a pcm_s16le", kTone));
  const std::string dff = dir_.File("second.dff");
  EXPECT_EQ(Record(dff, {longer, b48_, a44_}), SOREL_ERR_NOT_PLAYABLE);
  EXPECT_EQ(RecordedFrames(dff), 8 * 44100);
  EXPECT_EQ(PlayerState.load(), kIdle);
}

}  // namespace
}  // namespace sorel::test
