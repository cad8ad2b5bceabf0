#pragma once
// The decode-and-fill step: moves sound from DecodingTrack into ActiveRing as DoP.
#include <cstdint>

namespace sorel {

struct TrackRecord;

// Before the first frame of a freshly opened track: for a PCM track, raises a rate
// below 44100 Hz (libswresample) and prepares the filter for the track's rate.  0, or
// -2 when the track cannot be served (the filter or the raiser refuses its rate).
int32_t PrepareTrack(TrackRecord& track);

// 1: progress made or no room (call again); 0: the track has ended (the next track's
// mark is recorded) or the playback is leaving.
bool FillRing();

// Resets the decode state (staging block, FFmpeg carry-over) between tracks/requests.
void ResetStaging();
void ResetDecoderCarryOver();

}  // namespace sorel
