#include "pipeline/pcm_modulator_kernels.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Why a batch can be worked on side by side.  With F the full scale, M = 2F, the phase
// a = integrator + F and, for a drive |u| <= F, d = u + F in [0, M]: the loop's sum
// integrator + u equals a + d - M, so a step gives a one exactly when a + d >= M and
// leaves a' = a + d - M, and otherwise a zero and a' = a + d.  As a < M and d <= M,
// a' = (a + d) mod M stays in [0, M) (the integrator in [-F, F)) and the bit is the
// carry out of the modulus: after k steps the phase is (a + k d) mod M and the k-th bit
// is floor((a + k d) / M) - floor((a + (k - 1) d) / M).  The phase after a sample's 16
// steps is therefore (a + e) mod M with e = 16 d mod M, known before any bit is made:
// the starting phases of a batch are a running sum of the e modulo M, after which each
// sample's 16 steps run in a lane of their own.  Every value involved lies in [-M, 2M)
// and is handled where it fits (signed for [-M, M), unsigned for [0, 2M)), so the bits
// and the final integrators are exactly those of the one-sample loop.

namespace sorel {
namespace {

constexpr int kBatchFrames = 8;  // 16 samples a batch

// ---- Portable kernel: four lanes of 32 bits (SSE2 on x86-64, NEON on ARM) ----------

typedef int32_t Lanes __attribute__((vector_size(16)));
typedef float FloatLanes __attribute__((vector_size(16)));
typedef double DoubleLanes __attribute__((vector_size(32)));

// (a + e) mod modulus for a, e in [0, modulus).
inline Lanes AddModulo(Lanes a, Lanes e, Lanes modulus) {
  const Lanes s = a - (modulus - e);  // in [-modulus, modulus): no overflow
  return s + (modulus & (s >> 31));
}

// Up to kBatchFrames frames; phase[c] = integrator of channel c + fullScale.
void PortableBatch(const float* samples, int frames, uint16_t* words, int32_t level,
                   int32_t fullScale, int32_t phase[2]) {
  const int32_t modulus = 2 * fullScale;
  const Lanes m = {modulus, modulus, modulus, modulus};
  const Lanes full = {fullScale, fullScale, fullScale, fullScale};
  const double fs = fullScale;
  const DoubleLanes high = {fs, fs, fs, fs};
  const DoubleLanes zero = {0, 0, 0, 0};
  const float levelF = static_cast<float>(level);
  const int lanes = 2 * frames;

  alignas(16) float x[2 * kBatchFrames] = {};
  std::memcpy(x, samples, sizeof(float) * lanes);
  Lanes d[4];
  alignas(16) int32_t advance[2 * kBatchFrames];
  for (int g = 0; g < 4; ++g) {
    FloatLanes xv;
    std::memcpy(&xv, x + 4 * g, sizeof xv);
    // The drive of PcmToDsd16: level times sample in single precision, 0.9 of it in
    // double precision, NaN as silence, saturated at full scale, truncated.
    DoubleLanes drive = __builtin_convertvector(xv * levelF, DoubleLanes) * 0.9;
    drive = drive == drive ? drive : zero;
    drive = drive > high ? high : drive;
    drive = drive < -high ? -high : drive;
    d[g] = __builtin_convertvector(drive, Lanes) + full;  // [0, modulus]
    Lanes e = d[g] - (m & (d[g] == m));                    // d mod modulus
    for (int i = 0; i < 4; ++i) e = AddModulo(e, e, m);    // 16 d mod modulus
    std::memcpy(advance + 4 * g, &e, sizeof e);
  }

  // Each sample starts where the one before it on its channel ended.
  alignas(16) int32_t start[2 * kBatchFrames] = {};
  for (int j = 0; j < lanes; ++j) {
    int32_t& a = phase[j & 1];
    start[j] = a;
    const int32_t s = a - (modulus - advance[j]);
    a = s < 0 ? s + modulus : s;
  }

  Lanes c0, c1, c2, c3;
  std::memcpy(&c0, start, 16);
  std::memcpy(&c1, start + 4, 16);
  std::memcpy(&c2, start + 8, 16);
  std::memcpy(&c3, start + 12, 16);
  const Lanes md0 = m - d[0], md1 = m - d[1], md2 = m - d[2], md3 = m - d[3];
  // The complement of the bits gathers in n: a lane's step without carry leaves
  // s negative, whose sign mask adds a one.
  Lanes n0 = {}, n1 = {}, n2 = {}, n3 = {};
  auto step = [&m](Lanes& c, const Lanes& md, Lanes& n) {
    const Lanes s = c - md;
    const Lanes negative = s >> 31;
    c = s + (m & negative);
    n = (n << 1) - negative;
  };
  for (int k = 0; k < 16; ++k) {
    step(c0, md0, n0);
    step(c1, md1, n1);
    step(c2, md2, n2);
    step(c3, md3, n3);
  }
  alignas(16) int32_t complement[2 * kBatchFrames];
  std::memcpy(complement, &n0, 16);
  std::memcpy(complement + 4, &n1, 16);
  std::memcpy(complement + 8, &n2, 16);
  std::memcpy(complement + 12, &n3, 16);
  for (int j = 0; j < lanes; ++j) words[j] = static_cast<uint16_t>(~complement[j]);
}

// ---- AVX2 kernel: eight lanes of 32 bits, the bits gathered sixteen lanes at a time --

#if defined(__x86_64__)
#define SOREL_AVX2 __attribute__((target("avx2")))
// The helpers must melt into the kernel: a call would send every vector through memory.
#define SOREL_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Modular sums by the unsigned minimum.  For a, b in [0, M): a + b lies in [0, 2M),
// below 2^32; when it is below M, subtracting M wraps it round to above it, and when it
// is not, the difference is below it, so the minimum is (a + b) mod M.  Likewise a - b
// lies in [-M, M), and of a - b and a - b + M the unsigned minimum is (a - b) mod M.
SOREL_AVX2_INLINE __m256i AddModulo8(__m256i a, __m256i b, __m256i m) {
  const __m256i t = _mm256_add_epi32(a, b);
  return _mm256_min_epu32(t, _mm256_sub_epi32(t, m));
}

SOREL_AVX2_INLINE __m256i SubModulo8(__m256i a, __m256i b, __m256i m) {
  const __m256i s = _mm256_sub_epi32(a, b);
  return _mm256_min_epu32(s, _mm256_add_epi32(s, m));
}

// The drive of eight samples, as in PcmToDsd16.
SOREL_AVX2_INLINE __m256i Drive8(const float* x, __m256 level, __m256d scale, __m256d low,
                                 __m256d high) {
  __m256 product = _mm256_mul_ps(_mm256_loadu_ps(x), level);
  // A NaN becomes 0 first, so that the clamps see only numbers.
  product = _mm256_and_ps(product, _mm256_cmp_ps(product, product, _CMP_ORD_Q));
  __m256d lo = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(product)), scale);
  __m256d hi = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(product, 1)), scale);
  lo = _mm256_min_pd(_mm256_max_pd(lo, low), high);
  hi = _mm256_min_pd(_mm256_max_pd(hi, low), high);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(lo)),
                                 _mm256_cvttpd_epi32(hi), 1);
}

// 16 d mod M for d in [0, M].
SOREL_AVX2_INLINE __m256i Advance8(__m256i d, __m256i m) {
  __m256i e = _mm256_min_epu32(d, _mm256_sub_epi32(d, m));  // d mod M, as above
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) e = AddModulo8(e, e, m);
  return e;
}

// Running sum modulo M of the advances of four frames (lanes L0 R0 L1 R1 ...), each
// channel on its own: lane j gets the sum of lanes j, j - 2, j - 4, ...
SOREL_AVX2_INLINE __m256i ChannelPrefix8(__m256i e, __m256i m) {
  e = AddModulo8(e, _mm256_slli_si256(e, 8), m);  // within each half: one frame back
  const __m256i lowerLast = _mm256_permutevar8x32_epi32(e, _mm256_setr_epi32(0, 0, 0, 0, 2, 3, 2, 3));
  return AddModulo8(e, _mm256_blend_epi32(_mm256_setzero_si256(), lowerLast, 0xF0), m);
}

// Constants of a call.
struct Avx2Constants {
  __m256i m, full;
  __m256 level;
  __m256d scale, low, high;
};

// One batch made ready for its steps: the phases before each sample (c), M - d for each
// (md), and the phases after each sample (after).
struct Avx2Batch {
  __m256i c[2], md[2], after[2];
};

// Drives and starting phases of 8 frames at x, from the carried phases of both channels
// (repeated across the lanes); returns the phases after the last frame.
SOREL_AVX2_INLINE __m256i PrepareBatch(const float* x, __m256i phase, const Avx2Constants& k,
                                       Avx2Batch& b) {
  const __m256i lastFrame = _mm256_setr_epi32(6, 7, 6, 7, 6, 7, 6, 7);
  __m256i e[2];
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    const __m256i u = Drive8(x + 8 * h, k.level, k.scale, k.low, k.high);
    b.md[h] = _mm256_sub_epi32(k.full, u);
    e[h] = Advance8(_mm256_add_epi32(k.full, u), k.m);
  }
  // Phases after each sample: the carried phase plus the running sum of the advances.
  b.after[0] = AddModulo8(phase, ChannelPrefix8(e[0], k.m), k.m);
  b.after[1] = AddModulo8(_mm256_permutevar8x32_epi32(b.after[0], lastFrame),
                          ChannelPrefix8(e[1], k.m), k.m);
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) b.c[h] = SubModulo8(b.after[h], e[h], k.m);
  return _mm256_permutevar8x32_epi32(b.after[1], lastFrame);
}

// The 16 steps of each sample of `count` batches side by side, into 16 words each.
// A step: s = c - (M - d) = c + d - M; without carry s < 0 and the phase becomes
// s + M = c + d, else s, so the new phase is the unsigned minimum of s and s + M.
// Sixteen lanes of 16 bits collect the complement of the bits: the saturating pack
// keeps the sign of s, which is set for a zero bit.  The pack orders the lanes as the
// quarters 0, 2, 1, 3 of a batch, which the final permutation undoes.
template <int count>
SOREL_AVX2_INLINE void StepBatches(Avx2Batch* b, __m256i m, __m256i* bits) {
  __m256i c[count][2], n[count];
#pragma GCC unroll 2
  for (int i = 0; i < count; ++i) {
    c[i][0] = b[i].c[0];
    c[i][1] = b[i].c[1];
    n[i] = _mm256_setzero_si256();
  }
#pragma GCC unroll 16
  for (int step = 0; step < 16; ++step) {
#pragma GCC unroll 2
    for (int i = 0; i < count; ++i) {
      const __m256i s0 = _mm256_sub_epi32(c[i][0], b[i].md[0]);
      const __m256i s1 = _mm256_sub_epi32(c[i][1], b[i].md[1]);
      c[i][0] = _mm256_min_epu32(s0, _mm256_add_epi32(s0, m));
      c[i][1] = _mm256_min_epu32(s1, _mm256_add_epi32(s1, m));
      const __m256i zeroBits = _mm256_srai_epi16(_mm256_packs_epi32(s0, s1), 15);
      n[i] = _mm256_sub_epi16(_mm256_add_epi16(n[i], n[i]), zeroBits);
    }
  }
#pragma GCC unroll 2
  for (int i = 0; i < count; ++i) {
    bits[i] = _mm256_permute4x64_epi64(_mm256_xor_si256(n[i], _mm256_set1_epi32(-1)), 0xD8);
  }
}

SOREL_AVX2 void ModulatePcmAvx2(const float* samples, uint32_t frames, uint16_t* words,
                                int32_t level, int32_t fullScale, int32_t integrators[2]) {
  Avx2Constants k;
  k.m = _mm256_set1_epi32(2 * fullScale);
  k.full = _mm256_set1_epi32(fullScale);
  k.level = _mm256_set1_ps(static_cast<float>(level));
  k.scale = _mm256_set1_pd(0.9);
  k.high = _mm256_set1_pd(static_cast<double>(fullScale));
  k.low = _mm256_set1_pd(-static_cast<double>(fullScale));
  const int32_t p0 = integrators[0] + fullScale, p1 = integrators[1] + fullScale;
  __m256i phase = _mm256_setr_epi32(p0, p1, p0, p1, p0, p1, p0, p1);

  // Whole batches in chunks: first every batch of the chunk made ready (a short loop in
  // which only the phase passes from one batch to the next), then the steps, two
  // batches side by side so that the steps of one fill the gaps of the other.
  constexpr uint32_t kChunkBatches = 8;
  while (frames >= kBatchFrames) {
    const uint32_t count = std::min(frames / kBatchFrames, kChunkBatches);
    Avx2Batch ready[kChunkBatches];
    for (uint32_t i = 0; i < count; ++i) {
      phase = PrepareBatch(samples + 2 * kBatchFrames * i, phase, k, ready[i]);
    }
    uint32_t i = 0;
    for (; i + 2 <= count; i += 2) {
      __m256i bits[2];
      StepBatches<2>(ready + i, k.m, bits);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + 2 * kBatchFrames * i), bits[0]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + 2 * kBatchFrames * (i + 1)), bits[1]);
    }
    if (i < count) {
      __m256i bits[1];
      StepBatches<1>(ready + i, k.m, bits);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + 2 * kBatchFrames * i), bits[0]);
    }
    samples += 2 * kBatchFrames * count;
    words += 2 * kBatchFrames * count;
    frames -= kBatchFrames * count;
  }
  if (frames > 0) {
    // The last few frames: the unused lanes get silence, and nothing of them reaches
    // the output or the state.
    alignas(32) float tail[2 * kBatchFrames] = {};
    std::memcpy(tail, samples, sizeof(float) * 2 * frames);
    Avx2Batch b[1];
    __m256i bits[1];
    PrepareBatch(tail, phase, k, b[0]);
    StepBatches<1>(b, k.m, bits);
    alignas(32) uint16_t out[2 * kBatchFrames];
    alignas(32) int32_t after[2 * kBatchFrames];
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), bits[0]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(after), b[0].after[0]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(after + 8), b[0].after[1]);
    std::memcpy(words, out, sizeof(uint16_t) * 2 * frames);
    const uint32_t last = 2 * (frames - 1);
    phase = _mm256_setr_epi32(after[last], after[last + 1], after[last], after[last + 1],
                              after[last], after[last + 1], after[last], after[last + 1]);
  }
  integrators[0] = _mm256_extract_epi32(phase, 0) - fullScale;
  integrators[1] = _mm256_extract_epi32(phase, 1) - fullScale;
}

bool ProbeAvx2() {
  __builtin_cpu_init();  // may run before libgcc's own initialiser
  return __builtin_cpu_supports("avx2");
}
const bool kHaveAvx2 = ProbeAvx2();
#endif

}  // namespace

void ModulatePcmPortable(const float* samples, uint32_t frames, uint16_t* words, int32_t level,
                         int32_t fullScale, int32_t integrators[2]) {
  int32_t phase[2] = {integrators[0] + fullScale, integrators[1] + fullScale};
  while (frames > 0) {
    const int batch = frames < static_cast<uint32_t>(kBatchFrames) ? static_cast<int>(frames) : kBatchFrames;
    PortableBatch(samples, batch, words, level, fullScale, phase);
    samples += 2 * batch;
    words += 2 * batch;
    frames -= static_cast<uint32_t>(batch);
  }
  integrators[0] = phase[0] - fullScale;
  integrators[1] = phase[1] - fullScale;
}

PcmBatchKernel Avx2PcmKernel() {
#if defined(__x86_64__)
  return kHaveAvx2 ? ModulatePcmAvx2 : nullptr;
#else
  return nullptr;
#endif
}

PcmBatchKernel SelectedPcmKernel() {
  const PcmBatchKernel avx2 = Avx2PcmKernel();
  return avx2 ? avx2 : ModulatePcmPortable;
}

}  // namespace sorel
