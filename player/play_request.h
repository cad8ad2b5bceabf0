#pragma once
// The common body of the two play request exports.
#include <cstdint>

namespace sorel {

// Refuses with -5 unless Idle; resets the per-playback state, reads the options,
// builds the track list and starts the playback thread.  0, -3, -4 or -5.
int32_t play_files(int32_t count, const char* const* argv, int32_t startPaused);

}  // namespace sorel
