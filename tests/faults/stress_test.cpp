// The player under load: many short playbacks stopped at random moments, control
// calls from several host threads at once, and a long gapless playlist.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "faults/playback_fixture.h"
#include "playback/paced_device.h"
#include "support/dsd_writers.h"

namespace sorel::test {
namespace {

using Stress = PlaybackFixture;

// 200 playbacks of three tiny tracks (WAV, FLAC, DSDIFF) on a device that takes
// buffers as fast as they come, each stopped after a random delay: before the render
// side runs, while it plays, and after the end.
TEST_F(Stress, PlayAndStopAtRandomMoments) {
  PacedDevice device("Fast", 0);
  const std::string wav = dir_.File("a.wav"), flac = dir_.File("b.flac"), dff = dir_.File("c.dff");
  ASSERT_TRUE(WriteTone(wav, 441));
  ASSERT_TRUE(MakeAudio(flac, 48000, 0.01, "-c:a flac", "0.5*sin(2*PI*1000*t)"));
  ASSERT_TRUE(WriteBytes(dff, MakeDsdiff(2822400, {"SLFT", "SRGT"}, PatternBytes(2 * 3528, 1))));
  WarmUp("Fast", wav);

  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> delayUs(0, 20000);
  for (int cycle = 0; cycle < 200; ++cycle) {
    ASSERT_EQ(Request({"test", "-D", "Fast", "0", "-L", "0", wav, flac, dff}), 0) << cycle;
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    StopPlaying();
    // A stop during the start-up returns at once and the playback plays out; either
    // way it ends, and a stop is no error.
    ASSERT_TRUE(WaitForState(kIdle, 10)) << cycle;
    ASSERT_EQ(LastError.load(), 0) << cycle;
  }
  EXPECT_EQ(ResourcesAfter(before_), before_);
}

// PauseOn, PauseOff, PlayingInfo and StopPlaying from four host threads at once, on
// a device paced like a sound card.  Every answer is one the interface allows, the
// playback ends, and nothing is left behind.
TEST_F(Stress, ControlCallsFromSeveralThreads) {
  PacedDevice device("Card");
  const std::string track = dir_.File("long.wav"), brief = dir_.File("brief.wav");
  ASSERT_TRUE(WriteTone(track, 4 * 44100));
  ASSERT_TRUE(WriteTone(brief, 441));
  WarmUp("Card", brief);

  ASSERT_EQ(Request({"test", "-D", "Card", "0", "-L", "0", track}), 0);
  ASSERT_TRUE(WaitForState(kPlaying));
  std::atomic<bool> stop{false};
  std::atomic<int> badAnswers{0};
  std::vector<std::thread> hosts;
  for (int t = 0; t < 4; ++t) {
    hosts.emplace_back([&, t] {
      std::mt19937 random(t);
      while (!stop.load()) {
        int32_t r = 0;
        switch (random() % 3) {
          case 0: r = PauseOn(); break;
          case 1: r = PauseOff(); break;
          default: {
            PlayingStatus s{};
            r = PlayingInfo(&s);
            if (r != 0 && r != 2 && r != 1 && r != -1 && r != -2) badAnswers.fetch_add(1);
            if (s.reserved != -1) badAnswers.fetch_add(1);
            r = 0;
          }
        }
        if (r != 0 && r != 1) badAnswers.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
      }
      StopPlaying();
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  stop.store(true);
  for (std::thread& h : hosts) h.join();
  // The stop was asked for 3.6 s before the track's end.
  ASSERT_TRUE(WaitForState(kIdle, 2));
  EXPECT_EQ(badAnswers.load(), 0);
  EXPECT_EQ(LastError.load(), 0);
  EXPECT_EQ(ResourcesAfter(before_), before_);
}

// 500 tiny tracks of five kinds into the recorder, gaplessly: the recording holds
// exactly the DoP frames of all of them.  The rates are chosen so that each track's
// frame count is exact: PCM at 44.1, 88.2 and 176.4 kHz gives 8, 4 and 2 frames per
// input frame, DSD64 one frame per byte of a channel, DSD128 one per two bytes.
TEST_F(Stress, FiveHundredTrackPlaylistHasTheExactLength) {
  struct Kind {
    std::string name;
    int64_t frames;  // DoP frames the track gives
  };
  std::vector<Kind> kinds;
  {
    const std::string p = dir_.File("a.wav");
    ASSERT_TRUE(WriteTone(p, 441));
    kinds.push_back({p, 441 * 8});
  }
  {
    const std::string p = dir_.File("b.wav");
    ASSERT_TRUE(WriteTone(p, 1764, 176400, 24));
    kinds.push_back({p, 1764 * 2});
  }
  {
    const std::string p = dir_.File("c.flac");
    ASSERT_TRUE(MakeAudio(p, 88200, 0.01, "-c:a flac", "0.5*sin(2*PI*1000*t)"));
    kinds.push_back({p, 882 * 4});
  }
  {
    const std::string p = dir_.File("d.dff");
    ASSERT_TRUE(WriteBytes(p, MakeDsdiff(2822400, {"SLFT", "SRGT"}, PatternBytes(2 * 3528, 2))));
    kinds.push_back({p, 3528});
  }
  {
    const std::string p = dir_.File("e.dff");
    ASSERT_TRUE(WriteBytes(p, MakeDsdiff(5644800, {"SLFT", "SRGT"}, PatternBytes(2 * 7056, 3))));
    kinds.push_back({p, 7056 / 2});
  }
  const std::string out = dir_.File("playlist.dff");
  WarmUp("file:" + dir_.File("warmup.dff"), kinds[0].name);

  std::vector<std::string> tracks;
  int64_t expected = 0;
  for (int i = 0; i < 500; ++i) {
    const Kind& k = kinds[(i * 7) % kinds.size()];  // a mixed order: every kind follows every other
    tracks.push_back(k.name);
    expected += k.frames;
  }
  EXPECT_EQ(Record(out, tracks), 0);
  EXPECT_EQ(RecordedFrames(out), expected);
  EXPECT_EQ(ResourcesAfter(before_), before_);
}

}  // namespace
}  // namespace sorel::test
