/*
 * Turns raw PCM bytes into floats through two tables of function pointers indexed by encoding
 * code. The tables are filled from one template, so a block and a single sample get the same
 * arithmetic. ConvertFrames looks its function up once per block, which leaves no choice of
 * encoding inside the sample loop.
 */
#include "pipeline/sample_convert.h"

#include <cmath>
#include <cstring>

#include "sources/track.h"

namespace sorel {
namespace {

constexpr float kScale31 = 1.0f / 2147483648.0f;
// 16-bit samples are scaled directly: -32768 becomes -1.0 and 32767 about 0.99997, the same values
// the top-bits route would give.
constexpr float kScale15 = 1.0f / 32768.0f;

// These readers assemble words byte by byte, so the source needs no alignment and the host's byte
// order does not matter.
inline uint32_t Le16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
inline uint32_t Be16(const uint8_t* p) { return p[1] | (uint32_t{p[0]} << 8); }
inline uint32_t Le24(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16); }
inline uint32_t Be24(const uint8_t* p) { return p[2] | (uint32_t{p[1]} << 8) | (uint32_t{p[0]} << 16); }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }
inline uint32_t Be32(const uint8_t* p) { return Be16(p + 2) | (Be16(p) << 16); }
inline uint64_t Le64(const uint8_t* p) { return Le32(p) | (uint64_t{Le32(p + 4)} << 32); }
inline uint64_t Be64(const uint8_t* p) { return Be32(p + 4) | (uint64_t{Be32(p)} << 32); }

// A word with the sample in its top bits, as a signed value times 2^-31.
inline float FromTopBits(uint32_t word) { return static_cast<float>(static_cast<int32_t>(word)) * kScale31; }

inline float Tame(float x) {
  // Must come before the clamp: a NaN fails both comparisons below and would pass through
  // unchanged. Infinities also end as 0, not as full scale.
  if (!std::isfinite(x)) return 0.0f;
  return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
}

inline float FromFloatBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return Tame(f);
}

inline float FromDoubleBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  if (!std::isfinite(d)) return 0.0f;
  return Tame(static_cast<float>(d));
}

template <int32_t E>
inline float Convert(const uint8_t* p) {
  if constexpr (E == kS16Le) return static_cast<float>(static_cast<int16_t>(Le16(p))) * kScale15;
  if constexpr (E == kS16Be) return static_cast<float>(static_cast<int16_t>(Be16(p))) * kScale15;
  // Unsigned samples have their midpoint at half range; flipping the top bit makes them two's
  // complement. 0x8000 becomes 0, silence, and 0x0000 becomes 0x80000000, which is -1.0.
  if constexpr (E == kU16Le) return FromTopBits((Le16(p) << 16) ^ 0x80000000u);
  if constexpr (E == kU16Be) return FromTopBits((Be16(p) << 16) ^ 0x80000000u);
  if constexpr (E == kS8) return FromTopBits(uint32_t{p[0]} << 24);
  if constexpr (E == kU8) return FromTopBits((uint32_t{p[0]} << 24) ^ 0x80000000u);
  // A float keeps 24 significant bits, so the largest 32-bit values round up to exactly 1.0.
  if constexpr (E == kS32Le) return FromTopBits(Le32(p));
  if constexpr (E == kS32Be) return FromTopBits(Be32(p));
  // The shift puts the sample's sign bit at bit 31, so the signed cast needs no separate sign
  // extension: 0xFFFFFF becomes 0xFFFFFF00, or -256, giving -2^-23.
  if constexpr (E == kS24Le) return FromTopBits(Le24(p) << 8);
  if constexpr (E == kS24Be) return FromTopBits(Be24(p) << 8);
  if constexpr (E == kU24Le) return FromTopBits((Le24(p) << 8) ^ 0x80000000u);
  if constexpr (E == kU24Be) return FromTopBits((Be24(p) << 8) ^ 0x80000000u);
  if constexpr (E == kF32Be) return FromFloatBits(Be32(p));
  if constexpr (E == kF32Le) return FromFloatBits(Le32(p));
  if constexpr (E == kF64Be) return FromDoubleBits(Be64(p));
  if constexpr (E == kF64Le) return FromDoubleBits(Le64(p));
  return 0.0f;
}

template <int32_t E>
void ConvertBlock(const uint8_t* src, int32_t frames, float* dst) {
  const int b = BytesPerSample(E);
  // The step b has to equal the number of bytes Convert<E> reads, or the samples after the first
  // are read from the wrong place.
  for (int32_t i = 0; i < 2 * frames; ++i, src += b) dst[i] = Convert<E>(src);
}

using BlockFn = void (*)(const uint8_t*, int32_t, float*);
using SampleFn = float (*)(const uint8_t*);

// A function's position in the pack is its table index, so the list below must run from 0 without
// gaps and in order for entry n to handle code n.
template <int32_t... E>
struct Tables {
  static constexpr BlockFn block[] = {&ConvertBlock<E>...};
  static constexpr SampleFn sample[] = {&Convert<E>...};
};
using EncodingTables = Tables<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15>;
// The bound for both range checks; it must match the length of the list above, since the lookups
// themselves check nothing.
constexpr int32_t kEncodingCount = 16;

}  // namespace

float ConvertSample(const uint8_t* p, int32_t encoding) {
  if (encoding < 0 || encoding >= kEncodingCount) return 0.0f;
  return EncodingTables::sample[encoding](p);
}

void ConvertFrames(const uint8_t* src, int32_t frames, int32_t encoding, float* dst) {
  if (encoding < 0 || encoding >= kEncodingCount) {
    // An unknown code still fills the whole block, so the caller never plays stale buffer
    // contents.
    for (int32_t i = 0; i < 2 * frames; ++i) dst[i] = 0.0f;
    return;
  }
  EncodingTables::block[encoding](src, frames, dst);
}

}  // namespace sorel
