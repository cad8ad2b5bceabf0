// The sample ring: sizes, writes at the edges of the storage, the reader's state
// steps, idle frames, lead-in, track marks and the end of the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "core/ring_fixture.h"
#include "support/dop_check.h"

namespace sorel {
namespace {

using test::DopCheck;
using test::DopStream;

TEST(RingCreate, Sizes) {
  const struct {
    int32_t requested;
    uint32_t frameSize;
    int32_t stored;
    int32_t capacity;
  } cases[] = {
      {0, 8, 1048560, 1048560},         {524288, 6, 1048560, 1048560},
      {-1, 8, 1048560, 1048560},        {4194304, 8, 4194288, 4194288},
      {3000000, 8, 3000000, 3000000},   {3000000, 6, 3000000, 3000000},
      {1048600, 6, 1048560, 1048560},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.requested << " bytes, frame " << c.frameSize);
    std::unique_ptr<SampleRing> ring(CreateRing(c.requested, c.frameSize, 2));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(RequestedRingSize.load(), c.stored);
    EXPECT_EQ(ring->capacity, c.capacity);
    EXPECT_EQ(ring->blockSize, c.frameSize);
    EXPECT_EQ(ring->moreToCome.load(), 1);
    EXPECT_EQ(FillLevel(*ring), 0);
    EXPECT_EQ(FreeSpace(*ring), c.capacity - static_cast<int32_t>(c.frameSize));
    ASSERT_EQ(ring->markCount, 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ring->marks[i].track.load(), -1);
      EXPECT_EQ(ring->marks[i].distance.load(), -1);
    }
  }
  RequestedRingSize.store(0);
  EXPECT_EQ(CreateRing(0, 0, 1), nullptr);
}

TEST(RingCreate, FreeRingClearsTheActiveRing) {
  ActiveRing.store(CreateRing(0, 8, 1));
  FreeRing();
  EXPECT_EQ(ActiveRing.load(), nullptr);
  FreeRing();  // nothing to free
}

using RingWrite = test::RingTest;

// An empty ring anywhere in the storage takes all but one frame in one write, the
// part beyond the end of the storage at its beginning.
TEST_F(RingWrite, WrapsAroundTheEnd) {
  SampleRing& ring = Make(8);
  const int32_t cap = ring.capacity;
  const int32_t start = cap - 48;
  ring.readPos.store(start);
  ring.writePos.store(start);
  std::vector<uint8_t> bytes(static_cast<size_t>(cap - 8));
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  EXPECT_EQ(WriteRing(ring, bytes.data(), static_cast<uint32_t>(bytes.size()) + 100), bytes.size());
  EXPECT_EQ(ring.writePos.load(), start - 8);
  EXPECT_EQ(FillLevel(ring), cap - 8);
  EXPECT_EQ(FreeSpace(ring), 0);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 48, ring.data.get() + start));
  EXPECT_TRUE(std::equal(bytes.begin() + 48, bytes.end(), ring.data.get()));
  EXPECT_EQ(WriteRing(ring, bytes.data(), 8), 0u);
}

TEST_F(RingWrite, WithReadPosZeroStopsAFrameShortOfTheEnd) {
  SampleRing& ring = Make(6);
  const int32_t cap = ring.capacity;
  std::vector<uint8_t> bytes(static_cast<size_t>(cap) + 60, 0x11);
  EXPECT_EQ(WriteRing(ring, bytes.data(), 600), 600u);
  EXPECT_EQ(WriteRing(ring, bytes.data(), static_cast<uint32_t>(bytes.size())),
            static_cast<uint32_t>(cap - 6 - 600));
  EXPECT_EQ(ring.writePos.load(), cap - 6);
  EXPECT_EQ(ring.readPos.load(), 0);
  EXPECT_EQ(FreeSpace(ring), 0);
  EXPECT_EQ(FillPercentOf(ring), 99);
}

class RingIdle : public test::RingTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(RingIdle, PatternOfTwoFrames) {
  const uint32_t frame = GetParam();
  const std::vector<uint8_t> expected =
      frame == 8 ? std::vector<uint8_t>{0x00, 0x55, 0x55, 0xFA, 0x00, 0x55, 0x55, 0xFA,
                                        0x00, 0x55, 0x55, 0x05, 0x00, 0x55, 0x55, 0x05}
                 : std::vector<uint8_t>{0x55, 0x55, 0xFA, 0x55, 0x55, 0xFA,
                                        0x55, 0x55, 0x05, 0x55, 0x55, 0x05};
  std::vector<uint8_t> out(2 * frame);
  uint8_t last = 0;
  WriteIdleFrames(out.data(), 2 * frame, frame, &last);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(last, kDopMarkerA);
  // The next frames go on from there.
  WriteIdleFrames(out.data(), frame, frame, &last);
  EXPECT_EQ(DopMarkerOf(out.data(), frame), kDopMarkerB);
}

// Every state in which nothing is played hands over idle frames only, continuing the
// markers of the data before them, and leaves the ring alone.
TEST_P(RingIdle, StatesWithNothingToPlay) {
  const uint32_t frame = GetParam();
  const struct {
    int32_t state;
    bool renderActive;
    int32_t after;
  } cases[] = {
      {kIdle, true, kIdle},
      {kStandby, true, kStandby},
      {kStopping, true, kStopping},
      {kPaused, true, kPaused},
      {kPauseRequested, true, kPaused},
      {kStopRequested, true, kStopping},
      {kResumeRequested, true, kPlaying},
      {kPlaying, false, kPlaying},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << ", render " << c.renderActive);
    SampleRing& ring = Make(frame);
    Write(DopStream(40, frame, kDopMarkerA));
    ring.lastMarker = kDopMarkerB;  // as after a frame with FA
    PlayerState.store(c.state);
    RenderActive.store(c.renderActive);
    // 13 frames: the buffer ends in the middle of a two-frame pattern.
    const auto out = Read(13 * frame);
    EXPECT_EQ(PlayerState.load(), c.after);
    EXPECT_EQ(ring.readPos.load(), 0);
    EXPECT_EQ(ring.lastDataEnd, 0u);
    DopCheck check(frame);
    check.lastMarker = kDopMarkerB;
    check.Feed(out);
    EXPECT_EQ(check.frames, 13u);
    EXPECT_EQ(check.Faults(), 0u) << "first at frame " << check.firstFault;
    EXPECT_TRUE(std::all_of(check.dsd.begin(), check.dsd.end(), [](uint8_t b) { return b == 0x55; }));
    EXPECT_EQ(ring.lastMarker, kDopMarkerA);  // 13th frame after FA
  }
}

// Data that follows idle frames and would repeat the last marker sent gets one more
// idle frame in front.
TEST_P(RingIdle, DataAfterIdleKeepsTheAlternation) {
  const uint32_t frame = GetParam();
  const struct {
    uint8_t lastSent;
    uint8_t dataFirst;
    uint32_t idleInFront;
  } cases[] = {
      {0, kDopMarkerA, 0},           {0, kDopMarkerB, 0},
      {kDopMarkerA, kDopMarkerB, 0}, {kDopMarkerB, kDopMarkerA, 0},
      {kDopMarkerA, kDopMarkerA, 1}, {kDopMarkerB, kDopMarkerB, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "last " << int(c.lastSent) << ", data "
                                    << int(c.dataFirst));
    SampleRing& ring = Make(frame);
    const auto data = DopStream(20, frame, c.dataFirst);
    Write(data);
    ring.lastMarker = c.lastSent;
    const auto out = Read(10 * frame);
    EXPECT_EQ(ring.lastDataBegin, c.idleInFront * frame);
    EXPECT_EQ(ring.lastDataEnd, 10 * frame);
    EXPECT_TRUE(std::equal(out.begin() + c.idleInFront * frame, out.end(), data.begin()));
    EXPECT_EQ(PlayedFrames.load(), 10 - c.idleInFront);
    DopCheck check(frame);
    check.lastMarker = c.lastSent;
    check.Feed(out);
    EXPECT_EQ(check.Faults(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(FrameSizes, RingIdle, testing::Values(6u, 8u));

using RingRead = test::RingTest;

// The lead-in is sent as idle frames before any data, across buffers, whatever the
// state; its frames are not played frames.
TEST_F(RingRead, LeadInComesFirst) {
  SampleRing& ring = Make(8);
  // Ten idle frames end with 05: data starting with FA follows them directly.
  const auto data = DopStream(100, 8, kDopMarkerB);
  Write(data);
  ring.leadInFrames = 10;
  PlayerState.store(kPaused);
  Read(3 * 8);
  EXPECT_EQ(ring.leadInFrames, 7u);
  PlayerState.store(kPlaying);
  const struct {
    uint32_t frames;
    uint32_t dataBegin;
    uint32_t dataEnd;
    uint32_t played;
  } reads[] = {{4, 0, 0, 0}, {5, 3 * 8, 5 * 8, 2}, {4, 0, 4 * 8, 6}};
  DopCheck check(8);
  for (const auto& r : reads) {
    const auto out = Read(r.frames * 8);
    EXPECT_EQ(ring.lastDataBegin, r.dataBegin);
    EXPECT_EQ(ring.lastDataEnd, r.dataEnd);
    EXPECT_EQ(PlayedFrames.load(), r.played);
    check.Feed(out);
  }
  EXPECT_EQ(ring.leadInFrames, 0u);
  EXPECT_EQ(check.Faults(), 0u);
  EXPECT_EQ(FillLevel(ring), (100 - 6) * 8);
}

// Three tracks starting at stream bytes 0, 5000 and 9000: a read switches the track
// when it takes the track's first byte, and counts all its frames for the new track.
TEST_F(RingRead, MarksSwitchTracks) {
  const struct {
    const char* name;
    std::vector<uint32_t> reads;           // bytes per read
    std::vector<int32_t> track;            // CurrentTrackIndex after each read
    std::vector<uint32_t> played;          // PlayedFrames after each read
  } cases[] = {
      {"step by step", {4000, 1000, 8, 992, 3000, 8}, {0, 0, 1, 1, 1, 2}, {500, 625, 1, 125, 500, 1}},
      {"jump past two", {1000, 8504}, {0, 2}, {125, 1063}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SampleRing& ring = Make(8, 3);
    Write(DopStream(625, 8, kDopMarkerA));
    SetTrackMark(ring, 1);
    Write(DopStream(500, 8, kDopMarkerB, 625));
    SetTrackMark(ring, 2);
    Write(DopStream(500, 8, kDopMarkerB, 1125));
    SetTrackMark(ring, 3);
    SetTrackMark(ring, 4);  // beyond the marks: ignored
    EXPECT_EQ(ring.marks[1].distance.load(), 5000);
    EXPECT_EQ(ring.marks[2].distance.load(), 9000);
    for (size_t i = 0; i < c.reads.size(); ++i) {
      Read(c.reads[i]);
      EXPECT_EQ(CurrentTrackIndex.load(), c.track[i]) << "read " << i;
      EXPECT_EQ(PlayedFrames.load(), c.played[i]) << "read " << i;
      EXPECT_EQ(PlayingTrack.load(), &list_[c.track[i]]) << "read " << i;
    }
  }
  // A crossed mark reads as begun; one ahead tells the bytes still to go.
  EXPECT_LT(ring_->marks[1].distance.load(), -1);
  EXPECT_EQ(ring_->marks[3].distance.load(), 13000 - 9504);
}

// The read that takes the last byte requests the stop, the next one carries it out;
// what the last buffer lacks is idle frames.
TEST_F(RingRead, EndOfData) {
  SampleRing& ring = Make(8);
  const auto data = DopStream(10, 8, kDopMarkerA);
  Write(data);
  ring.moreToCome.store(0);
  DopCheck check(8);
  check.Feed(Read(6 * 8));
  EXPECT_EQ(PlayerState.load(), kPlaying);
  const auto last = Read(6 * 8);
  check.Feed(last);
  EXPECT_EQ(PlayerState.load(), kStopRequested);
  EXPECT_EQ(ring.lastDataEnd, 4u * 8);
  EXPECT_TRUE(std::equal(last.begin(), last.begin() + 32, data.begin() + 48));
  check.Feed(Read(6 * 8));
  EXPECT_EQ(PlayerState.load(), kStopping);
  EXPECT_EQ(check.Faults(), 0u);
  EXPECT_EQ(PlayedFrames.load(), 10u);
}

// A last write cut short leaves less than a frame: it is dropped, and the playback
// still ends instead of waiting for a frame that never comes.
TEST_F(RingRead, PartialLastFrameIsDropped) {
  SampleRing& ring = Make(8);
  const auto data = DopStream(2, 8, kDopMarkerA);
  Write(data);
  ASSERT_EQ(WriteRing(ring, data.data(), 3), 3u);
  ring.moreToCome.store(0);
  Read(4 * 8);
  EXPECT_EQ(ring.lastDataEnd, 16u);
  EXPECT_EQ(FillLevel(ring), 0);
  EXPECT_EQ(PlayerState.load(), kStopRequested);
}

}  // namespace
}  // namespace sorel
