#pragma once
// What the playback thread and the exports need of the output side.
#include <cstdint>

namespace sorel {

// Chooses the device named by RequestedDeviceName and builds the OutputFormat it
// accepts: 1, or 0 when no device or no format fits.  Playback thread only.
int32_t ProbeDevice();

// Thread body: renders ActiveRing until PlayerState is Stopping, then sets Standby.
// Stores LastError -6 when rendering cannot start and -7 when the device fails or is
// lost during the run; every wait inside is bounded.
void RenderControlThread();

int32_t CountEndpoints();
void CopyDeviceName(int32_t index, char* destination, int32_t size);
// DeviceKind: 0 a hardware device, 1 a software PCM, -1 for an index out of range.
int32_t EndpointKindOf(int32_t index);
// DeviceFormats: the output format variants the device takes, as SOREL_FORMAT_ bits;
// 0 when it takes none or cannot be opened now, -1 for an index out of range.
int32_t EndpointFormatsOf(int32_t index);

}  // namespace sorel
