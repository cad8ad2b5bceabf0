// The attenuation table, PcmToDsd16 and RemodulateDsd at their defined values, the
// volume, mute, and inputs that would overflow the loop.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "pipeline/modulators.h"
#include "pipeline/pcm_modulator_kernels.h"
#include "player/player_state.h"

namespace sorel {
namespace {

class Modulators : public testing::Test {
 protected:
  void SetUp() override {
    VolumeStep.store(0);
    BuildAttenuationTable();
  }
  void TearDown() override { VolumeStep.store(0); }

  // Runs `groups` groups of the same input bytes and returns all output bytes.
  static std::vector<uint8_t> Remodulate(const std::array<uint8_t, 8>& in, int k, int groups) {
    std::vector<uint8_t> out(static_cast<size_t>(8 * k * groups));
    for (int g = 0; g < groups; ++g) RemodulateDsd(in.data(), out.data() + 8 * k * g, k);
    return out;
  }
  static std::array<uint8_t, 8> Fill(uint8_t b) {
    std::array<uint8_t, 8> a;
    a.fill(b);
    return a;
  }
};

TEST_F(Modulators, AttenuationTableEntries) {
  const struct {
    int step;
    int32_t level;
  } cases[] = {{0, 956595214}, {5, 536870912}, {6, 478297607}, {47, 4194304}};
  for (const auto& c : cases) EXPECT_EQ(AttenuationTable[c.step], c.level) << "step " << c.step;
  for (int i = 1; i < kAttenuationSteps; ++i) {
    const double ratio = static_cast<double>(AttenuationTable[i]) / AttenuationTable[i - 1];
    EXPECT_NEAR(ratio, std::pow(2.0, -1.0 / 6), 1e-6) << "step " << i;
  }
}

TEST_F(Modulators, BuildingTheTableResetsBothChannels) {
  const std::array<uint8_t, 8> in{0xF3, 0x1C, 0x0F, 0xE8, 0x33, 0x99, 0x70, 0x0E};
  std::array<uint8_t, 8> out;
  RemodulateDsd(in.data(), out.data(), 1);
  PcmToDsd16(0, 0.3f);
  BuildAttenuationTable();
  for (const auto& c : DsdChannels) {
    EXPECT_EQ(c.integrator, 0);
    EXPECT_EQ(c.pendingOnes, 0);
    EXPECT_EQ(c.pendingZeros, 0);
  }
}

TEST_F(Modulators, SilenceFromRestIsTheIdleAlternation) {
  EXPECT_EQ(PcmToDsd16(0, 0.0f), 0xAAAAu);
  EXPECT_EQ(PcmToDsd16(1, 0.0f), 0xAAAAu);
  EXPECT_EQ(DsdChannels[0].integrator, 0);
}

// The density of ones follows the drive: (1 + 0.9 * x * level / fullScale) / 2.
TEST_F(Modulators, PcmDensityFollowsSampleAndVolume) {
  const struct {
    float sample;
    uint32_t step;
  } cases[] = {{0.5f, 0}, {-0.5f, 0}, {1.0f, 0}, {-1.0f, 0}, {0.5f, 6}, {0.8f, 20}, {1.0f, 47}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sample " << c.sample << ", step " << c.step);
    BuildAttenuationTable();
    VolumeStep.store(c.step);
    constexpr int kCalls = 4000;
    int ones = 0;
    for (int i = 0; i < kCalls; ++i) {
      const uint32_t bits = PcmToDsd16(0, c.sample);
      ASSERT_EQ(bits >> 16, 0u);
      ones += __builtin_popcount(bits);
    }
    const double expected =
        (1.0 + 0.9 * c.sample * AttenuationTable[c.step] / AttenuationTable[0]) / 2.0;
    EXPECT_NEAR(static_cast<double>(ones) / (16.0 * kCalls), expected, 1e-3);
  }
}

TEST_F(Modulators, ChannelsKeepTheirOwnIntegrators) {
  PcmToDsd16(1, 0.7f);
  EXPECT_EQ(DsdChannels[0].integrator, 0);
  EXPECT_NE(DsdChannels[1].integrator, 0);
  EXPECT_EQ(PcmToDsd16(0, 0.0f), 0xAAAAu);
}

// Overdriven, infinite and NaN samples neither overflow the integrator nor leave it:
// they saturate, or count as silence.
TEST_F(Modulators, OutOfRangeSamplesSaturate) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float sample;
    uint32_t settled;
  } cases[] = {{1.5f, 0xFFFF}, {-1.5f, 0x0000}, {1e30f, 0xFFFF}, {-inf, 0x0000},
               {std::nanf(""), 0xAAAA}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sample " << c.sample);
    BuildAttenuationTable();
    uint32_t bits = 0;
    for (int i = 0; i < 1000; ++i) {
      bits = PcmToDsd16(0, c.sample);
      ASSERT_GE(DsdChannels[0].integrator, -AttenuationTable[0]);
      ASSERT_LT(DsdChannels[0].integrator, AttenuationTable[0]);
    }
    EXPECT_EQ(bits, c.settled);
  }
}

TEST_F(Modulators, RemodulatedStreams) {
  const struct {
    const char* name;
    uint8_t input;
    uint32_t step;
    int k;
    std::vector<uint8_t> firstGroup;  // output of the first group
    uint8_t settled;                  // every byte of the fourth group
  } cases[] = {
      // Every bit belongs to a cancelled pair: the loop idles.
      {"0x55 at full volume", 0x55, 0, 1, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, 0xAA},
      // One byte of lag: the first byte of each channel is the empty pending byte.
      {"0xFF at full volume", 0xFF, 0, 1, {0xAA, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFF},
      {"0xFF at step 6", 0xFF, 6, 1, {0xAA, 0xAA, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD}, 0xDD},
      {"0x00 at full volume", 0x00, 0, 1, {0xAA, 0xAA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0x00},
      // Mute idles whatever comes in.
      {"0xFF muted", 0xFF, 48, 1, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, 0xAA},
      {"0xFF doubled", 0xFF, 0, 2, {0xAA, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BuildAttenuationTable();
    VolumeStep.store(c.step);
    const auto out = Remodulate(Fill(c.input), c.k, 4);
    const std::vector<uint8_t> first(out.begin(), out.begin() + 8 * c.k);
    EXPECT_EQ(first, c.firstGroup);
    for (size_t i = out.size() - 8 * c.k; i < out.size(); ++i) EXPECT_EQ(out[i], c.settled) << i;
  }
}

// With two output bytes per input byte the output keeps the left, right alternation:
// bytes 0 and 2 come from the first left input byte, 1 and 3 from the first right one.
TEST_F(Modulators, DoubledOutputPlacement) {
  const std::array<uint8_t, 8> in{0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
  const auto out = Remodulate(in, 2, 2);
  const std::vector<uint8_t> expected{
      0xAA, 0xAA, 0xAA, 0xAA, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
      0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};
  EXPECT_EQ(out, expected);
}

// A pair may straddle two bytes of a channel: the last bit of one byte and the first
// of the next cancel, and the cancelled bit of the later byte is idle when it comes out.
TEST_F(Modulators, PairAcrossBytesCancels) {
  // Left: 0xFF then 0x00 then 0x00; right stays 0x00.
  const std::array<uint8_t, 8> first{0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::array<uint8_t, 8> out1, out2;
  RemodulateDsd(first.data(), out1.data(), 1);
  RemodulateDsd(Fill(0x00).data(), out2.data(), 1);
  // Out byte 2 carries the left 0xFF, whose last bit cancels against the first 0 of
  // the next byte: seven ones, then the idle loop's first bit (a one from rest).
  EXPECT_EQ(out1[2], 0xFF);
  // Out byte 4 carries that next byte: its first bit is idle (a zero now, as the
  // integrator swung down), then seven zeros.
  EXPECT_EQ(out1[4], 0x00);
  EXPECT_EQ(DsdChannels[0].integrator, 0);
  for (size_t i = 0; i < 8; i += 2) EXPECT_EQ(out2[i], 0x00) << i;
}

// The batch form gives the words and leaves the integrators exactly as the sample by
// sample loop does, for any count, volume and input, carrying on from call to call.
TEST_F(Modulators, BatchMatchesSampleBySample) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> samples(2 * 400);
  uint32_t x = 7;
  for (auto& s : samples) {
    x = x * 1103515245u + 12345;
    s = (static_cast<float>(x >> 8) / 8388608.0f - 1.0f) * 1.2f;
  }
  const float extremes[] = {0.0f, 1.0f, -1.0f, 1.12f, -1.12f, 1e30f, -inf, std::nanf(""), 1e-30f};
  for (size_t i = 0; i < std::size(extremes); ++i) samples[3 + 7 * i] = extremes[i];
  const uint32_t counts[] = {1, 7, 8, 9, 16, 3, 200};
  for (uint32_t step : {0u, 1u, 6u, 47u, 48u}) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    VolumeStep.store(step);
    BuildAttenuationTable();
    size_t at = 0;
    for (uint32_t frames : counts) {
      const DsdChannelState before[2] = {DsdChannels[0], DsdChannels[1]};
      std::vector<uint16_t> expected(2 * frames), got(2 * frames);
      for (uint32_t i = 0; i < 2 * frames; ++i) {
        expected[i] = static_cast<uint16_t>(PcmToDsd16(static_cast<int>(i & 1), samples[at + i]));
      }
      const int32_t after[2] = {DsdChannels[0].integrator, DsdChannels[1].integrator};
      DsdChannels[0] = before[0];
      DsdChannels[1] = before[1];
      PcmToDsd16Frames(samples.data() + at, frames, got.data());
      ASSERT_EQ(got, expected) << frames << " frames from " << at;
      ASSERT_EQ(DsdChannels[0].integrator, after[0]);
      ASSERT_EQ(DsdChannels[1].integrator, after[1]);
      at += 2 * frames;
    }
  }
}

// Every batch kernel this processor runs against the one-sample loop: random and edge
// samples (overdrive, infinities, NaN, denormals, the clamp's edges), every volume step
// including mute, starting integrators at and next to the edges of their range, and
// call lengths that end inside a batch, on one, and between the kernels' block sizes,
// the state carrying on from call to call.
TEST_F(Modulators, BatchKernelsMatchTheOneSampleLoop) {
  struct Kernel {
    const char* name;
    PcmBatchKernel run;
  };
  std::vector<Kernel> kernels{{"portable", ModulatePcmPortable}};
  if (Avx2PcmKernel() != nullptr) kernels.push_back({"avx2", Avx2PcmKernel()});

  const float inf = std::numeric_limits<float>::infinity();
  const float clampEdge = 1.0f / 0.9f;  // drives right at full scale at step 0
  const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -1.5f, clampEdge, -clampEdge,
                         std::nextafter(clampEdge, 0.0f), std::nextafter(-clampEdge, 0.0f),
                         std::nextafter(clampEdge, 2.0f), 1e30f, -1e30f, inf, -inf,
                         std::nanf(""), -std::nanf(""), 1e-40f, -1e-45f, 0.5f};
  std::vector<float> samples(2 * 3000);
  uint32_t x = 12345;
  const auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    return x;
  };
  for (size_t i = 0; i < samples.size(); ++i) {
    // Runs of edge values, runs of constants and noise beyond full scale.
    const uint32_t r = next();
    if (r % 8 == 0) {
      samples[i] = edges[(r >> 8) % std::size(edges)];
    } else if (r % 8 == 1 && i >= 2) {
      samples[i] = samples[i - 2];
    } else {
      samples[i] = (static_cast<float>(r >> 8) / 8388608.0f - 1.0f) * 1.25f;
    }
  }
  const int32_t full = AttenuationTable[0];
  const int32_t starts[][2] = {{0, 0}, {-full, full - 1}, {full - 1, -full}, {-full + 1, -1}, {1, 0}};
  const uint32_t counts[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 3, 250};

  for (const Kernel& kernel : kernels) {
    for (uint32_t step = 0; step <= static_cast<uint32_t>(kAttenuationSteps); ++step) {
      SCOPED_TRACE(testing::Message() << kernel.name << ", step " << step);
      VolumeStep.store(step);
      const int32_t level = step < static_cast<uint32_t>(kAttenuationSteps) ? AttenuationTable[step] : 0;
      for (const auto& start : starts) {
        int32_t state[2] = {start[0], start[1]};
        size_t at = (next() % 64) * 2;
        for (uint32_t frames : counts) {
          if (at + 2 * frames > samples.size()) at = 0;
          std::vector<uint16_t> expected(2 * frames), got(2 * frames, 0x5A5A);
          DsdChannels[0].integrator = state[0];
          DsdChannels[1].integrator = state[1];
          for (uint32_t i = 0; i < 2 * frames; ++i) {
            expected[i] = static_cast<uint16_t>(PcmToDsd16(static_cast<int>(i & 1), samples[at + i]));
          }
          kernel.run(samples.data() + at, frames, got.data(), level, full, state);
          ASSERT_EQ(got, expected) << frames << " frames from " << at << ", start " << start[0]
                                   << ", " << start[1];
          ASSERT_EQ(state[0], DsdChannels[0].integrator) << frames << " frames from " << at;
          ASSERT_EQ(state[1], DsdChannels[1].integrator) << frames << " frames from " << at;
          at += 2 * frames;
        }
      }
    }
  }
}

TEST_F(Modulators, MuteSilencesThePcmModulator) {
  VolumeStep.store(48);
  for (float sample : {1.0f, -1.0f, 0.25f}) EXPECT_EQ(PcmToDsd16(0, sample), 0xAAAAu) << sample;
}

}  // namespace
}  // namespace sorel
