// Whole playbacks through PlayFilesUtf8 whose device fails: the playback ends with the
// error in the status and the player idle, and the next request is accepted.
#include <gtest/gtest.h>

#include "output/fake/fake_platform.h"
#include "playback/playback_support.h"

namespace sorel {
namespace {

using fake::FakeEndpointSetup;

class DeviceFailurePlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    track_ = dir_.File("tone.wav");
    ASSERT_TRUE(test::MakeAudio(track_, 44100, 2.0, "-c:a pcm_s16le", "0.3*sin(2*PI*440*t)"));
    fake_->waitTimeoutMs = 50;
  }

  test::TempDir dir_;
  std::string track_;
  fake::ScopedFakePlatform fake_;
};

TEST_F(DeviceFailurePlayback, EndsIdleWithTheError) {
  struct Case {
    const char* what;
    int32_t vanishAfter;
    bool renderActivationFails;
    int32_t error;
  };
  const Case cases[] = {
      {"device vanishes mid-run", 20, false, SOREL_ERR_DEVICE_LOST},
      {"device vanishes at the pre-roll", 0, false, SOREL_ERR_DEVICE_LOST},
      {"device refuses the render start", -1, true, SOREL_ERR_RENDER_START},
  };
  for (const Case& c : cases) {
    FakeEndpointSetup setup{"DAC", "dac"};
    setup.vanishAfterBuffers = c.vanishAfter;
    setup.renderActivationFails = c.renderActivationFails;
    fake_->endpoints = {setup};
    ClearError();
    ASSERT_EQ(test::Request({"test", "-D", "DAC", "0", track_}), 0) << c.what;
    ASSERT_TRUE(test::WaitForState(kIdle)) << c.what;
    PlayingStatus status{};
    EXPECT_EQ(PlayingInfo(&status), -1) << c.what;
    EXPECT_EQ(status.lastError, c.error) << c.what;
    StopPlaying();  // returns at once
  }
  // The player takes the next request and plays it to its end.
  fake_->endpoints = {{"DAC", "dac"}};
  ClearError();
  ASSERT_EQ(test::Request({"test", "-D", "DAC", "0", track_}), 0);
  ASSERT_TRUE(test::WaitForState(kIdle));
  EXPECT_EQ(LastError.load(), 0);
}

TEST_F(DeviceFailurePlayback, StopWhileTheDeviceIsQuiet) {
  FakeEndpointSetup setup{"DAC", "dac"};
  setup.quietWaits = 1000;  // no buffer event after the pre-roll
  fake_->endpoints = {setup};
  ClearError();
  ASSERT_EQ(test::Request({"test", "-D", "DAC", "0", track_}), 0);
  ASSERT_TRUE(test::WaitForState(kPlaying));
  StopPlaying();
  ASSERT_TRUE(test::WaitForState(kIdle));
  EXPECT_EQ(LastError.load(), 0);
}

}  // namespace
}  // namespace sorel
