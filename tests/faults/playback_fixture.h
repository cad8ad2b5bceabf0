#pragma once
// What the fault and stress tests share: tone files, and a fixture that notes what the
// process holds open once a first playback has set up what a process sets up once.
#include <gtest/gtest.h>

#include <string>

#include "faults/process_resources.h"
#include "playback/playback_support.h"
#include "support/wav_writer.h"

namespace sorel::test {

// A stereo WAV file of `frames` frames of a 1 kHz tone.
inline bool WriteTone(const std::string& path, int64_t frames, uint32_t rate = 44100, uint16_t bits = 16) {
  const WavFmt format = MakeFormat(2, bits, rate);
  return WriteWav(path, format, ToneFrames(format, frames));
}

class PlaybackFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  // Plays `track` on `device` to its end, then notes the descriptors and threads:
  // FFmpeg, the filter tables and the like are set up once per process, and are not
  // what a fault may leave behind.
  void WarmUp(const std::string& device, const std::string& track) {
    ASSERT_EQ(Request({"test", "-D", device, "0", "-L", "0", track}), 0);
    ASSERT_TRUE(WaitForState(kIdle));
    ClearError();
    before_ = ResourcesAfter(CurrentResources());
  }

  // The playback ends Idle with `error` as its last error, and holds nothing more
  // than before the warm-up's end.
  void ExpectIdleWith(int32_t error, const std::string& what) {
    ASSERT_TRUE(WaitForState(kIdle)) << what;
    PlayingStatus status{};
    EXPECT_EQ(PlayingInfo(&status), -1) << what;
    EXPECT_EQ(status.lastError, error) << what;
    EXPECT_EQ(ResourcesAfter(before_), before_) << what;
  }

  TempDir dir_;
  ProcessResources before_;
};

}  // namespace sorel::test
