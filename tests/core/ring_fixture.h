#pragma once
// A ring over a small track list, the render side marked active, and DoP streams
// with a counted payload to write into it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pipeline/dop.h"
#include "player/player_state.h"
#include "player/sample_ring.h"
#include "sources/track.h"

namespace sorel::test {

// `frames` DoP frames whose markers alternate from `firstMarker`; the payload counts
// frames from `first`, so that every frame is distinct.
inline std::vector<uint8_t> DopStream(uint32_t frames, uint32_t frameSize, uint8_t firstMarker,
                                      uint32_t first = 0) {
  std::vector<uint8_t> out(static_cast<size_t>(frames) * frameSize);
  uint8_t marker = firstMarker;
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t n = first + i;
    PackDopFrame(out.data() + static_cast<size_t>(i) * frameSize, frameSize,
                 static_cast<uint16_t>(n), static_cast<uint16_t>(~n), marker);
    marker = marker == kDopMarkerA ? kDopMarkerB : kDopMarkerA;
  }
  return out;
}

class RingTest : public testing::Test {
 protected:
  void TearDown() override {
    ring_.reset();
    PlayingTrack.store(nullptr);
    CurrentTrackIndex.store(0);
    PlayedFrames.store(0);
    PlayerState.store(kIdle);
    RenderActive.store(false);
    RequestedRingSize.store(0);
  }

  // A fresh ring of the smallest size for `tracks` tracks, in Playing, with mark 0 set.
  SampleRing& Make(uint32_t frameSize, int32_t tracks = 3) {
    ring_.reset(CreateRing(0, frameSize, tracks));
    EXPECT_NE(ring_, nullptr);
    list_ = MakeTrackList(tracks);
    PlayingTrack.store(&list_[0]);
    CurrentTrackIndex.store(0);
    PlayedFrames.store(0);
    PlayerState.store(kPlaying);
    RenderActive.store(true);
    SetTrackMark(*ring_, 0);
    return *ring_;
  }

  void Write(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(WriteRing(*ring_, bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
  }

  std::vector<uint8_t> Read(uint32_t bytes) {
    std::vector<uint8_t> out(bytes, 0xEE);
    EXPECT_EQ(ReadRing(*ring_, out.data(), bytes), 0);
    return out;
  }

  std::unique_ptr<SampleRing> ring_;
  std::unique_ptr<TrackRecord[]> list_;
};

}  // namespace sorel::test
