// A whole playback through alsa-lib, into a "file" PCM over "null": the device gets
// DoP with unbroken marker alternation, the tracks' data between idle frames.
#include <gtest/gtest.h>

#include <fstream>

#include "output/output_format.h"
#include "playback/playback_support.h"
#include "support/alsa_test_config.h"

namespace sorel::test {
namespace {

TEST(AlsaPlayback, ListIntoAFilePcm) {
  TempDir dir;
  const std::string capture = dir.File("capture.raw");
  AlsaTestConfig config(dir.File("asound.conf"), capture);
  const std::string a = dir.File("a.wav"), b = dir.File("b.flac");
  ASSERT_TRUE(MakeAudio(a, 44100, 0.2, "-c:a pcm_s24le", "0.5*sin(2*PI*1000*t)"));
  ASSERT_TRUE(MakeAudio(b, 96000, 0.2, "-c:a flac", "0.5*sin(2*PI*1000*t)"));

  ASSERT_EQ(Request({"test", "-bit=24", "-L", "0", "-D", kCapturePcmDescription, "0", a, b}), 0);
  ASSERT_TRUE(WaitForState(kIdle));
  ASSERT_EQ(LastError.load(), 0);
  ASSERT_EQ(OutputFormat.nBlockAlign, 6);

  std::ifstream in(capture, std::ios::binary);
  const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(stream.size() % 6, 0u);
  const size_t frames = stream.size() / 6;
  const size_t data = 8 * 8820 + 3675 * 19200 / 1000;  // 19200 frames at 3.675 each
  EXPECT_GE(frames, data);
  uint8_t last = 0;
  size_t busy = 0;  // frames whose DSD bytes are not the idle pattern
  for (size_t f = 0; f < frames; ++f) {
    const uint8_t* frame = stream.data() + 6 * f;
    ASSERT_TRUE(frame[2] == 0x05 || frame[2] == 0xFA) << f;
    ASSERT_EQ(frame[5], frame[2]) << f;
    ASSERT_NE(frame[2], last) << f;
    last = frame[2];
    if (frame[0] != 0x55 || frame[1] != 0x55 || frame[3] != 0x55 || frame[4] != 0x55) ++busy;
  }
  EXPECT_GT(busy, data * 9 / 10);
  EXPECT_LE(busy, data + 1);
}

}  // namespace
}  // namespace sorel::test
