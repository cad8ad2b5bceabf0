// A list of PCM and DSD tracks played through the public interface into the DSDIFF
// recorder: every track's sound arrives, back to back, with the exact length its
// groups give, and the DoP markers never break.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dsd/reader_fixture.h"
#include "output/recorder/recorder.h"
#include "sorel.h"

namespace sorel::test {
namespace {

// Plays `paths` into a DSDIFF recording and returns its length in DoP frames.
uint64_t RecordedFrames(const std::vector<std::string>& paths, const std::string& out) {
  std::vector<std::string> args{"sorel", "-D", "file:" + out, "0", "-L", "0"};
  args.insert(args.end(), paths.begin(), paths.end());
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  EXPECT_EQ(PlayFilesUtf8(static_cast<int32_t>(argv.size()), argv.data(), 0), 0);

  PlayingStatus status{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(PlayingInfo(&status) == -1 && status.state == SOREL_STATE_IDLE)) {
    if (std::chrono::steady_clock::now() > deadline) {
      StopPlaying();
      ADD_FAILURE() << "the playback did not end";
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(status.lastError, 0);

  TrackRecord recording;
  recording.file.reset(std::fopen(out.c_str(), "rb"));
  if (!recording.file || ReadDsdiffHeader(recording) != 0) {
    ADD_FAILURE() << "no readable recording";
    return 0;
  }
  EXPECT_EQ(recording.streamFormat.nSamplesPerSec, 5644800u);
  return recording.dsdBytesLeft / 4;  // two channels of two DSD bytes per frame
}

// DoP frames of a DSD track of `bytesPerChannel` bytes: four bytes per channel make a
// group, which gives four frames at 2822400 Hz (doubled) and two at 5644800 Hz.
uint64_t DsdFrames(uint64_t bytesPerChannel, uint32_t rate) {
  return (bytesPerChannel + 3) / 4 * (rate == 2822400 ? 4 : 2);
}

TEST(DsdPlayback, MixedListPlaysGaplesslyIntoTheRecorder) {
  TempDir dir;
  const std::string pcm = dir.File("tone.wav");
  ASSERT_TRUE(RunTool("sox -n -r 44100 -c 2 -b 16 " + pcm + " synth 0.05 sine 440 gain -6"));

  // Long enough (1.6 MB of DoP) to fill the ring and wrap around it.
  const std::string dsd64 = dir.File("a.dff");
  ASSERT_TRUE(WriteBytes(dsd64, MakeDsdiff(2822400, {"SLFT", "SRGT"}, PatternBytes(2 * 100001, 1),
                                           {DffChunk("COMT", PatternBytes(100, 2))})));
  const std::string dsd128 = dir.File("b.dff");
  ASSERT_TRUE(WriteBytes(dsd128, MakeDsdiff(5644800, {"SLFT", "SRGT"}, PatternBytes(2 * 5000, 3))));
  const std::string dsf = dir.File("c.dsf");
  DsfLayout layout;
  layout.channelData = {PatternBytes(4500, 4), PatternBytes(4500, 5)};
  layout.sampleCount = 4499 * 8 + 1;
  ASSERT_TRUE(WriteBytes(dsf, MakeDsf(layout)));

  ResetRecorderMarkerFaults();
  const uint64_t pcmAlone = RecordedFrames({pcm}, dir.File("pcm.dff"));
  ASSERT_GT(pcmAlone, 0u);
  const uint64_t all = RecordedFrames({pcm, dsd64, dsd128, dsf, pcm}, dir.File("all.dff"));
  EXPECT_EQ(all, 2 * pcmAlone + DsdFrames(100001, 2822400) + DsdFrames(5000, 5644800) +
                     DsdFrames(4500, 2822400));
  EXPECT_EQ(RecorderMarkerFaults(), 0u);
}

}  // namespace
}  // namespace sorel::test
