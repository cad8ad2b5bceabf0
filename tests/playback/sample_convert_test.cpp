// Conversion of every sample encoding to floats.
#include "pipeline/sample_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sources/track.h"

namespace sorel {
namespace {

// Feeds raw bytes for each encoding in a table to ConvertSample and compares the float that comes
// back with an exact expected value. BytesPerSample is checked on the same rows, so the table also
// ties each encoding to its width. A second test sends a small stereo block through ConvertFrames
// to check frame count and channel order.
struct SampleCase {
  const char* name;
  int32_t encoding;
  std::vector<uint8_t> bytes;
  float expected;
};

TEST(SampleConvert, EveryEncoding) {
  // One step of a 16-bit sample: 0x7FFF is 32767/32768, which is 1 - q15. Such powers of two have
  // exact float forms, which is why the test can compare with EXPECT_EQ and no tolerance.
  const float q15 = std::ldexp(1.0f, -15);
  const float q23 = std::ldexp(1.0f, -23);
  const SampleCase cases[] = {
      {"s16le min", kS16Le, {0x00, 0x80}, -1.0f},
      {"s16le max", kS16Le, {0xFF, 0x7F}, 1.0f - q15},
      {"s16be min", kS16Be, {0x80, 0x00}, -1.0f},
      {"s16be -1 lsb", kS16Be, {0xFF, 0xFF}, -q15},
      {"u16le zero", kU16Le, {0x00, 0x80}, 0.0f},
      {"u16le min", kU16Le, {0x00, 0x00}, -1.0f},
      {"u16be max", kU16Be, {0xFF, 0xFF}, 1.0f - q15},
      {"s8 min", kS8, {0x80}, -1.0f},
      {"s8 half", kS8, {0x40}, 0.5f},
      {"u8 min", kU8, {0x00}, -1.0f},
      {"u8 zero", kU8, {0x80}, 0.0f},
      {"u8 max", kU8, {0xFF}, 127.0f / 128.0f},
      {"s32le min", kS32Le, {0x00, 0x00, 0x00, 0x80}, -1.0f},
      {"s32le half", kS32Le, {0x00, 0x00, 0x00, 0x40}, 0.5f},
      {"s32be half", kS32Be, {0x40, 0x00, 0x00, 0x00}, 0.5f},
      {"s24le min", kS24Le, {0x00, 0x00, 0x80}, -1.0f},
      {"s24le -1 lsb", kS24Le, {0xFF, 0xFF, 0xFF}, -q23},
      {"s24be half", kS24Be, {0x40, 0x00, 0x00}, 0.5f},
      {"u24le zero", kU24Le, {0x00, 0x00, 0x80}, 0.0f},
      {"u24le min", kU24Le, {0x00, 0x00, 0x00}, -1.0f},
      {"u24be half", kU24Be, {0xC0, 0x00, 0x00}, 0.5f},
      {"f32be", kF32Be, {0x3E, 0x80, 0x00, 0x00}, 0.25f},
      {"f32le", kF32Le, {0x00, 0x00, 0x80, 0x3E}, 0.25f},
      {"f64be", kF64Be, {0xBF, 0xE0, 0, 0, 0, 0, 0, 0}, -0.5f},
      {"f64le", kF64Le, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}, 0.5f},
      // Float files may hold what the modulators cannot take.
      {"f32le nan", kF32Le, {0x00, 0x00, 0xC0, 0x7F}, 0.0f},
      {"f32le inf", kF32Le, {0x00, 0x00, 0x80, 0x7F}, 0.0f},
      {"f32le over", kF32Le, {0x00, 0x00, 0x00, 0x40}, 1.0f},
      {"f64le under", kF64Le, {0, 0, 0, 0, 0, 0, 0x08, 0xC0}, -1.0f},
      {"f64be nan", kF64Be, {0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, 0.0f},
  };
  for (const SampleCase& c : cases) {
    // This stops the test on a mismatch because ConvertSample gets only a pointer and no length; a
    // row with too few bytes would be read past its end.
    ASSERT_EQ(static_cast<size_t>(BytesPerSample(c.encoding)), c.bytes.size()) << c.name;
    EXPECT_EQ(ConvertSample(c.bytes.data(), c.encoding), c.expected) << c.name;
  }
}

TEST(SampleConvert, FramesKeepLeftRightOrder) {
  // Two frames of signed 24-bit little-endian: (0.5, -0.5), (0.25, -1.0).
  const uint8_t block[] = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x20, 0x00, 0x00, 0x80};
  // 9 lies outside the range of a sample, so a slot that ConvertFrames did not write would show.
  float out[4] = {9, 9, 9, 9};
  // The count is in frames: 2 frames of 2 channels at 3 bytes use the 12 bytes.
  ConvertFrames(block, 2, kS24Le, out);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], -0.5f);
  EXPECT_EQ(out[2], 0.25f);
  EXPECT_EQ(out[3], -1.0f);
}

}  // namespace
}  // namespace sorel
