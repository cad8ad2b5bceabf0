#pragma once
// Choosing the endpoint, negotiating the output format and opening the render stream.
#include <cstdint>
#include <optional>
#include <string_view>

#include "output/endpoint_player.h"

namespace sorel {

// Period asked of every device: 10 ms in 100-ns units.
constexpr int64_t kBufferDuration = 100000;
// Name prefix that selects the DSD file recorder instead of a listed device.
inline constexpr std::string_view kRecorderPrefix = "file:";
// Index that SelectEndpoint gives for the recorder.
constexpr int32_t kRecorderIndex = -2;

// The endpoint whose name equals RequestedDeviceName: with `useHint`, DeviceIndexHint
// first when its name matches, else the first match from index 0; kRecorderIndex for a
// "file:" name (the recorder is then the player's `recorder`).  None: no match.
std::optional<int32_t> SelectEndpoint(EndpointPlayer& player, bool useHint);
// Takes endpoint `index` (from SelectEndpoint) as the player's endpoint; null if none.
platform::Endpoint* TakeEndpoint(EndpointPlayer& player, int32_t index);
// Builds the first OutputFormat variant the player's endpoint takes: 1, else 0.
int32_t NegotiateFormat(EndpointPlayer& player);
// Opens player.audioClient with the 10 ms period, retrying once with the device's own
// period when it answers "not aligned" (the retry activates a new stream).
platform::Status OpenStream(EndpointPlayer& player);
// The 100-ns duration of `frames` frames at `rate`, as the retry of OpenStream asks.
int64_t AlignedDuration(uint32_t frames, uint32_t rate);

}  // namespace sorel
