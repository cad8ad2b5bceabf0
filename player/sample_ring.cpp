#include "player/sample_ring.h"

#include <cstring>

namespace sorel {

std::atomic<SampleRing*> ActiveRing{nullptr};

SampleRing* CreateRing(int32_t requestedSize, uint32_t frameSize, int32_t trackCount) {
  (void)requestedSize;
  (void)frameSize;
  (void)trackCount;
  return nullptr;
}

void FreeRing() { delete ActiveRing.exchange(nullptr); }

int32_t FillLevel(const SampleRing& ring) {
  (void)ring;
  return 0;
}
int32_t FreeSpace(const SampleRing& ring) {
  (void)ring;
  return 0;
}
int32_t FillPercentOf(const SampleRing& ring) {
  (void)ring;
  return 0;
}

uint32_t WriteRing(SampleRing& ring, const uint8_t* source, uint32_t length) {
  (void)ring;
  (void)source;
  (void)length;
  return 0;
}

void SetTrackMark(SampleRing& ring, int32_t trackIndex) {
  (void)ring;
  (void)trackIndex;
}

int32_t ReadRing(SampleRing& ring, uint8_t* buffer, uint32_t length) {
  (void)ring;
  std::memset(buffer, 0, length);
  return 0;
}

void WriteIdleFrames(uint8_t* buffer, uint32_t length, uint32_t frameSize, uint8_t* lastMarker) {
  (void)buffer;
  (void)length;
  (void)frameSize;
  (void)lastMarker;
}

}  // namespace sorel
