#pragma once
// What an EndpointPlayer hears about its device, and where it reports it.
#include <string>

#include "output/platform.h"

namespace sorel {

struct EndpointPlayer;

// Where the output side reports: volume changes, the end of the render thread and the
// loss of the attached device.
class PlayerCallbacks {
 public:
  virtual ~PlayerCallbacks() = default;
  virtual void VolumeChanged(float level, bool muted) = 0;
  virtual void RenderEnded() = 0;
  virtual void Reserved() = 0;
  virtual void DeviceLost() = 0;
};

// The playback keeps playing through volume changes; the loss of the device shows as
// the end of the render thread, which the render side turns into an error of its own.
class MyPlayerCallbacks final : public PlayerCallbacks {
 public:
  void VolumeChanged(float, bool) override {}
  void RenderEnded() override {}
  void Reserved() override {}
  void DeviceLost() override {}
};

// The one process-wide MyPlayerCallbacks.  It has no state, so it lives for the whole
// process instead of being created and deleted by every probe and render run.
PlayerCallbacks& PlayerCallbacksInstance();

// Changes of the endpoint set: reports DeviceLost when the attached endpoint is
// removed or leaves the active state.
class CMMNotificationClient final : public platform::EndpointEvents {
 public:
  explicit CMMNotificationClient(EndpointPlayer* owner) : owner_(owner) {}
  void OnDeviceStateChanged(const std::string& endpointId, bool active) override;
  void OnDeviceRemoved(const std::string& endpointId) override;
  void OnDeviceAdded(const std::string&) {}
  void OnDefaultDeviceChanged(const std::string&) {}  // the default device is never followed

 private:
  bool IsAttached(const std::string& endpointId) const;
  EndpointPlayer* owner_;
};

// Events of the endpoint's audio session; none of them matters to a playback.
class CAudioSessionEvents final {
 public:
  explicit CAudioSessionEvents(EndpointPlayer* owner) : owner_(owner) {}
  void OnStateChanged(int) {}
  void OnSessionDisconnected(int) {}
  EndpointPlayer* owner() const { return owner_; }

 private:
  EndpointPlayer* owner_;
};

// Changes of the endpoint's hardware volume, passed on as VolumeChanged.
class CAudioEndpointVolumeCallback final {
 public:
  explicit CAudioEndpointVolumeCallback(EndpointPlayer* owner) : owner_(owner) {}
  void OnNotify(float level, bool muted);
  void set_disabled(bool disabled) { disabled_ = disabled; }

 private:
  EndpointPlayer* owner_;
  bool disabled_ = false;
};

// Binds `player` to its chosen endpoint (set by the caller, as are its callbacks):
// keeps the endpoint's identifier for the device notifications and makes the initial
// volume report.
void AttachEndpoint(EndpointPlayer& player);

}  // namespace sorel
