// The three device format variants.
#include <gtest/gtest.h>

#include <cstring>

#include "output/output_format.h"

namespace sorel {
namespace {

TEST(OutputFormat, Variants) {
  const struct {
    OutputVariant variant;
    uint16_t blockAlign;
    uint16_t bits;
    // Container size, not precision: two channels of 24 bits give a 6-byte frame, two of 32 bits
    // give 8.
    uint16_t validBits;
    // Frame size times rate: 2116800 / 6 and 2822400 / 8 both come to 352800 frames a second.
    uint32_t bytesPerSecond;
  } cases[] = {
      {OutputVariant::kPacked24, 6, 24, 24, 2116800},
      {OutputVariant::kInt32, 8, 32, 32, 2822400},
      {OutputVariant::kPacked24In32, 8, 32, 24, 2822400},
  };
  const uint8_t pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                           0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  for (const auto& c : cases) {
    // Traces read 624, 832 and 824, so the two variants with 8-byte frames stay distinguishable.
    SCOPED_TRACE(c.blockAlign * 100 + c.validBits);
    // Something left over from another variant must not survive.
    std::memset(&OutputFormat, 0xEE, sizeof OutputFormat);
    BuildOutputFormat(c.variant);
    const WaveFormat& f = OutputFormat;
    EXPECT_EQ(f.wFormatTag, kWaveFormatExtensible);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, static_cast<uint32_t>(OutputRate));
    EXPECT_EQ(f.nAvgBytesPerSec, c.bytesPerSecond);
    EXPECT_EQ(f.nBlockAlign, c.blockAlign);
    EXPECT_EQ(f.wBitsPerSample, c.bits);
    // Counts the bytes after cbSize itself: 2 for the valid bits, 4 for the channel mask, 16 for
    // the subformat.
    EXPECT_EQ(f.cbSize, 22);
    EXPECT_EQ(f.wValidBitsPerSample, c.validBits);
    EXPECT_EQ(f.dwChannelMask, 3u);
    EXPECT_EQ(std::memcmp(f.subFormat, pcm, sizeof pcm), 0);
  }
}

// Only the negotiation with a device points the reference at the record.
TEST(OutputFormat, BuildingLeavesTheReferenceAlone) {
  // The reference is global, so a test run earlier in the same process must have reset it to null,
  // as DopContinuity does in TearDown.
  EXPECT_EQ(OutputFormatRef.load(), nullptr);
  BuildOutputFormat(OutputVariant::kInt32);
  EXPECT_EQ(OutputFormatRef.load(), nullptr);
}

}  // namespace
}  // namespace sorel
