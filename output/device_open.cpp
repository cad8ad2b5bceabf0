/*
 * Finds the endpoint with the requested name, settles a format with it and opens the stream for
 * rendering. The steps share one EndpointPlayer and depend on their order: SelectEndpoint gives an
 * index, TakeEndpoint stores the endpoint, NegotiateFormat leaves the accepted format in
 * OutputFormat, and OpenStream opens with that format. NegotiateFormat drops its test stream, so a
 * new one must be activated before OpenStream. ProbeDevice goes through the first three with a
 * player of its own.
 */
#include "output/device_open.h"

#include <cstring>

#include "output/device.h"
#include "output/output_format.h"
#include "output/recorder/recorder.h"
#include "player/player_state.h"

namespace sorel {

namespace {

// Compares the name as EndpointFriendlyName writes it, so one longer than 1023 bytes is compared
// in its cut form.
bool NameMatches(EndpointPlayer& player, int32_t index, const char* wanted) {
  char name[1024];
  EndpointFriendlyName(player, index, name, sizeof name);
  return std::strcmp(name, wanted) == 0;
}

}  // namespace

std::optional<int32_t> SelectEndpoint(EndpointPlayer& player, bool useHint) {
  // The request's name is written before the playback starts and only read here.
  char wanted[sizeof RequestedDeviceName];
  std::memcpy(wanted, RequestedDeviceName, sizeof wanted);
  // Guarantees an end to the string even when the name fills the whole array.
  wanted[sizeof wanted - 1] = '\0';

  std::string_view name(wanted);
  if (name.substr(0, kRecorderPrefix.size()) == kRecorderPrefix) {
    std::string_view path = name.substr(kRecorderPrefix.size());
    if (path.empty()) return std::nullopt;
    // The player owns the recorder. "file:/tmp/out" passes on "/tmp/out", while "file:" alone
    // selects nothing.
    player.recorder = MakeRecorderEndpoint(std::string(path));
    return kRecorderIndex;
  }

  int32_t count = static_cast<int32_t>(player.endpoints.size());
  int32_t hint = DeviceIndexHint.load();
  // The hint may come from an older list, so it counts only if it is in range and the name there
  // still matches.
  if (useHint && hint >= 0 && hint < count && NameMatches(player, hint, wanted)) return hint;
  for (int32_t i = 0; i < count; ++i) {
    if (NameMatches(player, i, wanted)) return i;
  }
  return std::nullopt;
}

platform::Endpoint* TakeEndpoint(EndpointPlayer& player, int32_t index) {
  // The recorder has no deadline to meet and runs flat out: real-time scheduling would
  // only let it crowd out the rest of the system.
  if (index == kRecorderIndex) player.useRealtime = false;
  // A borrowed pointer into the player's recorder or list; it dangles once the list is filled
  // again.
  player.endpoint = index == kRecorderIndex ? player.recorder.get() : EndpointAt(player, index);
  return player.endpoint;
}

int32_t NegotiateFormat(EndpointPlayer& player) {
  if (player.endpoint == nullptr) return 0;
  player.audioClient =
      player.endpoint->Activate(platform::ActivatePurpose::kFormatTest, player.notificationClient.get());
  if (!player.audioClient) return 0;
  OutputFormatRef.store(&OutputFormat);

  static constexpr OutputVariant kOrder24[] = {OutputVariant::kPacked24, OutputVariant::kPacked24In32};
  static constexpr OutputVariant kOrder32[] = {OutputVariant::kInt32};
  static constexpr OutputVariant kOrderAny[] = {OutputVariant::kInt32, OutputVariant::kPacked24,
                                                OutputVariant::kPacked24In32};
  const OutputVariant* order = kOrderAny;
  size_t count = std::size(kOrderAny);
  switch (RequestedBits.load()) {
    case 24: order = kOrder24; count = std::size(kOrder24); break;
    case 32: order = kOrder32; count = std::size(kOrder32); break;
    default: break;
  }
  // The loop ends at the first accepted variant, so that one stays in OutputFormat. After a
  // refusal of all, only the result 0 tells that the format is of no use.
  bool accepted = false;
  for (size_t i = 0; i < count && !accepted; ++i) {
    BuildOutputFormat(order[i]);
    accepted = player.audioClient->IsFormatSupported(OutputFormat) == platform::Status::kOk;
  }
  player.audioClient->Stop();
  // Lets go of the device, which an exclusive one needs before it can be opened for rendering.
  player.audioClient.reset();
  return accepted ? 1 : 0;
}

int32_t ProbeDevice() {
  EndpointPlayer player;
  OpenEnumerator(player);
  ListEndpoints(player);
  std::optional<int32_t> index = SelectEndpoint(player, false);
  if (!index) return 0;
  player.callbacks = &PlayerCallbacksInstance();
  if (TakeEndpoint(player, *index) != nullptr) AttachEndpoint(player);
  return NegotiateFormat(player);
}

int64_t AlignedDuration(uint32_t frames, uint32_t rate) {
  // 4096 frames at 352800 Hz give 116099.77, rounded to 116100. The ALSA stream turns that back
  // into exactly 4096 frames, so the retry asks for the period the device offered.
  return static_cast<int64_t>(10000000.0 * frames / rate + 0.5);
}

platform::Status OpenStream(EndpointPlayer& player) {
  using platform::Status;
  // Without a negotiation there is no format to open with.
  if (!player.audioClient || OutputFormatRef.load() == nullptr) return Status::kFailed;
  if (player.audioClient->IsFormatSupported(OutputFormat) != Status::kOk) return Status::kFailed;
  uint32_t nearest = 0;
  Status status = player.audioClient->Open(OutputFormat, kBufferDuration, &nearest);
  if (status == Status::kNotAligned) {
    // One retry with the period the device can take, on a fresh stream.
    if (nearest == 0 || player.endpoint == nullptr) return Status::kFailed;
    int64_t duration = AlignedDuration(nearest, OutputFormat.nSamplesPerSec);
    // The old stream must be gone first, since an exclusive device would refuse a second open.
    player.audioClient.reset();
    player.audioClient =
        player.endpoint->Activate(platform::ActivatePurpose::kRender, player.notificationClient.get());
    if (!player.audioClient) return Status::kFailed;
    // A second "not aligned" goes back to the caller; there is no further retry.
    status = player.audioClient->Open(OutputFormat, duration, &nearest);
  }
  return status;
}

}  // namespace sorel
