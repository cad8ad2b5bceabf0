#pragma once
// The decode-and-fill step: moves sound from DecodingTrack into ActiveRing as DoP.
namespace sorel {

// 1: progress made or no room (call again); 0: the track has ended (the next track's
// mark is recorded) or the playback is leaving.
bool FillRing();

// Resets the decode state (staging block, FFmpeg carry-over) between tracks/requests.
void ResetStaging();
void ResetDecoderCarryOver();

}  // namespace sorel
