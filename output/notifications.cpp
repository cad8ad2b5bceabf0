#include "output/notifications.h"

#include "output/endpoint_player.h"

namespace sorel {

PlayerCallbacks& PlayerCallbacksInstance() {
  static MyPlayerCallbacks instance;
  return instance;
}

bool CMMNotificationClient::IsAttached(const std::string& endpointId) const {
  // Players without callbacks or an attached endpoint (the device listing's) ignore
  // every notification.
  return owner_ != nullptr && owner_->callbacks != nullptr && !owner_->endpointId.empty() &&
         endpointId == owner_->endpointId;
}

void CMMNotificationClient::OnDeviceStateChanged(const std::string& endpointId, bool active) {
  if (!active && IsAttached(endpointId)) owner_->callbacks->DeviceLost();
}

void CMMNotificationClient::OnDeviceRemoved(const std::string& endpointId) {
  if (IsAttached(endpointId)) owner_->callbacks->DeviceLost();
}

void CAudioEndpointVolumeCallback::OnNotify(float level, bool muted) {
  if (disabled_ || owner_ == nullptr || owner_->callbacks == nullptr) return;
  owner_->callbacks->VolumeChanged(level, muted);
}

void AttachEndpoint(EndpointPlayer& player) {
  if (player.endpoint == nullptr) return;
  player.endpointId = player.endpoint->Id();
  // No backend reports a hardware volume control of its own: the volume is applied in
  // the modulators, so the initial report is full level, not muted.
  player.volumeNotifyRegistered = false;
  if (player.callbacks != nullptr) player.callbacks->VolumeChanged(0.0f, false);
}

}  // namespace sorel
