// What the device is handed stays one unbroken DoP alternation through the lead-in,
// pause, resume, stop, the end of the data and the boundaries between PCM and DSD
// tracks, and the data in it is the ring's stream, every byte once and in order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/ring_fixture.h"
#include "output/output_format.h"
#include "pipeline/dsd_transfer.h"
#include "pipeline/modulators.h"
#include "support/dop_check.h"
#include "support/dsd_writers.h"
#include "support/temp_dir.h"

namespace sorel {
namespace {

using test::DopCheck;

class DopContinuity : public test::RingTest, public testing::WithParamInterface<OutputVariant> {
 protected:
  void SetUp() override {
    BuildOutputFormat(GetParam());
    OutputFormatRef.store(&OutputFormat);
    frame_ = OutputFormat.nBlockAlign;
    VolumeStep.store(0);
    BuildAttenuationTable();
    ActiveRing.store(&Make(frame_, 3));
  }
  void TearDown() override {
    ActiveRing.store(nullptr);
    DecodingTrack.store(nullptr);
    OutputFormatRef.store(nullptr);
    test::RingTest::TearDown();
  }

  // PCM frames packed the way the decode loop packs them.
  void WritePcm(uint32_t frames) {
    uint8_t out[8];
    for (uint32_t i = 0; i < frames; ++i) {
      const float x = 0.5f * std::sin(0.01f * static_cast<float>(i));
      const uint16_t left = static_cast<uint16_t>(PcmToDsd16(0, x));
      const uint16_t right = static_cast<uint16_t>(PcmToDsd16(1, -x));
      PackDopFrame(out, frame_, left, right, NextDopMarker());
      ASSERT_EQ(WriteRing(*ring_, out, frame_), frame_);
    }
  }

  // A DSDIFF track at 2822400 Hz through the DSD transfer; it sets the next mark.
  void WriteDsd(int32_t index) {
    const std::string path = dir_.File("track.dff");
    ASSERT_TRUE(test::WriteBytes(
        path, test::MakeDsdiff(2822400, {"SLFT", "SRGT"}, test::PatternBytes(2 * 399, 7))));
    TrackRecord t;
    t.SetPath(path.c_str());
    ASSERT_EQ(OpenTrack(t), 0);
    t.index = index;
    DecodingTrack.store(&t);
    int groups = 0;
    while (TransferDsd()) ASSERT_LT(++groups, 1000);
    DecodingTrack.store(nullptr);
    CloseTrack(t);
  }

  test::TempDir dir_;
  uint32_t frame_ = 0;
};

// Steps of a script: r read a buffer, p pause, u resume, s stop (host requests),
// e read until the stop has been carried out, d standby and read, o render side off
// and read.
TEST_P(DopContinuity, AcrossPauseResumeStopAndTrackKinds) {
  const struct {
    const char* name;
    const char* script;
    bool playsOut;
  } cases[] = {
      {"pauses to the end", "rrrrrpruurrrrrrrprrurrrrrrrrrrrrrrpprrrruerrdo", true},
      {"stop while playing", "rrrrrrrrrrrrrrrrsrrdo", false},
      {"stop while paused", "rrrrrrrrrrrrrrprrrsrro", false},
      {"resume at once", "rrrrrrrrrrrrpurrrrrrrrrrrrrrrrrrrrrpurrrrrrre", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    SampleRing& ring = *ring_;
    WritePcm(301);
    SetTrackMark(ring, 1);
    WriteDsd(1);
    WritePcm(257);
    SetTrackMark(ring, 3);
    ring.moreToCome.store(0);
    const int32_t written = ring.writePos.load();
    const std::vector<uint8_t> stream(ring.data.get(), ring.data.get() + written);
    // The playback thread's one marker phase carries across the track kinds.
    DopCheck writtenCheck(frame_);
    writtenCheck.Feed(stream);
    ASSERT_EQ(writtenCheck.Faults(), 0u) << "first fault at frame " << writtenCheck.firstFault;

    ring.leadInFrames = 7;
    DopCheck check(frame_);
    std::vector<uint8_t> played;
    auto read = [&] {
      const auto out = Read(37 * frame_);
      check.Feed(out);
      played.insert(played.end(), out.begin() + ring.lastDataBegin, out.begin() + ring.lastDataEnd);
    };
    for (const char* s = c.script; *s; ++s) {
      switch (*s) {
        case 'r': read(); break;
        case 'p': TransitionState(kPlaying, kPauseRequested); break;
        case 'u': TransitionState(kPaused, kResumeRequested); break;
        case 's': PlayerState.store(kStopRequested); break;
        case 'e':
          for (int i = 0; i < 200 && PlayerState.load() != kStopping; ++i) read();
          ASSERT_EQ(PlayerState.load(), kStopping);
          break;
        case 'd': PlayerState.store(kStandby); read(); break;
        case 'o': RenderActive.store(false); read(); break;
      }
    }
    EXPECT_EQ(check.Faults(), 0u) << "first fault at frame " << check.firstFault;
    EXPECT_GT(check.frames, 0u);
    if (c.playsOut) {
      EXPECT_EQ(played, stream);
      EXPECT_EQ(CurrentTrackIndex.load(), 2);
    } else {
      ASSERT_LT(played.size(), stream.size());
      EXPECT_TRUE(std::equal(played.begin(), played.end(), stream.begin()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DopContinuity,
                         testing::Values(OutputVariant::kPacked24, OutputVariant::kInt32));

}  // namespace
}  // namespace sorel
