#pragma once
// The filter written out in its plainest form, as the tests' reference: every
// input is multiplied by the whole weight table and added into a ring of partial
// output sums (scatter form), and each output frame is taken from the ring when its
// turn comes.  The weights are the library's single-precision ones; the rings
// accumulate in double, so that the reference holds the sums themselves and the
// library's single-precision rounding can be judged against them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "firtap/weight_tables.h"

namespace firtap::test {

class ScatterReference {
 public:
  explicit ScatterReference(int32_t rate) : rate_(rate) {
    held_.assign(8200, 0.0f);
    for (int i = 0; i < 8200; ++i) {
      float sum = 0.0f;
      for (int k = i - 7; k <= i; ++k) {
        if (k >= 0 && k < 8192) sum += k44100Weights[k];
      }
      held_[i] = sum * 0.9f;
    }
    weights_.assign(1028, 0.0f);
    for (int k = 0; k < 1024; ++k) weights_[k] = kAnyRateWeights[k];
  }

  // A change of rate without a new preparation: both rings keep their contents.
  void SetRate(int32_t rate) { rate_ = rate; }

  // Interleaved output frames of one input frame.
  std::vector<double> Convert(float left, float right) {
    std::vector<double> out;
    if (rate_ == 44100) {
      const int p = blockPos_;
      for (int q = 0; q < 8; ++q) {
        out.push_back(blockLeft_[p + q]);
        out.push_back(blockRight_[p + q]);
        blockLeft_[p + q] = blockRight_[p + q] = 0.0;
      }
      for (int k = 0; k < 8200; ++k) {
        blockLeft_[(p + k) % 8200] += double(left) * held_[k];
        blockRight_[(p + k) % 8200] += double(right) * held_[k];
      }
      blockPos_ = (p + 8) % 8200;
      return out;
    }
    while (holdPhase_ < 352800) {
      const int p = ringPos_;
      out.push_back(ringLeft_[p]);
      out.push_back(ringRight_[p]);
      ringLeft_[p] = ringRight_[p] = 0.0;
      for (int k = 0; k < 1028; ++k) {
        ringLeft_[(p + k) % 1028] += double(left) * weights_[k];
        ringRight_[(p + k) % 1028] += double(right) * weights_[k];
      }
      ringPos_ = (p + 1) % 1028;
      holdPhase_ += rate_;
    }
    holdPhase_ -= 352800;
    return out;
  }

  const std::vector<float>& HeldWeights() const { return held_; }

  // |got - want| within 1e-6 relative to full scale (1.0), or to |want| where that
  // is larger: single-precision sums of a thousand products carry rounding of a few
  // 1e-7 of full scale, a wrong weight or a misplaced input shows far above it.
  // Index of the first float outside, or -1 (0 when the sizes differ).
  static long FirstMismatch(const std::vector<float>& got, const std::vector<double>& want) {
    if (got.size() != want.size()) return 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (std::abs(got[i] - want[i]) > 1e-6 * std::max(std::abs(want[i]), 1.0)) return static_cast<long>(i);
    }
    return -1;
  }

  // Largest |got - want| in units of full scale (sizes must match).
  static double LargestError(const std::vector<float>& got, const std::vector<double>& want) {
    double worst = 0;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
    return worst;
  }

 private:
  int32_t rate_;
  int64_t holdPhase_ = 0;
  std::vector<float> held_;
  std::vector<double> blockLeft_ = std::vector<double>(8200, 0.0);
  std::vector<double> blockRight_ = std::vector<double>(8200, 0.0);
  int blockPos_ = 0;
  std::vector<float> weights_;
  std::vector<double> ringLeft_ = std::vector<double>(1028, 0.0);
  std::vector<double> ringRight_ = std::vector<double>(1028, 0.0);
  int ringPos_ = 0;
};

}  // namespace firtap::test
