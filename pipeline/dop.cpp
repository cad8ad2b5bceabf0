#include "pipeline/dop.h"

namespace sorel {

namespace {
// Marker of the last frame the playback thread wrote; the first frame gets 0x05.
uint8_t g_lastMarker = kDopMarkerB;
}  // namespace

uint8_t NextDopMarker() {
  g_lastMarker = DopMarkerAfter(g_lastMarker);
  return g_lastMarker;
}

}  // namespace sorel
