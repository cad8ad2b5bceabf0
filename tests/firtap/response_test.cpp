// What both paths compute: impulse responses against the weight tables, the held
// weights, the steady gain, and the measured pass band and stop band.
#include <cmath>
#include <numeric>

#include "filter_fixture.h"
#include "firtap/weight_tables.h"
#include "scatter_reference.h"
#include "frequency_analysis.h"

namespace firtap::test {
namespace {

using ResponseTest = FilterTest;

// Left-channel output of a unit impulse after silence, from the first frame of the
// impulse's call on; the right channel carries -0.5 times the same.
std::vector<double> ImpulseResponse(int32_t rate, size_t frames) {
  std::vector<double> left;
  if (FirtapInit(rate) != 1) return left;
  for (int n = 0; n < 3; ++n) Convert(0.0f, 0.0f);
  std::vector<float> out = Convert(1.0f, -0.5f);
  while (true) {
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
      EXPECT_EQ(out[i + 1], -0.5f * out[i]);
      left.push_back(out[i]);
      if (left.size() == frames) return left;
    }
    out = Convert(0.0f, 0.0f);
  }
}

TEST_F(ResponseTest, TablesHaveTheirStructure) {
  struct Case {
    const char* name;
    const float* w;
    int count;
  };
  for (const Case& c : {Case{"44.1 kHz", k44100Weights, k44100WeightCount},
                        Case{"any rate", kAnyRateWeights, kAnyRateWeightCount}}) {
    SCOPED_TRACE(c.name);
    const int taps = c.count - 1;
    EXPECT_EQ(c.w[taps], 0.0f);
    for (int k = 0; k < taps / 2; ++k) ASSERT_EQ(c.w[k], c.w[taps - 1 - k]) << k;
    double sum = 0;
    for (int k = 0; k < c.count; ++k) sum += c.w[k];
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_EQ(*std::max_element(c.w, c.w + c.count), c.w[taps / 2]);
  }
}

TEST_F(ResponseTest, HeldWeights) {
  ASSERT_EQ(FirtapInit(48000), 1);
  const float* held = TheFilter().heldWeights.get();
  EXPECT_FLOAT_EQ(held[0], 0.9f * k44100Weights[0]);
  float first8 = 0.0f;
  for (int k = 0; k < 8; ++k) first8 += k44100Weights[k];
  EXPECT_FLOAT_EQ(held[7], 0.9f * first8);
  EXPECT_EQ(held[8199], 0.0f);
  double sum = 0;
  for (int k = 0; k < 8200; ++k) sum += held[k];
  EXPECT_NEAR(sum, 7.2, 1e-5);
  // Every entry is 0.9 times eight consecutive weights.
  for (int i : {8, 100, 4095, 4099, 8191, 8198}) {
    float box = 0.0f;
    for (int k = i - 7; k <= i; ++k) box += k < 8192 ? k44100Weights[k] : 0.0f;
    EXPECT_FLOAT_EQ(held[i], 0.9f * box) << i;
  }
}

// 44.1 kHz: output k frames after the first frame of the impulse's call is
// HeldWeights[k] for k = 8..8199; entries 0..7 come out one ring revolution later.
TEST_F(ResponseTest, ImpulseAt44100FollowsHeldWeights) {
  const std::vector<double> h = ImpulseResponse(44100, 8208);
  ASSERT_EQ(h.size(), 8208u);
  const ScatterReference ref(44100);
  const std::vector<float>& held = ref.HeldWeights();
  for (int k = 0; k < 8; ++k) EXPECT_EQ(h[k], 0.0) << k;
  for (int k = 8; k < 8200; ++k) ASSERT_EQ(h[k], held[k]) << k;
  for (int q = 0; q < 8; ++q) EXPECT_EQ(h[8200 + q], held[q]) << q;
}

// Any rate: at 352800 Hz (hold of one step) step d after the impulse's step carries
// weight d; at 88200 Hz (hold of four) it carries weights d-3..d.
TEST_F(ResponseTest, ImpulseAtOtherRatesFollowsTheTable) {
  const std::vector<double> h1 = ImpulseResponse(352800, 1030);
  ASSERT_EQ(h1.size(), 1030u);
  FirtapFinalize();
  EXPECT_EQ(h1[0], 0.0);
  for (int d = 1; d < 1024; ++d) ASSERT_EQ(h1[d], kAnyRateWeights[d]) << d;
  EXPECT_EQ(h1[1028], kAnyRateWeights[0]);

  const std::vector<double> h4 = ImpulseResponse(88200, 1030);
  ASSERT_EQ(h4.size(), 1030u);
  for (int d = 4; d < 1024; ++d) {
    const double want = double(kAnyRateWeights[d - 3]) + kAnyRateWeights[d - 2] + kAnyRateWeights[d - 1] +
                        kAnyRateWeights[d];
    const double magnitude = std::abs(double(kAnyRateWeights[d - 3])) + std::abs(kAnyRateWeights[d - 2]) +
                             std::abs(kAnyRateWeights[d - 1]) + std::abs(kAnyRateWeights[d]);
    ASSERT_NEAR(h4[d], want, 3e-7 * magnitude) << d;  // four single-precision adds
  }
}

TEST_F(ResponseTest, ConstantInputSettles) {
  struct Case {
    int32_t rate;
    float gain;
  };
  for (const Case& c : {Case{44100, 0.9f}, Case{48000, 1.0f}, Case{96000, 1.0f}, Case{400000, 1.0f}}) {
    SCOPED_TRACE(c.rate);
    ASSERT_EQ(FirtapInit(c.rate), 1);
    for (int n = 0; n < 4000; ++n) Convert(0.5f, -0.25f);
    for (int n = 0; n < 20; ++n) {
      const std::vector<float> out = Convert(0.5f, -0.25f);
      for (size_t i = 0; i < out.size(); i += 2) {
        EXPECT_NEAR(out[i], 0.5f * c.gain, 1e-5);
        EXPECT_NEAR(out[i + 1], -0.25f * c.gain, 1e-5);
      }
    }
    FirtapFinalize();
  }
}

// Worst level in dB over a band of a magnitude response taken at 352800 Hz.
struct Band {
  double lo, hi;
};
double WorstAbove(const std::vector<double>& mag, size_t size, Band b, double ref) {
  double worst = -1e9;
  for (size_t i = 0; i < mag.size(); ++i) {
    const double f = i * 352800.0 / size;
    if (f >= b.lo && f <= b.hi) worst = std::max(worst, Decibels(mag[i] / ref));
  }
  return worst;
}
double DeviationWithin(const std::vector<double>& mag, size_t size, Band b, double ref) {
  double worst = 0;
  for (size_t i = 0; i < mag.size(); ++i) {
    const double f = i * 352800.0 / size;
    if (f >= b.lo && f <= b.hi) worst = std::max(worst, std::abs(Decibels(mag[i] / ref)));
  }
  return worst;
}
double LevelAt(const std::vector<double>& mag, size_t size, double f, double ref) {
  return Decibels(mag[static_cast<size_t>(std::lround(f * size / 352800.0))] / ref);
}

// The whole 44.1 kHz path (hold, table and gain): flat within 0.05 dB of 0.9 from
// 20 Hz to 20 kHz and at least 120 dB down from the first image (24.1 kHz) on.
TEST_F(ResponseTest, PassAndStopBandAt44100) {
  constexpr size_t kSize = 1 << 17;
  const std::vector<double> h = ImpulseResponse(44100, 8208);
  // Upsampling by 8: a sine at the input rate comes out with 1/8 of the impulse gain.
  const std::vector<double> mag = MagnitudeResponse(h, kSize);
  const double ref = 8 * 0.9;
  EXPECT_LE(DeviationWithin(mag, kSize, {20, 20000}, ref), 0.05);
  EXPECT_LE(WorstAbove(mag, kSize, {24100, 176400}, ref), -120);
}

// The any-rate table through the path at a hold of one step: flat within 0.001 dB to
// 19 kHz, about -3 dB at 20 kHz, 85 dB down from 22.05 kHz, 88 dB from 23 kHz.
TEST_F(ResponseTest, PassAndStopBandAnyRate) {
  constexpr size_t kSize = 1 << 16;
  const std::vector<double> h = ImpulseResponse(352800, 1030);
  const std::vector<double> mag = MagnitudeResponse(h, kSize);
  EXPECT_LE(DeviationWithin(mag, kSize, {0, 19000}, 1.0), 0.001);
  EXPECT_NEAR(LevelAt(mag, kSize, 20000, 1.0), -3.2, 0.5);
  EXPECT_LE(WorstAbove(mag, kSize, {22050, 23000}, 1.0), -85);
  EXPECT_LE(WorstAbove(mag, kSize, {23000, 176400}, 1.0), -88);
}

// A sine through the 48 kHz path: the tone keeps its level (less the droop of the
// 7.35-frame hold) and what lands far from it stays far down.
TEST_F(ResponseTest, SineAt48000) {
  constexpr size_t kSize = 1 << 16;
  ASSERT_EQ(FirtapInit(48000), 1);
  const double tone = 352800.0 * 1000 / kSize;  // on an FFT bin, about 5.4 kHz
  std::vector<double> out;
  for (int n = 0; out.size() < 4096 + 2 * kSize; ++n) {
    const float x = static_cast<float>(0.5 * std::sin(2 * M_PI * tone * n / 48000.0));
    for (float v : Convert(x, x)) out.push_back(v);
  }
  std::vector<double> window(out.begin() + 4096, out.begin() + 4096 + 2 * kSize);
  std::vector<double> left(kSize);
  for (size_t i = 0; i < kSize; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / kSize);
    left[i] = window[2 * i] * hann;
  }
  const std::vector<double> mag = MagnitudeResponse(left, kSize);
  const double full = 0.5 * kSize / 4;  // a 0.5 sine under a Hann window
  const double hold = std::sin(M_PI * tone / 48000.0) / (M_PI * tone / 48000.0);
  EXPECT_NEAR(Decibels(mag[1000] / full), Decibels(hold), 0.05);
  // The images of the held input (48 kHz +- the tone and up) are filtered away.
  EXPECT_LE(WorstAbove(mag, kSize, {24000, 176400}, full), -85);
}

}  // namespace
}  // namespace firtap::test
