#pragma once
// The render side: RenderControlThread brings the endpoint up (StartRender), waits for
// the end of the run and brings it down (StopRender); RenderThread feeds the device one
// buffer per event from the ring.
#include <cstdint>

#include "sources/wave_format.h"

namespace sorel {

struct EndpointPlayer;

// A source of device buffers for the render loop.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual int32_t Ended() const = 0;
  virtual const WaveFormat& Format() const = 0;
  virtual int32_t IsActive() const = 0;
  // Fills all `length` bytes (whole frames).  [*dataBegin, *dataEnd) receive the bytes
  // that carry track data.
  virtual int32_t Read(uint8_t* buffer, uint32_t length, uint32_t* dataBegin, uint32_t* dataEnd) = 0;
};

// Reads the active ring: ReadRing, or silence while there is no ring.
class WaveFileReader final : public AudioSource {
 public:
  int32_t Ended() const override { return ended_; }
  const WaveFormat& Format() const override;
  int32_t IsActive() const override;
  int32_t Read(uint8_t* buffer, uint32_t length, uint32_t* dataBegin, uint32_t* dataEnd) override;

 private:
  int32_t ended_ = 0;
};

// 1 when the render thread was started, else 0.  Render control thread only.
int32_t StartRender();
// Ends the render thread and releases the render side's player.
void StopRender();
void RenderThread(EndpointPlayer* player);

}  // namespace sorel
