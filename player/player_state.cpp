/*
 * Defines the shared player state with constant initial values, so it is in place before any
 * thread reads it.
 */
#include "player/player_state.h"

namespace sorel {

std::atomic<int32_t> PlayerState{kIdle};
std::atomic<int32_t> LastError{0};
std::atomic<int32_t> CurrentTrackIndex{0};
std::atomic<TrackRecord*> PlayingTrack{nullptr};
std::atomic<TrackRecord*> DecodingTrack{nullptr};
// Not atomic: the playback thread clears it just before its release store of Idle, which orders
// the two.
TrackRecord* TrackList = nullptr;
int32_t TrackCount = 0;
std::atomic<int32_t> FillPercent{0};
std::atomic<uint32_t> PlayedFrames{0};
std::atomic<uint32_t> VolumeStep{0};

std::atomic<int32_t> RequestedRingSize{0};
std::atomic<int32_t> RequestedBits{0};
char RequestedDeviceName[1024] = {};
std::atomic<int32_t> DeviceIndexHint{0};
std::atomic<int32_t> StartPaused{0};
std::atomic<int32_t> LeadInMs{kDefaultLeadInMs};

std::atomic<bool> RenderActive{false};

}  // namespace sorel
