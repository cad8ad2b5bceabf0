// Whole playbacks into the DSD file recorder: what reaches the device, frame for frame
// and in pitch and level.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <utility>

#include "output/output_format.h"
#include "output/recorder/recorder.h"
#include "playback/playback_support.h"
#include "player/player_state.h"
#include "sorel.h"

namespace sorel::test {
namespace {

constexpr double kTone = 1000.0;
constexpr double kAmplitude = 0.5;
const std::string kToneExpr = "0.5*sin(2*PI*1000*t)";
// Where tone levels are measured in the half-second recordings (at 44100 Hz): clear
// of the filters' start and end.
constexpr size_t kFrom = 8820, kTo = 19845;

class RecordedPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRecorderMarkerFaults();
    SetVolume(0);
  }
  void TearDown() override { SetVolume(0); }
  TempDir dir_;
};

TEST_F(RecordedPlayback, GaplessListOfThreeFormatsWithQueriesAlongside) {
  // Own WAV reader at 44.1 kHz; FLAC through the decoder (planar output) at 88.2 kHz;
  // AIFF through FFmpeg's PCM packets at 176.4 kHz.
  const std::string a = dir_.File("a.wav"), b = dir_.File("b.flac"), c = dir_.File("c.aiff");
  ASSERT_TRUE(MakeAudio(a, 44100, 0.3, "-c:a pcm_s16le", kToneExpr));
  ASSERT_TRUE(MakeAudio(b, 88200, 0.3, "-c:a flac -sample_fmt s32 -bits_per_raw_sample 24", kToneExpr));
  ASSERT_TRUE(MakeAudio(c, 176400, 0.3, "-c:a pcm_s16be", kToneExpr));
  const int64_t expected = 8 * 13230 + 4 * 26460 + 2 * 52920;

  // Both device frame sizes: 8 bytes (the default), and 6 for 24-bit packed.
  for (const auto& [bits, frameSize] : {std::pair{"-bit=32", 8}, std::pair{"-bit=24", 6}}) {
    SCOPED_TRACE(bits);
    ResetRecorderMarkerFaults();
    const std::string dff = dir_.File(std::string("out") + bits + ".dff");
    ASSERT_EQ(Request({"test", bits, "-D", "file:" + dff, "0", a, b, c}), 0);
    std::vector<int32_t> seen;
    int32_t queries = 0;
    while (PlayerState.load() != kIdle) {
      const int32_t index = CurrentTrackIndex.load();
      if (seen.empty() || seen.back() != index) seen.push_back(index);
      FileSpec info{};
      if (GetFileSpecUtf8(b.c_str(), &info) == 0 && info.sampleRate == 88200) ++queries;
      DeviceCount();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(LastError.load(), 0);
    EXPECT_EQ(OutputFormat.nBlockAlign, frameSize);
    EXPECT_GT(queries, 0);
    EXPECT_EQ(RecordedFrames(dff), expected);
    EXPECT_EQ(RecorderMarkerFaults(), 0u);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 2);
  }
}

TEST_F(RecordedPlayback, ToneKeepsItsPitchAndLevelAtEveryRate) {
  struct Case {
    int rate;
    const char* codec;
    double gain;  // of the path: 0.9 in the modulator, and 0.9 more on the 44.1 kHz filter path
  } const cases[] = {
      {44100, "-c:a pcm_s16le", 0.81},
      {48000, "-c:a flac", 0.9},
      {96000, "-c:a pcm_s24le", 0.9},
      {22050, "-c:a pcm_s16le", 0.81},  // raised to 44.1 kHz
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rate);
    const std::string src = dir_.File("tone" + std::to_string(k.rate) + (k.rate == 48000 ? ".flac" : ".wav"));
    ASSERT_TRUE(MakeAudio(src, k.rate, 0.5, k.codec, kToneExpr));
    const std::string dff = dir_.File("tone" + std::to_string(k.rate) + ".dff");
    ASSERT_EQ(Record(dff, {src}), 0);
    const std::vector<float> pcm = DecodeChannel(dff, 0);
    ASSERT_GT(pcm.size(), 20000u);
    const size_t from = kFrom, to = kTo;
    const double level = ToneLevel(pcm, kTone, 44100, from, to);
    EXPECT_NEAR(level, kAmplitude * k.gain, 0.02 * kAmplitude);
    // Played at a wrong rate the tone would stand at 1000 * 44100 / rate or its
    // inverse; images of a raised track at rate - 1000.
    for (double wrong : {1000.0 * 44100 / k.rate, 1000.0 * k.rate / 44100, 22050.0 - 1000.0}) {
      if (std::abs(wrong - kTone) < 20) continue;
      EXPECT_LT(ToneLevel(pcm, wrong, 44100, from, to), 0.01 * level) << wrong;
    }
  }
}

TEST_F(RecordedPlayback, MonoOnBothSidesAndTheFrontPairOfSurround) {
  const std::string other = "0.5*sin(2*PI*3000*t)";
  const std::string surround = kToneExpr + "|" + kToneExpr + "|" + other + "|" + other + "|" + other + "|" + other;
  struct Case {
    const char* name;
    std::string command;
  } const cases[] = {
      {"mono.wav", "-i \"aevalsrc=" + kToneExpr + ":s=44100:d=0.5\" -c:a pcm_s16le"},
      {"mono.flac", "-i \"aevalsrc=" + kToneExpr + ":s=44100:d=0.5\" -c:a flac"},
      // Decoded frames of 16384 six-channel 32-bit samples (393216 bytes each): staged
      // in many pieces, and larger than a 288000-byte decode buffer would hold.
      {"surround.flac", "-i \"aevalsrc=" + surround + ":s=44100:d=0.5:channel_layout=5.1\" -c:a flac -frame_size 16384"},
      {"surround.wav", "-i \"aevalsrc=" + surround + ":s=44100:d=0.5:channel_layout=5.1\" -c:a pcm_s24le"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = dir_.File(c.name);
    ASSERT_TRUE(RunTool("ffmpeg -nostdin -y -f lavfi " + c.command + " \"" + src + "\""));
    const std::string dff = dir_.File(std::string(c.name) + ".dff");
    ASSERT_EQ(Record(dff, {src}), 0);
    EXPECT_EQ(RecordedFrames(dff), 8 * 22050);
    EXPECT_EQ(RecorderMarkerFaults(), 0u);
    for (int channel : {0, 1}) {
      const std::vector<float> pcm = DecodeChannel(dff, channel);
      const double level = ToneLevel(pcm, kTone, 44100, kFrom, kTo);
      EXPECT_NEAR(level, kAmplitude * 0.81, 0.02 * kAmplitude) << channel;
      EXPECT_LT(ToneLevel(pcm, 3000, 44100, kFrom, kTo), 0.01 * level) << channel;
    }
  }
}

TEST_F(RecordedPlayback, DamagedTrackEndsEarlyAndTheListGoesOn) {
  const std::string good = dir_.File("good.wav");
  ASSERT_TRUE(MakeAudio(good, 44100, 0.25, "-c:a pcm_s16le", kToneExpr));
  struct Case {
    const char* name;
    const char* codec;
    bool garbage;  // true: bytes in the middle overwritten; false: the file cut short
  } const cases[] = {
      {"garbled.flac", "-c:a flac", true},
      {"cut.flac", "-c:a flac", false},
      {"cut.wav", "-c:a pcm_s24le", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = dir_.File(c.name);
    ASSERT_TRUE(MakeAudio(bad, 44100, 0.5, c.codec, kToneExpr));
    const auto size = std::filesystem::file_size(bad);
    if (c.garbage) {
      std::FILE* f = std::fopen(bad.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      std::fseek(f, static_cast<long>(size / 2), SEEK_SET);
      for (int i = 0; i < 4096; ++i) std::fputc((i * 7919) & 0xFF, f);
      std::fclose(f);
    } else {
      std::filesystem::resize_file(bad, size / 2);
    }
    const std::string dff = dir_.File(std::string(c.name) + ".dff");
    ASSERT_EQ(Record(dff, {bad, good}), 0);
    const int64_t frames = RecordedFrames(dff);
    EXPECT_GE(frames, 8 * 11025);              // the good track whole
    EXPECT_LT(frames, 8 * (22050 + 11025));    // the damaged one not
    EXPECT_EQ(RecorderMarkerFaults(), 0u);
  }
}

TEST_F(RecordedPlayback, VolumeAppliesAndStaysForTheNextPlayback) {
  const std::string src = dir_.File("tone.flac");
  ASSERT_TRUE(MakeAudio(src, 48000, 0.5, "-c:a flac", kToneExpr));
  EXPECT_EQ(SetVolume(-6), -6);  // six steps halve the level
  for (int playback = 0; playback < 2; ++playback) {
    SCOPED_TRACE(playback);
    const std::string dff = dir_.File("vol" + std::to_string(playback) + ".dff");
    ASSERT_EQ(Record(dff, {src}), 0);
    const double level = ToneLevel(DecodeChannel(dff, 1), kTone, 44100, kFrom, kTo);
    EXPECT_NEAR(level, kAmplitude * 0.9 * 0.5, 0.02 * kAmplitude);
    EXPECT_EQ(GetVolume(), -6);
  }
}

}  // namespace
}  // namespace sorel::test
