/*
 * Fills a player with the platform's endpoints, looks them up by index, copies their names and
 * takes the player down again. The query functions at the end each build a short-lived
 * EndpointPlayer and list afresh. An index is therefore a position in the list of that moment and
 * may mean another device after one is plugged in or removed.
 */
#include "output/endpoint_player.h"

#include <cstring>

#include "output/output_format.h"
#include "sorel.h"

namespace sorel {

bool OpenEnumerator(EndpointPlayer& player) {
  player.enumerator = &platform::ActivePlatform();
  // The three callback objects keep the player's address, so the player must not move while they
  // live.
  player.notificationClient = std::make_unique<CMMNotificationClient>(&player);
  player.sessionEvents = std::make_unique<CAudioSessionEvents>(&player);
  player.volumeCallback = std::make_unique<CAudioEndpointVolumeCallback>(&player);
  player.stopEvent = std::make_unique<StopEvent>();
  // Everything above is set even when this is false, so the short queries, which wait for nothing,
  // ignore the result.
  return player.stopEvent->valid();
}

int32_t ListEndpoints(EndpointPlayer& player) {
  // Destroys the endpoints of the last listing, so a pointer from EndpointAt must not be kept
  // across this call.
  player.endpoints.clear();
  player.listed = false;
  if (player.enumerator == nullptr) return 0;
  player.listed = player.enumerator->ListEndpoints(&player.endpoints);
  // A listing that failed half way is not offered in part.
  if (!player.listed) player.endpoints.clear();
  return static_cast<int32_t>(player.endpoints.size());
}

platform::Endpoint* EndpointAt(EndpointPlayer& player, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= player.endpoints.size()) return nullptr;
  return player.endpoints[static_cast<size_t>(index)].get();
}

// Needs a limit of at least 1, as the last byte is for the terminator. With limit 3 the text "aéb"
// has room for 2 bytes; the cut would fall inside the two-byte "é", so only "a" is copied.
void CopyTextCut(const std::string& text, char* destination, int32_t limit) {
  size_t length = text.size();
  size_t room = static_cast<size_t>(limit) - 1;
  if (length > room) {
    length = room;
    // Step back over continuation bytes so that no character is cut in half.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

void EndpointFriendlyName(EndpointPlayer& player, int32_t index, char* destination, int32_t limit) {
  platform::Endpoint* endpoint = EndpointAt(player, index);
  std::string name = endpoint != nullptr ? endpoint->FriendlyName() : std::string();
  if (name.empty()) name = kDeviceNotAvailable;
  CopyTextCut(name, destination, limit);
}

void ReleaseAll(EndpointPlayer& player) {
  // The stream goes first: it may still report to the notification client.
  if (player.audioClient) {
    player.audioClient->Stop();
    player.audioClient.reset();
  }
  player.endpointId.clear();
  // Cleared before the recorder and the list, one of which owns the endpoint it points to.
  player.endpoint = nullptr;
  player.recorder.reset();
  player.endpoints.clear();
  player.listed = false;
}

void EndpointPlayer::ReleaseAllOnce() {
  // The render thread must be finished before its stream is released. A thread that never started
  // or was already joined is not joinable, so a repeated call gets past this line. The render
  // thread itself must not call this.
  if (renderThread.joinable()) renderThread.join();
  ReleaseAll(*this);
}

int32_t CountEndpoints() {
  EndpointPlayer player;
  OpenEnumerator(player);
  return ListEndpoints(player);
}

void CopyDeviceName(int32_t index, char* destination, int32_t size) {
  if (destination == nullptr || size <= 0) return;
  EndpointPlayer player;
  OpenEnumerator(player);
  int32_t count = ListEndpoints(player);
  if (index >= 0 && index < count) {
    EndpointFriendlyName(player, index, destination, size);
  } else {
    // An index outside the list gives an empty name, not the placeholder that EndpointFriendlyName
    // writes.
    destination[0] = '\0';
  }
}

int32_t EndpointKindOf(int32_t index) {
  EndpointPlayer player;
  OpenEnumerator(player);
  ListEndpoints(player);
  platform::Endpoint* endpoint = EndpointAt(player, index);
  return endpoint != nullptr ? static_cast<int32_t>(endpoint->Kind()) : -1;
}

int32_t EndpointFormatsOf(int32_t index) {
  EndpointPlayer player;
  OpenEnumerator(player);
  ListEndpoints(player);
  platform::Endpoint* endpoint = EndpointAt(player, index);
  if (endpoint == nullptr) return -1;
  std::unique_ptr<platform::RenderStream> stream =
      endpoint->Activate(platform::ActivatePurpose::kFormatTest, player.notificationClient.get());
  // The endpoint exists but cannot be opened now, for example because another program holds it;
  // that is 0, while -1 means a bad index.
  if (!stream) return 0;
  struct Variant {
    OutputVariant variant;
    int32_t bit;
  };
  static constexpr Variant kVariants[] = {{OutputVariant::kPacked24, SOREL_FORMAT_24},
                                          {OutputVariant::kInt32, SOREL_FORMAT_32},
                                          {OutputVariant::kPacked24In32, SOREL_FORMAT_24_IN_32}};
  int32_t formats = 0;
  for (const Variant& v : kVariants) {
    // Each variant is asked on the same open stream and adds its own bit, so a device that takes
    // all three returns the three bits together.
    if (stream->IsFormatSupported(MakeOutputFormat(v.variant)) == platform::Status::kOk) formats |= v.bit;
  }
  stream->Stop();
  return formats;
}

}  // namespace sorel
