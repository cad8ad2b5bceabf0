// The WSD reader: the channel assignment table, the lengths from the header, and the
// refusals of short, hostile and unplayable headers.
#include <gtest/gtest.h>

#include <vector>

#include "dsd/reader_fixture.h"

namespace sorel::test {
namespace {

WsdLayout Assigned(uint8_t channels, std::vector<uint8_t> assignment, size_t frames = 8) {
  WsdLayout s;
  s.channels = channels;
  for (int i = 0; i < 4; ++i) s.assignment[i] = assignment[i];
  s.data = PatternBytes(frames * channels, channels);
  return s;
}

TEST(WsdReader, ChannelAssignment) {
  struct Case {
    uint8_t channels;
    std::vector<uint8_t> assignment;
    int result;
    int32_t left, right;
  };
  const std::vector<Case> cases{
      {2, {0, 0, 0, 0}, 0, 0, 1},     // all zero: the front pair
      {1, {0, 0, 0, 0}, 0, 0, 0},     // mono plays on both sides
      {6, {0x44, 0, 0, 0}, 0, 0, 1},
      {6, {0x74, 0, 0, 0}, 0, 0, 3},  // 0x40 0x20 0x10 0x04
      {6, {0x28, 0, 0, 0}, 0, 0, 1},
      {6, {0x38, 0, 0, 0}, 0, 0, 2},
      {6, {0x68, 0, 0, 0}, 0, 1, 2},
      {6, {0x78, 0, 0, 0}, 0, 1, 3},
      {6, {0xC4, 0xFF, 0, 0}, 0, 0, 1},  // other bits and bytes are not looked at
      {6, {0x40, 0, 0, 0}, -1, 0, 0},
      {6, {0, 0, 0, 1}, -1, 0, 0},
      {6, {0, 0x10, 0, 0}, -1, 0, 0},
      {2, {0x74, 0, 0, 0}, -1, 0, 0},  // right slot 3 lies outside a two-byte frame
      {3, {0x78, 0, 0, 0}, -1, 0, 0},
      {9, {0, 0, 0, 0}, -1, 0, 0},
      {0, {0, 0, 0, 0}, -1, 0, 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.channels) << " channels, F " << int(c.assignment[0]));
    WsdLayout s = Assigned(c.channels, c.assignment);
    TrackRecord t;
    ASSERT_EQ(ReadBytes(ReadWsdHeader, MakeWsd(s), t, dir), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(t.fileChannels, c.channels);
    EXPECT_EQ(t.channelMap[0], c.left);
    EXPECT_EQ(t.channelMap[1], c.right);
    EXPECT_EQ(t.streamFormat.nSamplesPerSec, 2822400u);
    EXPECT_EQ(BytesAtPosition(t, s.data.size()), s.data);
  }
}

TEST(WsdReader, LengthsFromTheHeader) {
  struct Case {
    const char* name;
    uint8_t channels;
    size_t dataBytes;                  // really in the file
    std::optional<uint64_t> fileSize;  // stated
    uint64_t totalLength;
    uint64_t bytesLeft;
  };
  const std::vector<Case> cases{
      {"stereo", 2, 1000, std::nullopt, 4000, 1000},
      {"six channels", 6, 1000, std::nullopt, 1333, 1000},
      {"stated size beyond the real end", 2, 1000, 2048 + 5000, 20000, 1000},
      {"stated size short of the real end", 2, 1000, 2048 + 10, 40, 10},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WsdLayout s;
    s.channels = c.channels;
    s.data = PatternBytes(c.dataBytes, 7);
    s.fileSize = c.fileSize;
    TrackRecord t;
    ASSERT_EQ(ReadBytes(ReadWsdHeader, MakeWsd(s), t, dir), 0);
    EXPECT_EQ(t.totalLength, c.totalLength);
    EXPECT_EQ(t.dsdBytesLeft, c.bytesLeft);
  }
}

TEST(WsdReader, RefusesShortAndHostileHeaders) {
  WsdLayout good;
  good.data = PatternBytes(64, 8);
  const Bytes file = MakeWsd(good);

  WsdLayout startPastEnd = good;  // data start beyond the real end of the file
  startPastEnd.dataStart = 100000;
  Bytes startPastEndBytes = MakeWsd(startPastEnd);
  startPastEndBytes.resize(3000);
  WsdLayout startPastSize = good;  // stated file size before the data start
  startPastSize.fileSize = 100;

  ExpectRefused(ReadWsdHeader, {
      {"51 bytes", Bytes(file.begin(), file.begin() + 51)},
      {"other magic", [&] { Bytes b = file; b[0] = '2'; return b; }()},
      {"data start past the end of the file", startPastEndBytes},
      {"stated size before the data start", MakeWsd(startPastSize)},
      {"empty", Bytes{}},
  });
  // Cuts inside the header or before the data start.
  ExpectCutsRefused(ReadWsdHeader, file, 0, good.dataStart, 7);
}

TEST(WsdReader, AnyRateIsLeftToSourceOpening) {
  WsdLayout s;
  s.rate = 44100;
  s.data = PatternBytes(16, 9);
  TempDir dir;
  TrackRecord t;
  ASSERT_EQ(ReadBytes(ReadWsdHeader, MakeWsd(s), t, dir), 0);
  EXPECT_EQ(t.streamFormat.nSamplesPerSec, 44100u);
}

}  // namespace
}  // namespace sorel::test
