#pragma once
// Readers of the DSD file formats.  Each takes a track whose file stands at offset 0
// and returns 0 when it accepts the file (the file then stands at the first sound
// byte), -1 when it refuses it.
#include "sources/track.h"

namespace sorel {

int ReadDsdiffHeader(TrackRecord& track);
int ReadWsdHeader(TrackRecord& track);
int ReadDsfHeader(TrackRecord& track);

}  // namespace sorel
