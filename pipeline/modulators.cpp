#include "pipeline/modulators.h"

#include <cmath>

#include "player/player_state.h"

namespace sorel {

int32_t AttenuationTable[kAttenuationSteps];
DsdChannelState DsdChannels[2];

void BuildAttenuationTable() {
  for (int step = 0; step < kAttenuationSteps; ++step) {
    AttenuationTable[step] = static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, -step / 20.0)));
  }
  for (auto& c : DsdChannels) c = DsdChannelState{0, 0, 0};
}

uint32_t PcmToDsd16(int channel, float sample) {
  (void)channel;
  (void)sample;
  return 0xAAAA;
}

void RemodulateDsd(const uint8_t in[8], uint8_t* out, int k) {
  for (int i = 0; i < 8 * k; ++i) out[i] = in[i % 8];
}

}  // namespace sorel
