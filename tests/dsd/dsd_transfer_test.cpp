// The DSD transfer driven directly: a track opened by source opening, a real ring and
// the device format.  The DoP payload is compared exactly with a small model of the
// re-modulator written here from its description (integer arithmetic only), the
// markers with the stream's alternation.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "output/output_format.h"
#include "pipeline/dop.h"
#include "pipeline/dsd_transfer.h"
#include "pipeline/modulators.h"
#include "player/player_state.h"
#include "player/sample_ring.h"
#include "sources/track.h"
#include "support/dsd_writers.h"
#include "support/temp_dir.h"

namespace sorel::test {
namespace {

constexpr int32_t kFullScale = 956595214;  // level of step 0
constexpr int32_t kLevelStep6 = 478297607;

// First-order sigma-delta over the bits of each channel that are left once adjacent
// one/zero pairs have been cancelled; each channel's output lags its input by a byte.
class RemodulatorModel {
 public:
  explicit RemodulatorModel(int32_t level) : level_(level) {}

  void Group(const uint8_t in[8], int k, uint8_t* out) {
    for (int i = 0; i < 8 * k; ++i) out[i] = 0;
    for (int i = 0; i < 8; ++i) {
      const int c = i & 1;
      Channel& ch = ch_[c];
      uint32_t ones = (uint32_t{ch.ones} << 8) | in[i];
      uint32_t zeros = (uint32_t{ch.zeros} << 8) | static_cast<uint8_t>(~in[i]);
      const uint32_t edges = (((ones << 1) & zeros) | ((zeros << 1) & ones)) & 0xFFFF;
      for (int n = 15; n > 7;) {
        if (edges & (1u << n)) {
          const uint32_t pair = (1u << n) | (1u << (n - 1));
          ones &= ~pair;
          zeros &= ~pair;
          n -= 2;
        } else {
          n -= 1;
        }
      }
      int bit = 0;
      const int first = (i - c) * k + c;
      for (int n = 15; n >= 8; --n) {
        const int32_t u = (ones & (1u << n)) ? level_ : (zeros & (1u << n)) ? -level_ : 0;
        for (int r = 0; r < k; ++r, ++bit) {
          ch.integrator += u;
          const bool one = ch.integrator >= 0;
          ch.integrator += one ? -kFullScale : kFullScale;
          if (one) out[first + (bit / 8) * 2] |= static_cast<uint8_t>(0x80 >> (bit % 8));
        }
      }
      ch.ones = static_cast<uint8_t>(ones);
      ch.zeros = static_cast<uint8_t>(zeros);
    }
  }

 private:
  struct Channel {
    int32_t integrator = 0;
    uint8_t ones = 0;
    uint8_t zeros = 0;
  };
  int32_t level_;
  Channel ch_[2];
};

struct Frame {
  uint16_t left, right;
  uint8_t marker;
};

// The DoP frames the transfer must write for the played bytes of both channels.
std::vector<Frame> ExpectedFrames(const Bytes& left, const Bytes& right, int k,
                                  RemodulatorModel& model) {
  std::vector<Frame> frames;
  for (size_t e = 0; e < left.size(); e += 4) {
    uint8_t in[8];
    for (size_t j = 0; j < 4; ++j) {
      in[2 * j] = e + j < left.size() ? left[e + j] : 0x55;
      in[2 * j + 1] = e + j < left.size() ? right[e + j] : 0x55;
    }
    uint8_t out[16];
    model.Group(in, k, out);
    for (int i = 0; i < 8 * k; i += 4) {
      frames.push_back({static_cast<uint16_t>(out[i] << 8 | out[i + 2]),
                        static_cast<uint16_t>(out[i + 1] << 8 | out[i + 3]), 0});
    }
  }
  return frames;
}

// The DoP frames in `bytes` bytes of frames of size fs.
std::vector<Frame> ParseFrames(const uint8_t* p, size_t bytes, uint32_t fs) {
  std::vector<Frame> frames;
  for (size_t at = 0; at + fs <= bytes; at += fs) {
    const uint8_t* f = p + at;
    if (fs == 8) {
      EXPECT_EQ(f[0], 0);
      EXPECT_EQ(f[4], 0);
      EXPECT_EQ(f[3], f[7]);
      frames.push_back({static_cast<uint16_t>(f[2] << 8 | f[1]),
                        static_cast<uint16_t>(f[6] << 8 | f[5]), f[3]});
    } else {
      EXPECT_EQ(f[2], f[5]);
      frames.push_back({static_cast<uint16_t>(f[1] << 8 | f[0]),
                        static_cast<uint16_t>(f[4] << 8 | f[3]), f[2]});
    }
  }
  return frames;
}

// The frames in the ring between two write positions (the test never reads).
std::vector<Frame> RingFrames(const SampleRing& ring, int32_t from, int32_t to) {
  return ParseFrames(ring.data.get() + from, to - from, ring.blockSize);
}

void ExpectPayload(const std::vector<Frame>& got, const std::vector<Frame>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].left, expected[i].left) << "frame " << i;
    ASSERT_EQ(got[i].right, expected[i].right) << "frame " << i;
  }
}

// No two neighbouring frames of the stream carry the same marker, none another value.
void ExpectAlternation(const std::vector<Frame>& frames) {
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(frames[i].marker == kDopMarkerA || frames[i].marker == kDopMarkerB) << i;
    if (i > 0) {
      ASSERT_NE(frames[i].marker, frames[i - 1].marker) << "frame " << i;
    }
  }
}

Bytes Interleave(const std::vector<Bytes>& channels) {
  Bytes b;
  for (size_t e = 0; e < channels[0].size(); ++e) {
    for (const auto& c : channels) b.push_back(c[e]);
  }
  return b;
}

uint8_t Reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r |= static_cast<uint8_t>(((b >> i) & 1) << (7 - i));
  return r;
}

// A DSD track written to disk and what it must play on each side.
struct Fixture {
  const char* name;
  Bytes file;
  uint32_t rate;
  Bytes left, right;
};

std::vector<Bytes> Channels(int n, size_t bytes, uint32_t seed) {
  std::vector<Bytes> ch;
  for (int c = 0; c < n; ++c) ch.push_back(PatternBytes(bytes, seed + c));
  return ch;
}

Fixture DsdiffStereo64() {
  // 501 frames: the last group has one frame and three of padding; the tag after the
  // sound chunk must not play.
  auto ch = Channels(2, 501, 10);
  return {"dff stereo 2822400",
          MakeDsdiff(2822400, {"SLFT", "SRGT"}, Interleave(ch),
                     {DffChunk("ID3 ", PatternBytes(301, 99))}),
          2822400, ch[0], ch[1]};
}

Fixture Dsdiff51At128() {
  // Left is file channel 2, right file channel 1.
  auto ch = Channels(6, 203, 20);
  return {"dff 5.1 5644800",
          MakeDsdiff(5644800, {"C   ", "SRGT", "SLFT", "LFE ", "LS  ", "RS  "}, Interleave(ch)),
          5644800, ch[2], ch[1]};
}

Fixture WsdMono() {
  WsdLayout s;
  s.channels = 1;
  s.data = PatternBytes(130, 30);
  return {"wsd mono 2822400", MakeWsd(s), 2822400, s.data, s.data};
}

Fixture WsdSixChannels() {
  auto ch = Channels(6, 64, 40);
  WsdLayout s;
  s.rate = 5644800;
  s.channels = 6;
  s.assignment[0] = 0x78;  // left 1, right 3
  s.data = Interleave(ch);
  return {"wsd six channels 5644800", MakeWsd(s), 5644800, ch[1], ch[3]};
}

Fixture DsfLsbFirst() {
  // Two block groups; the count ends three samples into the last byte, whose other
  // bits are padding.
  auto ch = Channels(2, 4100, 50);
  DsfLayout s;
  s.channelData = ch;
  for (auto& c : s.channelData) {
    for (auto& b : c) b = Reversed(b);
  }
  s.sampleCount = 4099 * 8 + 3;
  for (auto& c : ch) {
    c.resize(4100);
    c.back() = static_cast<uint8_t>((c.back() & 0xE0) | (0x55 & 0x1F));
  }
  return {"dsf lsb first 2822400", MakeDsf(s), 2822400, ch[0], ch[1]};
}

Fixture DsfMsbFirstMono() {
  DsfLayout s;
  s.rate = 5644800;
  s.channels = 1;
  s.bitsPerSample = 8;
  s.channelData = {PatternBytes(77, 60)};
  s.sampleCount = 70 * 8;  // the count, not the block, ends the track
  Bytes played(s.channelData[0].begin(), s.channelData[0].begin() + 70);
  return {"dsf msb first mono 5644800", MakeDsf(s), 5644800, played, played};
}

class DsdTransfer : public testing::TestWithParam<OutputVariant> {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override {
    DecodingTrack.store(nullptr);
    FreeRing();
    VolumeStep.store(0);
    PlayerState.store(kIdle);
  }

  // A new empty ring, full volume, and both modulator channels from zero.
  void Fresh() {
    TearDown();
    BuildOutputFormat(GetParam());
    OutputFormatRef.store(&OutputFormat);
    frameSize_ = OutputFormat.nBlockAlign;
    SampleRing* ring = CreateRing(0, frameSize_, 4);
    ASSERT_NE(ring, nullptr);
    ActiveRing.store(ring);
    PlayerState.store(kPlaying);
    VolumeStep.store(0);
    BuildAttenuationTable();
  }

  SampleRing& Ring() { return *ActiveRing.load(); }

  // Opens the fixture as track `index` and transfers it to its end.
  void Play(const Fixture& f, int32_t index, TrackRecord& t) {
    const std::string path = dir_.File(std::string("track") + std::to_string(index));
    ASSERT_TRUE(WriteBytes(path, f.file));
    t.SetPath(path.c_str());
    ASSERT_EQ(OpenTrack(t), 0);
    t.index = index;
    DecodingTrack.store(&t);
    const size_t groups = (f.left.size() + 3) / 4;
    size_t calls = 0;
    while (TransferDsd()) ASSERT_LE(++calls, groups);
    EXPECT_EQ(t.remainingLength, 0u);
  }

  TempDir dir_;
  uint32_t frameSize_ = 0;
};

TEST_P(DsdTransfer, DopPayloadMatchesTheModel) {
  const std::vector<Fixture> fixtures{DsdiffStereo64(), Dsdiff51At128(), WsdMono(),
                                      WsdSixChannels(), DsfLsbFirst(),   DsfMsbFirstMono()};
  for (const auto& f : fixtures) {
    for (uint32_t step : {0u, 6u}) {
      SCOPED_TRACE(testing::Message() << f.name << ", volume step " << step);
      Fresh();
      VolumeStep.store(step);
      RemodulatorModel model(step == 0 ? kFullScale : kLevelStep6);
      TrackRecord t;
      Play(f, 0, t);
      if (HasFatalFailure()) return;
      const int k = f.rate == 2822400 ? 2 : 1;
      const auto expected = ExpectedFrames(f.left, f.right, k, model);
      const auto got = RingFrames(Ring(), 0, Ring().writePos.load());
      ExpectPayload(got, expected);
      ExpectAlternation(got);
      // The end records the next track's mark at the end of this track's data.
      EXPECT_EQ(Ring().marks[1].track.load(), 1);
      EXPECT_EQ(Ring().marks[1].distance.load(), Ring().writePos.load());
    }
  }
}

TEST_P(DsdTransfer, MarkersContinueAcrossTracks) {
  // A PCM frame, then two DSD tracks, then another PCM frame: one alternation.
  auto pcmFrame = [&] {
    uint8_t frame[8];
    PackDopFrame(frame, frameSize_, 0x6969, 0x9696, NextDopMarker());
    ASSERT_EQ(WriteRing(Ring(), frame, frameSize_), frameSize_);
  };
  pcmFrame();
  TrackRecord a, b;
  Play(WsdMono(), 1, a);
  const int32_t endOfA = Ring().writePos.load();
  Play(Dsdiff51At128(), 2, b);
  pcmFrame();
  ExpectAlternation(RingFrames(Ring(), 0, Ring().writePos.load()));
  EXPECT_EQ(Ring().marks[2].track.load(), 2);
  EXPECT_EQ(Ring().marks[2].distance.load(), endOfA);
  EXPECT_EQ(Ring().marks[3].track.load(), 3);
}

TEST_P(DsdTransfer, LeavingPlaybackWithAFullRingReadsNothing) {
  const Fixture f = DsdiffStereo64();
  const std::string path = dir_.File("full");
  ASSERT_TRUE(WriteBytes(path, f.file));
  TrackRecord t;
  t.SetPath(path.c_str());
  ASSERT_EQ(OpenTrack(t), 0);
  DecodingTrack.store(&t);
  const uint8_t filler[8] = {};
  while (FreeSpace(Ring()) >= 32) WriteRing(Ring(), filler, frameSize_);
  const long position = std::ftell(t.file.get());
  for (int32_t state : {kIdle, kStandby, kStopping}) {
    PlayerState.store(state);
    EXPECT_FALSE(TransferDsd());
  }
  EXPECT_EQ(std::ftell(t.file.get()), position);
  EXPECT_EQ(t.dsdBytesLeft, 1002u);
  EXPECT_EQ(Ring().marks[1].track.load(), -1);
}

TEST_P(DsdTransfer, LittleRoomTakesWholeGroupsAndLosesNothing) {
  // Before every call the ring is left with room for a few groups only (the bytes
  // behind the writer count as unread); each call's bytes are collected.
  const Fixture f = Dsdiff51At128();
  const std::string path = dir_.File("little room");
  ASSERT_TRUE(WriteBytes(path, f.file));
  TrackRecord t;
  t.SetPath(path.c_str());
  ASSERT_EQ(OpenTrack(t), 0);
  DecodingTrack.store(&t);
  SampleRing& ring = Ring();
  const int32_t emptyRoom = FreeSpace(ring);
  const uint32_t groupBytes = 2 * frameSize_;  // 5644800 Hz: two frames a group
  Bytes written;
  for (int call = 0;; ++call) {
    ASSERT_LT(call, 1000);
    const int32_t room = 32 + call * 37 % 200;
    const int32_t w = ring.writePos.load();
    ring.readPos.store((w - (emptyRoom - room) + ring.capacity) % ring.capacity);
    ASSERT_EQ(FreeSpace(ring), room);
    if (!TransferDsd()) break;
    const int32_t n = (ring.writePos.load() - w + ring.capacity) % ring.capacity;
    ASSERT_LE(n, room);
    ASSERT_EQ(n % groupBytes, 0u);
    for (int32_t i = 0; i < n; ++i) written.push_back(ring.data[(w + i) % ring.capacity]);
  }
  RemodulatorModel model(kFullScale);
  ExpectPayload(ParseFrames(written.data(), written.size(), frameSize_),
                ExpectedFrames(f.left, f.right, 1, model));
}

INSTANTIATE_TEST_SUITE_P(FrameSizes, DsdTransfer,
                         testing::Values(OutputVariant::kPacked24, OutputVariant::kInt32),
                         [](const auto& info) {
                           return info.param == OutputVariant::kPacked24 ? "Packed24" : "Int32";
                         });

}  // namespace
}  // namespace sorel::test
