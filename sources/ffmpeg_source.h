#pragma once
// The source of every file the WAV reader refuses: demuxed, and decoded unless its
// packets already are PCM samples, by FFmpeg.
#include "sources/track.h"

namespace sorel {

// One-time set-up before the first use of FFmpeg in the process: silences FFmpeg's
// own logging, so that the library prints nothing but its own messages.  Cheap once
// done; safe from any thread, and harmless when two threads race through it.
void EnsureFfmpegReady();

// Opens track.path through FFmpeg.  0: accepted, track.ffmpeg holds the open objects
// and streamFormat, sampleEncoding, totalLength and moreData describe the stream;
// -1: refused, with nothing of FFmpeg left open.
int OpenFfmpegSource(TrackRecord& track);

}  // namespace sorel
