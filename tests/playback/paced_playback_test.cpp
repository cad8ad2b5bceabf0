// Playbacks on a device paced like a sound card: the control calls in each state.
#include <gtest/gtest.h>

#include "playback/paced_device.h"
#include "playback/playback_support.h"

namespace sorel::test {
namespace {

const std::string kTone = "0.5*sin(2*PI*1000*t)";

// Every 8-byte frame is DoP silence (0x55 under the markers), the markers alternate.
bool AllIdleFrames(const std::vector<uint8_t>& b) {
  if (b.empty() || b.size() % 8 != 0) return false;
  for (size_t i = 0; i < b.size(); i += 8) {
    const uint8_t* f = &b[i];
    if (f[0] != 0 || f[1] != 0x55 || f[2] != 0x55 || f[4] != 0 || f[5] != 0x55 || f[6] != 0x55) return false;
    if ((f[3] != 0x05 && f[3] != 0xFA) || f[7] != f[3]) return false;
    if (i > 0 && f[3] == b[i - 8 + 3]) return false;
  }
  return true;
}

bool WaitForBuffers(const PacedDevice& device, uint64_t more) {
  const uint64_t target = device.buffers.load() + more;
  for (int i = 0; i < 1000 && device.buffers.load() < target; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return device.buffers.load() >= target;
}

class PacedPlayback : public ::testing::Test {
 protected:
  TempDir dir_;
  PacedDevice device_{"Paced Card"};
};

// First in the file: in a process where no "-D" has been given yet.
TEST_F(PacedPlayback, WithoutAnyDeviceNamedFailsWithNoDevice) {
  const std::string wav = dir_.File("a.wav");
  ASSERT_TRUE(MakeAudio(wav, 44100, 0.1, "-c:a pcm_s16le", kTone));
  ASSERT_EQ(Request({"test", wav}), 0);
  ASSERT_TRUE(WaitForState(kIdle));
  EXPECT_EQ(LastError.load(), SOREL_ERR_NO_DEVICE);
  EXPECT_EQ(device_.buffers.load(), 0u);
}

TEST_F(PacedPlayback, MissingFileFailsBeforeAnySound) {
  const std::string wav = dir_.File("a.wav");
  ASSERT_TRUE(MakeAudio(wav, 44100, 0.1, "-c:a pcm_s16le", kTone));
  ASSERT_EQ(Request({"test", "-D", "Paced Card", "0", wav, wav, dir_.File("missing.flac")}), 0);
  ASSERT_TRUE(WaitForState(kIdle));
  EXPECT_EQ(LastError.load(), SOREL_ERR_CANNOT_OPEN);
  EXPECT_EQ(device_.buffers.load(), 0u);
  PlayingStatus s{};
  EXPECT_EQ(PlayingInfo(&s), -1);
  EXPECT_EQ(s.lastError, SOREL_ERR_CANNOT_OPEN);
}

TEST_F(PacedPlayback, ControlCallsThroughAPlayback) {
  const std::string wav = dir_.File("long.wav");
  ASSERT_TRUE(MakeAudio(wav, 44100, 4.0, "-c:a pcm_s16le", kTone));

  // Started paused, with a ring large enough for the pre-fill to take a while.
  ASSERT_EQ(Request({"test", "-B", "8M", "-L", "0", "-D", "Paced Card", "0", wav}, 1), 0);
  const int32_t during = PlayerState.load();
  StopPlaying();  // in the pre-fill: no effect
  ASSERT_EQ(during, kStandby);
  PlayingStatus s{};
  ASSERT_TRUE(WaitForState(kPaused));
  EXPECT_EQ(PlayingInfo(&s), 2);
  EXPECT_EQ(s.state, kPaused);
  EXPECT_EQ(PauseOn(), 0);
  EXPECT_EQ(Request({"test", wav}), SOREL_ERR_BUSY);

  // Paused: the device gets DoP silence and no track data.
  ASSERT_TRUE(WaitForBuffers(device_, 3));
  EXPECT_TRUE(AllIdleFrames(device_.LastBuffer()));
  EXPECT_EQ(device_.dataBuffers.load(), 0u);

  EXPECT_EQ(PauseOff(), 1);
  ASSERT_TRUE(WaitForState(kPlaying));
  EXPECT_EQ(PauseOff(), 0);
  ASSERT_TRUE(WaitForBuffers(device_, 3));
  EXPECT_GT(device_.dataBuffers.load(), 0u);
  EXPECT_FALSE(AllIdleFrames(device_.LastBuffer()));
  EXPECT_EQ(PlayingInfo(&s), 0);
  EXPECT_EQ(s.trackIndex, 0);
  EXPECT_GE(s.fillPercent, 0);

  EXPECT_EQ(PauseOn(), 1);
  const int32_t info = PlayingInfo(&s);
  EXPECT_EQ(info, 2);
  EXPECT_TRUE(s.state == kPauseRequested || s.state == kPaused) << s.state;
  ASSERT_TRUE(WaitForState(kPaused));
  ASSERT_TRUE(WaitForBuffers(device_, 2));
  EXPECT_TRUE(AllIdleFrames(device_.LastBuffer()));
  EXPECT_EQ(PauseOff(), 1);
  ASSERT_TRUE(WaitForState(kPlaying));

  // During play StopPlaying returns once the render side has finished.
  StopPlaying();
  const int32_t after = PlayerState.load();
  EXPECT_TRUE(after == kStandby || after == kIdle) << after;
  ASSERT_TRUE(WaitForState(kIdle));
  EXPECT_EQ(LastError.load(), 0);
  EXPECT_EQ(PlayingInfo(&s), -1);
}

TEST_F(PacedPlayback, TrackIndexFollowsWhatIsHeard) {
  // Three tracks of 105840 device frames each (30 device buffers of 3528 frames):
  // decoding runs a ring ahead, the index moves when the device reaches a track.
  const std::string a = dir_.File("a.wav"), b = dir_.File("b.flac"), c = dir_.File("c.wav");
  ASSERT_TRUE(MakeAudio(a, 44100, 0.3, "-c:a pcm_s16le", kTone));
  ASSERT_TRUE(MakeAudio(b, 88200, 0.3, "-c:a flac", kTone));
  ASSERT_TRUE(MakeAudio(c, 176400, 0.3, "-c:a pcm_s24le", kTone));
  ASSERT_EQ(Request({"test", "-L", "0", "-D", "Paced Card", "0", a, b, c}), 0);
  std::vector<uint64_t> switchedAt;  // data buffers handed over when the index moved
  int32_t index = 0;
  while (PlayerState.load() != kIdle) {
    const int32_t now = CurrentTrackIndex.load();
    if (now != index) {
      EXPECT_EQ(now, index + 1);
      switchedAt.push_back(device_.dataBuffers.load());
      index = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(switchedAt.size(), 2u);
  EXPECT_NEAR(static_cast<double>(switchedAt[0]), 30.0, 3.0);
  EXPECT_NEAR(static_cast<double>(switchedAt[1]), 60.0, 3.0);
  EXPECT_EQ(LastError.load(), 0);
}

TEST_F(PacedPlayback, PlaysOutToTheEndByItself) {
  const std::string wav = dir_.File("short.wav");
  ASSERT_TRUE(MakeAudio(wav, 48000, 0.2, "-c:a pcm_s24le", kTone));
  // Everything fits into the pre-fill; the playback ends after the last byte.
  ASSERT_EQ(Request({"test", "-D", "Paced Card", "0", wav}), 0);
  ASSERT_TRUE(WaitForState(kIdle));
  EXPECT_EQ(LastError.load(), 0);
  EXPECT_GT(device_.dataBuffers.load(), 0u);
}

}  // namespace
}  // namespace sorel::test
