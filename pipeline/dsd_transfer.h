#pragma once
// Moves one group of DSD data of DecodingTrack into ActiveRing as DoP blocks.
namespace sorel {

// true: a group was moved; false: the track ended (next mark recorded) or the
// playback is leaving while the ring is full (nothing read).
bool TransferDsd();

}  // namespace sorel
