#pragma once
// The process-wide player state shared by the host calls, the playback thread, the
// ring reader (render thread) and the render control thread.  Zero at load; every
// value is written whole by one party and polled by the others; the host's
// state-dependent writes are compare-and-set.
#include <atomic>
#include <cstdint>

namespace sorel {

struct TrackRecord;

enum PlayerStateCode : int32_t {
  kIdle = 0,
  kPaused = 1,
  kPlaying = 2,
  kStandby = 3,
  kStopping = 4,
  kPauseRequested = 5,
  kStopRequested = 6,
  kResumeRequested = 7,
};

extern std::atomic<int32_t> PlayerState;
extern std::atomic<int32_t> LastError;
extern std::atomic<int32_t> CurrentTrackIndex;
extern std::atomic<TrackRecord*> PlayingTrack;   // written by the playback thread, then the ring reader
extern std::atomic<TrackRecord*> DecodingTrack;  // playback thread
extern TrackRecord* TrackList;                   // written before the playback thread starts
extern int32_t TrackCount;
extern std::atomic<int32_t> FillPercent;
extern std::atomic<uint32_t> PlayedFrames;
extern std::atomic<uint32_t> VolumeStep;         // 0..48; 48 is mute

// Settings of the play request.
extern std::atomic<int32_t> RequestedRingSize;   // "-B", kept between playbacks
extern std::atomic<int32_t> RequestedBits;       // "-bit=", reset by every request
extern char RequestedDeviceName[1024];           // "-D" name, kept
extern std::atomic<int32_t> DeviceIndexHint;     // "-D" index, kept
extern std::atomic<int32_t> StartPaused;         // third argument of the request
extern std::atomic<int32_t> LeadInMs;            // "-L", reset to kDefaultLeadInMs by every request
constexpr int32_t kDefaultLeadInMs = 100;
constexpr int32_t kMaxLeadInMs = 2000;

extern std::atomic<bool> RenderActive;           // 1 while the render side runs

// Atomically moves PlayerState from `from` to `to`; false when it held another value.
inline bool TransitionState(int32_t from, int32_t to) {
  return PlayerState.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

}  // namespace sorel
