// Placeholder render side until the render threads land.
#include "output/device.h"
#include "player/player_state.h"

namespace sorel {

int32_t ProbeDevice() { return 0; }

void RenderControlThread() {
  LastError.store(-6);
  PlayerState.store(kStandby);
  RenderActive.store(false);
}

int32_t CountEndpoints() { return 0; }

void CopyDeviceName(int32_t, char* destination, int32_t size) {
  if (destination != nullptr && size > 0) destination[0] = '\0';
}

int32_t EndpointKindOf(int32_t) { return -1; }

}  // namespace sorel
