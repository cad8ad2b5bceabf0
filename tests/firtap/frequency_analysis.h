#pragma once
// Magnitude response of an impulse response on a fine grid (zero-padded FFT).
#include <cmath>
#include <complex>
#include <vector>

namespace firtap::test {

// |H(f)| at f = bin * sampleRate / size for bins 0 .. size/2; size a power of two.
inline std::vector<double> MagnitudeResponse(const std::vector<double>& impulse, size_t size) {
  std::vector<std::complex<double>> a(size);
  for (size_t i = 0; i < impulse.size() && i < size; ++i) a[i] = impulse[i];
  for (size_t i = 1, j = 0; i < size; ++i) {
    size_t bit = size >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= size; len <<= 1) {
    const double angle = -2 * M_PI / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < size; i += len) {
      std::complex<double> w(1.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
  std::vector<double> mag(size / 2 + 1);
  for (size_t i = 0; i < mag.size(); ++i) mag[i] = std::abs(a[i]);
  return mag;
}

inline double Decibels(double magnitude) { return 20 * std::log10(std::max(magnitude, 1e-30)); }

}  // namespace firtap::test
