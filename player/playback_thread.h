#pragma once
// The thread that runs one playback: it checks every track, probes the device, fills
// the ring ahead of the render side, hands the tracks over one after another and
// releases everything at the end.
#include <memory>

#include "sources/track.h"

namespace sorel {

// Starts the playback of `list` (TrackList points into it; the thread frees it at its
// end).  The caller has moved PlayerState to Standby.  Joins a previous playback
// thread first (it has set Idle, its last act).  False when no thread could be
// started; nothing then refers to `list`.
bool StartPlaybackThread(std::unique_ptr<TrackRecord[]> list);

// Joins the previous playback thread if it has ended (PlayerState Idle); used before a
// new play request and at library unload.
void JoinFinishedPlayback();

}  // namespace sorel
