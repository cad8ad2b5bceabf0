#pragma once
// The DSD file recorder: the endpoint that a device name "file:PATH" selects.  It takes
// the device stream as fast as the pipeline delivers it and writes PATH by its
// extension: ".dff" DSDIFF, ".dsf" DSF (the DSD bits out of the DoP frames), ".wav" the
// DoP stream itself as 352800 Hz PCM (RF64 past 4 GiB).
#include <cstdint>
#include <memory>
#include <string>

#include "output/platform.h"

namespace sorel {

std::unique_ptr<platform::Endpoint> MakeRecorderEndpoint(std::string path);

// DoP frames handed to any recorder whose marker was not 05/FA, differed between the
// channels, or did not alternate with the frame before.  Only ever 0 unless the
// pipeline broke the DoP stream.
uint64_t RecorderMarkerFaults();
void ResetRecorderMarkerFaults();

}  // namespace sorel
