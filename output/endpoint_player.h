#pragma once
// The EndpointPlayer: everything one use of the output devices holds (the platform's
// endpoint list, the chosen endpoint and its stream, the notification objects, the stop
// event and the render thread).  Every operation that needs the device list builds a
// fresh one and tears it down; the render side keeps one for a render run.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "output/notifications.h"
#include "output/platform.h"
#include "output/stop_event.h"

namespace sorel {

// Shown, and compared, for an endpoint whose name cannot be read.
inline constexpr char kDeviceNotAvailable[] = "<Device not available>";

struct EndpointPlayer {
  bool useRealtime = true;  // render-side threads ask for real-time scheduling
  std::unique_ptr<StopEvent> stopEvent;
  std::thread renderThread;
  std::atomic<bool> renderThreadEnded{false};  // the render thread's last act
  platform::Platform* enumerator = nullptr;
  platform::EndpointList endpoints;
  bool listed = false;
  std::unique_ptr<platform::Endpoint> recorder;  // the "file:" endpoint, when selected
  platform::Endpoint* endpoint = nullptr;        // the chosen one: in endpoints, or recorder
  std::unique_ptr<CMMNotificationClient> notificationClient;
  std::unique_ptr<platform::RenderStream> audioClient;
  std::unique_ptr<CAudioSessionEvents> sessionEvents;
  std::unique_ptr<CAudioEndpointVolumeCallback> volumeCallback;
  bool volumeNotifyRegistered = false;
  PlayerCallbacks* callbacks = nullptr;  // not owned
  std::string endpointId;                // of the attached endpoint; empty: none

  EndpointPlayer() = default;
  ~EndpointPlayer() { ReleaseAllOnce(); }
  EndpointPlayer(const EndpointPlayer&) = delete;
  EndpointPlayer& operator=(const EndpointPlayer&) = delete;

 private:
  void ReleaseAllOnce();
};

// Binds the player to the active platform and creates its notification objects and
// stop event.  false when the stop event cannot be created.
bool OpenEnumerator(EndpointPlayer& player);
// Lists the platform's endpoints into the player; the count (0 when there is no list).
int32_t ListEndpoints(EndpointPlayer& player);
// The listed endpoint `index`; null when out of range.
platform::Endpoint* EndpointAt(EndpointPlayer& player, int32_t index);
// Writes endpoint `index`'s name, cut to limit - 1 bytes at a character boundary and
// always terminated; the placeholder when the name cannot be read.  limit >= 1.
void EndpointFriendlyName(EndpointPlayer& player, int32_t index, char* destination, int32_t limit);
// Stops and releases the stream, the endpoint and the list; the stop event and the
// notification objects go with the player.  The render thread must have been joined.
void ReleaseAll(EndpointPlayer& player);

// Cuts `text` to at most `limit` - 1 bytes without splitting a UTF-8 sequence and
// writes it terminated.  limit >= 1.
void CopyTextCut(const std::string& text, char* destination, int32_t limit);

}  // namespace sorel
