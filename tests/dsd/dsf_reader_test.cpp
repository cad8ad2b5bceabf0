// The DSF reader: the fields it leaves for the transfer, and the refusal of malformed
// and hostile headers.
#include <gtest/gtest.h>

#include <vector>

#include "dsd/reader_fixture.h"

namespace sorel::test {
namespace {

// Describes DSF files as layouts, turns them into bytes and checks what ReadDsfHeader makes of
// them. Accepted layouts must yield the rate, channel pair, lengths and bit order, with the file
// left at the sound data. Refused ones differ from a small stereo file by a changed layout field
// or by one byte patched after writing, and truncated copies follow at the end.
DsfLayout WithChannels(uint32_t channels, size_t bytesPerChannel) {
  DsfLayout s;
  s.channels = channels;
  // The channel number seeds the pattern, which lets the data comparison tell channel 0 from the
  // others.
  for (uint32_t c = 0; c < channels; ++c) s.channelData.push_back(PatternBytes(bytesPerChannel, c));
  return s;
}

TEST(DsfReader, AcceptsWithTheFieldsOfTheTransfer) {
  struct Case {
    const char* name;
    DsfLayout layout;
    uint32_t rate;
    int32_t left, right;
    // totalLength counts samples per channel, bytesLeft the sound bytes of all channels without
    // the fill of the blocks: six channels of 5000 bytes give 40000 and 30000.
    uint64_t totalLength, bytesLeft;
    uint32_t lsbFirst;
  };
  DsfLayout mono = WithChannels(1, 100);
  DsfLayout six = WithChannels(6, 5000);  // two block groups
  six.rate = 5644800;
  DsfLayout msbFirst = WithChannels(2, 100);
  msbFirst.bitsPerSample = 8;
  DsfLayout partial = WithChannels(2, 100);
  // 795 = 99 * 8 + 3, so the byte count rounds up to 100 per channel and bytesLeft stays 200.
  partial.sampleCount = 795;  // the last byte holds three samples
  const std::vector<Case> cases{
      {"stereo", WithChannels(2, 100), 2822400, 0, 1, 800, 200, 1},
      {"mono on both sides", mono, 2822400, 0, 0, 800, 100, 1},
      {"six channels", six, 5644800, 0, 1, 40000, 30000, 1},
      {"eight bits, earliest first", msbFirst, 2822400, 0, 1, 800, 200, 0},
      {"sample count inside the last byte", partial, 2822400, 0, 1, 795, 200, 1},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrackRecord t;
    ASSERT_EQ(ReadBytes(ReadDsfHeader, MakeDsf(c.layout), t, dir), 0);
    EXPECT_EQ(t.streamFormat.nSamplesPerSec, c.rate);
    EXPECT_EQ(t.fileChannels, static_cast<int32_t>(c.layout.channels));
    EXPECT_EQ(t.channelMap[0], c.left);
    EXPECT_EQ(t.channelMap[1], c.right);
    EXPECT_EQ(t.totalLength, c.totalLength);
    EXPECT_EQ(t.dsdBytesLeft, c.bytesLeft);
    EXPECT_EQ(t.dsfLsbFirst, c.lsbFirst);
    EXPECT_EQ(t.dsfBlockSize, 4096u);
    // The file stands at the first block of channel 0.
    EXPECT_EQ(BytesAtPosition(t, 100), Bytes(c.layout.channelData[0].begin(),
                                             c.layout.channelData[0].begin() + 100));
  }
}

TEST(DsfReader, RefusesMalformedAndHostileHeaders) {
  auto with = [](auto change) {
    DsfLayout s = WithChannels(2, 64);
    change(s);
    return MakeDsf(s);
  };
  // Reaches bytes that are changed after the file is built. The DSD chunk takes 28 bytes and fmt
  // 52, so fmt starts at 28 and data at 80; sizes are little-endian, which makes offset 4 the low
  // byte of the first one.
  auto patched = [](size_t offset, uint8_t value) {
    Bytes b = MakeDsf(WithChannels(2, 64));
    b[offset] = value;
    return b;
  };
  // One 4096-byte block holds 32768 samples, so 4096 * 8 + 1 is the first count that does not fit.
  // A count of 2^64 - 1 would wrap to 6 if 7 were added to round it up to bytes.
  ExpectRefused(ReadDsfHeader, {
      {"no channels", with([](DsfLayout& s) { s.channels = 0; })},
      {"seven channels", with([](DsfLayout& s) { s.channels = 7; })},
      {"255 channels", with([](DsfLayout& s) { s.channels = 255; })},
      {"block size 0", with([](DsfLayout& s) { s.blockSize = 0; })},
      {"block size 2048", with([](DsfLayout& s) { s.blockSize = 2048; })},
      {"four bits per sample", with([](DsfLayout& s) { s.bitsPerSample = 4; })},
      {"format version 2", with([](DsfLayout& s) { s.formatVersion = 2; })},
      {"compressed format", with([](DsfLayout& s) { s.formatId = 1; })},
      {"data size past the end of the file", with([](DsfLayout& s) { s.dataSize = 1u << 20; })},
      {"data size below its header", with([](DsfLayout& s) { s.dataSize = 4; })},
      {"data size 2^64 - 1", with([](DsfLayout& s) { s.dataSize = ~0ull; })},
      {"more samples than blocks", with([](DsfLayout& s) { s.sampleCount = 4096 * 8 + 1; })},
      {"sample count 2^64 - 1", with([](DsfLayout& s) { s.sampleCount = ~0ull; })},
      {"header chunk size", patched(4, 29)},
      {"fmt chunk size", patched(28 + 4, 53)},
      {"no fmt chunk", patched(28, 'x')},
      {"no data chunk", patched(28 + 52, 'x')},
      {"DSDIFF magic", MakeDsdiff(2822400, {"SLFT", "SRGT"}, Bytes(8, 0))},
  });
  // Every cut through the headers, then cuts through the one block group.
  const Bytes file = MakeDsf(WithChannels(2, 64));
  ExpectCutsRefused(ReadDsfHeader, file, 0, 100, 1);
  // Each channel has only 64 real bytes in its 4096-byte block, so the later cuts remove nothing
  // but fill. They must be refused all the same.
  ExpectCutsRefused(ReadDsfHeader, file, 100, file.size(), 509);
}

}  // namespace
}  // namespace sorel::test
