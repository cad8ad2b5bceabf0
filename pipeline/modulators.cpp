#include "pipeline/modulators.h"


#include "pipeline/pcm_modulator_kernels.h"
#include "player/player_state.h"

namespace sorel {

int32_t AttenuationTable[kAttenuationSteps];
DsdChannelState DsdChannels[2];

namespace {

// 2^31 * 2^(-k/6) for k = 1..6, truncated; every sixth step halves the level.
constexpr int32_t kLevelWords[6] = {1913190429, 1704458900, 1518500249,
                                    1352829926, 1205234439, 1073741824};

// Set once the table has been built; the modulators build it on first use, which is
// also the only time their integrators are reset by themselves.
bool AttenuationReady = false;

void EnsureTable() {
  if (!AttenuationReady) BuildAttenuationTable();
}

// The level of the current volume step; step 48 (and anything beyond the table) is
// mute, which leaves only the loop's own idle alternation.
int32_t CurrentLevel() {
  const uint32_t step = VolumeStep.load(std::memory_order_relaxed);
  return step < static_cast<uint32_t>(kAttenuationSteps) ? AttenuationTable[step] : 0;
}

// One step of the first-order sigma-delta loop: the output bit is 1 when the
// integrator plus the input is not negative, and full scale is fed back.  With
// |u| <= fullScale the integrator stays in [-fullScale, fullScale), so the sum never
// leaves the int32 range.
inline uint32_t SigmaDeltaStep(int32_t& integrator, int32_t u, int32_t fullScale) {
  const int32_t sum = integrator + u;
  // Without a branch: the bits of real signals are as good as random.
  const int32_t negative = sum >> 31;                     // -1 for a zero bit
  integrator = sum + ((-fullScale ^ negative) - negative);  // +fullScale or -fullScale
  return static_cast<uint32_t>(negative + 1);
}

// For the upper byte of the pair-start mask (bit n set: bits n and n - 1 are a one and
// a zero both still present), the bits that cancel: pairs are taken from bit 15 down,
// and a pair's lower bit cannot start another one.  A table, because the choice
// follows the data and branches on it would mispredict all the time.
struct CancelTable {
  uint16_t bits[256];
  constexpr CancelTable() : bits{} {
    for (uint32_t starts = 0; starts < 256; ++starts) {
      uint32_t mask = 0;
      for (int n = 15; n > 7;) {
        if (starts & (1u << (n - 8))) {
          mask |= 3u << (n - 1);
          n -= 2;
        } else {
          n -= 1;
        }
      }
      bits[starts] = static_cast<uint16_t>(mask);
    }
  }
  constexpr uint16_t operator[](uint32_t i) const { return bits[i]; }
};
constexpr CancelTable kCancelledBits;

// The loop's input for one PCM sample: level times sample in single precision, then
// 0.9 of it in double precision, truncated.  Samples beyond about 1.11 of full scale
// (filter overshoot, hostile float files) would drive the integrator out of the int32
// range; they saturate instead, and a NaN counts as silence.
inline int32_t PcmDrive(int32_t level, float sample, int32_t fullScale) {
  double drive = static_cast<double>(static_cast<float>(level) * sample) * 0.9;
  if (!(drive == drive)) drive = 0.0;
  if (drive > fullScale) drive = fullScale;
  if (drive < -fullScale) drive = -fullScale;
  return static_cast<int32_t>(drive);
}

}  // namespace

void BuildAttenuationTable() {
  for (auto& channel : DsdChannels) channel = DsdChannelState{0, 0, 0};
  for (int i = 0; i < kAttenuationSteps; ++i) {
    AttenuationTable[i] = kLevelWords[i % 6] >> (i / 6 + 1);
  }
  AttenuationReady = true;
}

uint32_t PcmToDsd16(int channel, float sample) {
  EnsureTable();
  const int32_t fullScale = AttenuationTable[0];
  const int32_t u = PcmDrive(CurrentLevel(), sample, fullScale);

  int32_t& integrator = DsdChannels[channel & 1].integrator;
  uint32_t bits = 0;
  for (int i = 0; i < 16; ++i) bits = (bits << 1) | SigmaDeltaStep(integrator, u, fullScale);
  return bits;
}

void PcmToDsd16Frames(const float* samples, uint32_t frames, uint16_t* words) {
  EnsureTable();
  const int32_t level = CurrentLevel();
  const int32_t fullScale = AttenuationTable[0];
  const auto inRange = [fullScale](int32_t i) { return i >= -fullScale && i < fullScale; };
  if (!inRange(DsdChannels[0].integrator) || !inRange(DsdChannels[1].integrator)) {
    // Only reachable when the state was set from outside: the step by step loop
    // gives the defined result for any state.
    for (uint32_t i = 0; i < 2 * frames; ++i) {
      words[i] = static_cast<uint16_t>(PcmToDsd16(static_cast<int>(i & 1), samples[i]));
    }
    return;
  }
  int32_t integrators[2] = {DsdChannels[0].integrator, DsdChannels[1].integrator};
  SelectedPcmKernel()(samples, frames, words, level, fullScale, integrators);
  DsdChannels[0].integrator = integrators[0];
  DsdChannels[1].integrator = integrators[1];
}

void RemodulateDsd(const uint8_t in[8], uint8_t* out, int k) {
  EnsureTable();
  const int32_t fullScale = AttenuationTable[0];
  const int32_t level = CurrentLevel();
  k = k == 2 ? 2 : 1;
  for (int i = 0; i < 8 * k; ++i) out[i] = 0;

  for (int i = 0; i < 8; ++i) {
    const int c = i & 1;
    DsdChannelState& state = DsdChannels[c];
    // Upper byte: this channel's previous input byte as its own pass left it; lower
    // byte: the current one.  A bit in neither mask was cancelled.
    uint32_t ones = (static_cast<uint32_t>(state.pendingOnes) << 8) | in[i];
    uint32_t zeros = (static_cast<uint32_t>(state.pendingZeros) << 8) | (~in[i] & 0xFFu);
    const uint32_t edges = (((ones << 1) & zeros) | ((zeros << 1) & ones)) & 0xFFFFu;

    // Cancel adjacent one/zero pairs of the previous byte, the last of which may
    // reach into the current byte's first bit.
    const uint32_t cancelled = kCancelledBits[edges >> 8];
    ones &= ~cancelled;
    zeros &= ~cancelled;

    // Re-modulate the previous byte, k output bits per input bit.
    int32_t& integrator = state.integrator;
    uint32_t bits = 0;
    for (int n = 15; n >= 8; --n) {
      // +level for a one, -level for a zero, 0 for a cancelled bit; without branches,
      // as the bits of real DSD are as good as random.
      const int32_t u = level * static_cast<int32_t>((ones >> n) & 1u) -
                        level * static_cast<int32_t>((zeros >> n) & 1u);
      for (int r = 0; r < k; ++r) bits = (bits << 1) | SigmaDeltaStep(integrator, u, fullScale);
    }
    const int first = (i - c) * k + c;
    if (k == 1) {
      out[first] = static_cast<uint8_t>(bits);
    } else {
      out[first] = static_cast<uint8_t>(bits >> 8);
      out[first + 2] = static_cast<uint8_t>(bits);
    }

    state.pendingOnes = static_cast<uint8_t>(ones);
    state.pendingZeros = static_cast<uint8_t>(zeros);
  }
}

}  // namespace sorel
