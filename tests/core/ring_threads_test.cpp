// The ring with a real writer and reader thread, the reader's bounded wait for data,
// and a pause request racing the end of the data.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "core/ring_fixture.h"
#include "sorel.h"

namespace sorel {
namespace {

using namespace std::chrono_literals;

uint8_t StreamByte(int64_t i) { return static_cast<uint8_t>((static_cast<uint64_t>(i) * 2654435761u) >> 24); }

using RingThreads = test::RingTest;

// Every byte once and in order; each track starts with the read that takes its first
// byte, also when the mark was set while the reader was running.
TEST_F(RingThreads, CountedStreamWithMarks) {
  constexpr int32_t kTracks = 40;
  constexpr int64_t kBytes = 3 << 20;
  constexpr uint32_t kFrame = 8;
  SampleRing& ring = Make(kFrame, kTracks);
  std::vector<std::atomic<int64_t>> starts(kTracks + 1);
  starts[0].store(0);

  std::thread writer([&] {
    std::mt19937 random(1);
    std::vector<uint8_t> chunk(6000);
    int64_t at = 0;
    int32_t nextTrack = 1;
    const int64_t trackBytes = kBytes / kTracks;
    while (at < kBytes) {
      const int64_t size = std::min<int64_t>(1 + random() % chunk.size(), kBytes - at);
      for (int64_t i = 0; i < size; ++i) chunk[i] = StreamByte(at + i);
      int64_t done = 0;
      while (done < size) {
        done += WriteRing(ring, chunk.data() + done, static_cast<uint32_t>(size - done));
        if (done < size) std::this_thread::sleep_for(100us);
      }
      at += size;
      if (nextTrack < kTracks && at >= nextTrack * trackBytes) {
        starts[nextTrack].store(at, std::memory_order_relaxed);
        SetTrackMark(ring, nextTrack++);
      }
    }
    SetTrackMark(ring, kTracks);
    ring.moreToCome.store(0, std::memory_order_release);
  });

  std::mt19937 random(2);
  std::vector<uint8_t> buffer(4000 * kFrame);
  int64_t got = 0;
  int64_t wrong = 0;
  int32_t expectedTrack = 0;
  for (int reads = 0; PlayerState.load() == kPlaying && reads < 100000; ++reads) {
    const uint32_t length = (1 + random() % 4000) * kFrame;
    ReadRing(ring, buffer.data(), length);
    for (uint32_t i = ring.lastDataBegin; i < ring.lastDataEnd; ++i) wrong += buffer[i] != StreamByte(got++);
    while (expectedTrack + 1 < kTracks && ring.marks[expectedTrack + 1].distance.load() != -1 &&
           starts[expectedTrack + 1].load(std::memory_order_relaxed) < got) {
      ++expectedTrack;
    }
    ASSERT_EQ(CurrentTrackIndex.load(), expectedTrack) << "after stream byte " << got;
  }
  writer.join();
  EXPECT_EQ(got, kBytes);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(expectedTrack, kTracks - 1);
  EXPECT_EQ(PlayerState.load(), kStopRequested);
}

// An empty ring with more to come makes the reader wait for data (a recorder must not
// get gaps), but a stop request or the end of the data ends the wait.
TEST_F(RingThreads, WaitForDataEnds) {
  const struct {
    const char* name;
    int action;  // 0 data arrives, 1 stop request, 2 end of data
  } cases[] = {{"data arrives", 0}, {"stop request", 1}, {"end of data", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SampleRing& ring = Make(8);
    const auto data = test::DopStream(4, 8, kDopMarkerA);
    std::thread other([&] {
      std::this_thread::sleep_for(20ms);
      if (c.action == 0) WriteRing(ring, data.data(), static_cast<uint32_t>(data.size()));
      if (c.action == 1) PlayerState.store(kStopRequested);
      if (c.action == 2) ring.moreToCome.store(0);
    });
    std::vector<uint8_t> out(4 * 8);
    ReadRing(ring, out.data(), static_cast<uint32_t>(out.size()));
    other.join();
    if (c.action == 0) {
      EXPECT_EQ(out, data);
    } else {
      EXPECT_EQ(ring.lastDataEnd, 0u);
      EXPECT_EQ(DopMarkerOf(out.data(), 8), kDopMarkerB);  // idle frames
    }
  }
}

// A pause request that comes while the reader takes the last byte never keeps the
// playback from ending; one that comes before the read pauses it.
TEST_F(RingThreads, PauseRacingTheEndOfData) {
  // A long last read, so that the request often comes while it copies; the host's
  // start is spread over that time.
  constexpr uint32_t kFrames = 16000;
  const auto data = test::DopStream(kFrames, 8, kDopMarkerA);
  std::vector<uint8_t> out(kFrames * 8);
  std::mt19937 random(3);
  int ended = 0;
  for (int round = 0; round < 1000; ++round) {
    SampleRing& ring = Make(8);
    Write(data);
    ring.moreToCome.store(0);
    std::atomic<bool> go{false};
    const uint32_t delay = random() % 20000;
    std::thread host([&] {
      while (!go.load()) {
      }
      std::atomic<uint32_t> spin{0};
      while (spin.fetch_add(1, std::memory_order_relaxed) < delay) {
      }
      PauseOn();
    });
    go.store(true);
    ReadRing(ring, out.data(), static_cast<uint32_t>(out.size()));
    host.join();
    if (FillLevel(ring) == 0) {
      ++ended;
      ASSERT_EQ(PlayerState.load(), kStopRequested) << "round " << round;
    } else {
      ASSERT_EQ(PlayerState.load(), kPaused) << "round " << round;
    }
  }
  EXPECT_GT(ended, 0);
}

}  // namespace
}  // namespace sorel
