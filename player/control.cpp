// The host's small control calls: status, stop, pause, resume, error reset, volume.
#include <chrono>
#include <thread>

#include "output/output_format.h"
#include "player/player_state.h"
#include "sorel.h"

namespace sorel {
namespace {

constexpr auto kStopPollInterval = std::chrono::milliseconds(100);
// StopPlaying gives up after this long rather than hang its caller: the render side
// answers a stop within a few device periods, and every wait there is bounded.
constexpr int kStopPollLimit = 150;  // 15 s

// Fills r, which needs room for seven values, and returns 0 while playing, 2 in the other active
// states (paused, or a request pending), 1 in standby, -2 while stopping and -1 when idle, without
// a track or given null. The early returns leave r[1] and r[4] as the caller had them.
int32_t ReportStatus(int32_t* r) {
  if (r == nullptr) return -1;
  const int32_t track = CurrentTrackIndex.load(std::memory_order_relaxed);
  const int32_t state = PlayerState.load(std::memory_order_acquire);
  r[0] = track;
  r[2] = LastError.load(std::memory_order_relaxed);
  r[3] = track;
  r[5] = state;
  r[6] = -1;
  if (track < 0) return -1;
  switch (state) {
    case kIdle: return -1;
    case kStandby: return 1;
    case kStopping: return -2;
    default: break;
  }
  const WaveFormat* format = OutputFormatRef.load(std::memory_order_acquire);
  const uint32_t rate = format ? format->nSamplesPerSec : 0;
  // Whole seconds, rounded down: 100000 frames at 44100 Hz give 2. Without a format, or with a
  // zero rate, the position is 0.
  r[1] = rate ? static_cast<int32_t>(PlayedFrames.load(std::memory_order_relaxed) / rate) : 0;
  r[4] = FillPercent.load(std::memory_order_relaxed);
  return state == kPlaying ? 0 : 2;
}

// Blocks its caller: it posts the request, then polls until the player reaches Standby or Idle.
void RequestStop() {
  int32_t s = PlayerState.load(std::memory_order_acquire);
  for (;;) {
    switch (s) {
      case kPlaying:
      case kPaused:
      case kPauseRequested:
      case kResumeRequested:
      // A stop already asked for is accepted too, so a second caller also waits for it to finish.
      case kStopRequested:
        break;
      default:
        return;  // Idle, Standby (starting or ending), Stopping: nothing to ask
    }
    // A failed exchange loads the current state into s, and the loop judges that afresh. A plain
    // store could overwrite an Idle or Stopping set in the meantime.
    if (PlayerState.compare_exchange_weak(s, kStopRequested, std::memory_order_acq_rel)) break;
  }
  for (int i = 0; i < kStopPollLimit; ++i) {
    std::this_thread::sleep_for(kStopPollInterval);
    const int32_t now = PlayerState.load(std::memory_order_acquire);
    // Standby is enough to return, but play_files starts only from Idle, so a play request made
    // right after a stop can still get SOREL_ERR_BUSY.
    if (now == kStandby || now == kIdle) return;
  }
}

// Pause and resume only post a request and do not wait for it to take effect; 0 means the player
// was not in the state the request starts from.
int32_t RequestPause() { return TransitionState(kPlaying, kPauseRequested) ? 1 : 0; }
int32_t RequestResume() { return TransitionState(kPaused, kResumeRequested) ? 1 : 0; }
void ResetError() { LastError.store(0, std::memory_order_relaxed); }

}  // namespace
}  // namespace sorel

using namespace sorel;

extern "C" {

SOREL_API int32_t PlayingInfo(PlayingStatus* status) {
  // The struct is filled as a plain int32 array, so its field order and sizes must match the
  // indices in ReportStatus.
  return ReportStatus(reinterpret_cast<int32_t*>(status));
}
SOREL_API void StopPlaying(void) { RequestStop(); }
SOREL_API int32_t PauseOn(void) { return RequestPause(); }
SOREL_API int32_t PauseOff(void) { return RequestResume(); }
SOREL_API void ClearError(void) { ResetError(); }

SOREL_API int32_t SetVolume(int32_t level) {
  // The level is stored with its sign dropped: -12 is kept as 12. A level out of range changes
  // nothing and returns the current one, so a following SetVolume(5) gives -12.
  if (level >= -48 && level <= 0) {
    VolumeStep.store(static_cast<uint32_t>(-level), std::memory_order_relaxed);
    return level;
  }
  return -static_cast<int32_t>(VolumeStep.load(std::memory_order_relaxed));
}

SOREL_API int32_t GetVolume(void) {
  return -static_cast<int32_t>(VolumeStep.load(std::memory_order_relaxed));
}

}  // extern "C"

SOREL_API int32_t current_play(int32_t* status) { return ReportStatus(status); }
SOREL_API void stop_playing() { RequestStop(); }
SOREL_API int32_t pause_on() { return RequestPause(); }
SOREL_API int32_t pause_off() { return RequestResume(); }
SOREL_API void clear_error() { ResetError(); }
