#include "output/render_threads.h"

#include <poll.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "output/device.h"
#include "output/device_open.h"
#include "output/endpoint_player.h"
#include "output/output_format.h"
#include "player/player_state.h"
#include "player/sample_ring.h"

namespace sorel {

namespace {

using namespace std::chrono_literals;
using platform::Status;
using platform::WaitResult;

// The render side's player for the length of a run; only the render control thread
// creates and frees it.
std::unique_ptr<EndpointPlayer> CurrentPlayer;

// Ends the playback after the render thread ended on its own (the stream did not open,
// the device vanished, a buffer call failed): without this nothing would move the
// state to Stopping and every wait for the end of the run would hang.
void EndRunAfterDeviceFailure() {
  int32_t state = PlayerState.load();
  while (state != kStopping && state != kStandby && state != kIdle) {
    if (PlayerState.compare_exchange_weak(state, kStopping)) {
      LastError.store(-7);
      return;
    }
  }
}

bool RunIsOver() {
  int32_t state = PlayerState.load();
  return state == kStopping || state == kStandby || state == kIdle;
}

// Raised by the render thread when it leaves its buffer loop and again when it has
// ended the run: the moments at which the state may have become Stopping.  The render
// control thread sleeps on it instead of looking at the state every few milliseconds.
// Never destroyed: a render thread may still run while the process exits.
StopEvent& RenderLoopLeft() {
  static StopEvent* event = new StopEvent;
  return *event;
}

// Returns once the state is Stopping.  The poll's timeout only bounds each wait.
void WaitForStopping() {
  StopEvent& left = RenderLoopLeft();
  for (;;) {
    left.Reset();
    if (PlayerState.load() == kStopping) return;
    if (!left.valid()) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    pollfd fd{left.fd(), POLLIN, 0};
    (void)poll(&fd, 1, 100);
  }
}

}  // namespace

const WaveFormat& WaveFileReader::Format() const {
  static const WaveFormat kNone{};
  return kNone;
}

int32_t WaveFileReader::IsActive() const { return ended_ == 0 && RenderActive.load() ? 1 : 0; }

int32_t WaveFileReader::Read(uint8_t* buffer, uint32_t length, uint32_t* dataBegin, uint32_t* dataEnd) {
  SampleRing* ring = ActiveRing.load();
  if (ring == nullptr) {
    std::memset(buffer, 0, length);
    *dataBegin = *dataEnd = 0;
    return 0;
  }
  ReadRing(*ring, buffer, length);
  *dataBegin = ring->lastDataBegin;
  *dataEnd = ring->lastDataEnd;
  return 0;
}

void RenderThread(EndpointPlayer* player) {
  platform::Platform& system = *player->enumerator;
  std::shared_ptr<void> awake = system.KeepSystemAwake();
  StopEvent& stop = *player->stopEvent;
  WaveFileReader source;

  Status status = OpenStream(*player);
  platform::RenderStream* stream = player->audioClient.get();
  bool started = false;
  if (status == Status::kOk) {
    const uint32_t frameSize = OutputFormatRef.load()->nBlockAlign;
    // The DAC needs a run of DoP silence to recognise DSD before the first note.
    if (SampleRing* ring = ActiveRing.load()) {
      ring->leadInFrames = static_cast<uint32_t>(
          static_cast<int64_t>(LeadInMs.load()) * OutputRate / 1000);
    }
    uint32_t frames = 0;
    uint8_t* data = nullptr;
    uint32_t dataBegin = 0;
    uint32_t dataEnd = 0;
    status = stream->GetBufferSize(&frames);
    if (status == Status::kOk) status = stream->GetBuffer(frames, &data);
    if (status == Status::kOk) {
      source.Read(data, frames * frameSize, &dataBegin, &dataEnd);
      status = stream->ReleaseBuffer(frames, dataBegin, dataEnd);
    }
    if (status == Status::kOk && player->useRealtime) system.RaiseThreadPriority();
    if (status == Status::kOk) status = stream->Start();
    started = status == Status::kOk;

    const int32_t timeoutMs = system.BufferWaitTimeoutMs();
    while (status == Status::kOk) {
      WaitResult wait = stream->WaitForBuffer(stop, timeoutMs);
      if (wait == WaitResult::kTimeout) {
        // A quiet device is not a failure, but a stop must not wait for its next event:
        // the ring reader that would carry it out runs only per buffer.
        if (TransitionState(kStopRequested, kStopping)) break;
        continue;
      }
      if (wait != WaitResult::kBufferReady) break;
      status = stream->GetBufferSize(&frames);
      if (status != Status::kOk) break;
      status = stream->GetBuffer(frames, &data);
      if (status != Status::kOk) break;
      source.Read(data, frames * frameSize, &dataBegin, &dataEnd);
      status = stream->ReleaseBuffer(frames, dataBegin, dataEnd);
      // Standby counts too: the control thread may have moved on from Stopping before
      // this check, and the ring is freed soon after.
      if (RunIsOver()) break;
    }
  }
  RenderLoopLeft().Set();
  if (started && status != Status::kDeviceLost) stream->Stop();
  player->audioClient.reset();
  awake.reset();

  if (!stop.IsSet()) {
    if (player->callbacks != nullptr) player->callbacks->RenderEnded();
    EndRunAfterDeviceFailure();
  }
  RenderLoopLeft().Set();
  player->renderThreadEnded.store(true, std::memory_order_release);
}

int32_t StartRender() {
  CurrentPlayer = std::make_unique<EndpointPlayer>();
  EndpointPlayer& player = *CurrentPlayer;
  OpenEnumerator(player);
  ListEndpoints(player);
  std::optional<int32_t> index = SelectEndpoint(player, true);
  if (!index) {
    CurrentPlayer.reset();
    return 0;
  }
  player.callbacks = &PlayerCallbacksInstance();
  if (TakeEndpoint(player, *index) != nullptr) AttachEndpoint(player);

  RenderActive.store(true);
  // The playback thread has normally set Playing or Paused already; a request the host
  // made since then must not be overwritten.
  TransitionState(kStandby, StartPaused.load() != 0 ? kPaused : kPlaying);

  if (player.endpoint == nullptr || !player.stopEvent->valid()) return 0;
  player.audioClient =
      player.endpoint->Activate(platform::ActivatePurpose::kRender, player.notificationClient.get());
  if (!player.audioClient) return 0;

  player.stopEvent->Reset();
  player.renderThreadEnded.store(false);
  try {
    player.renderThread = std::thread(RenderThread, &player);
  } catch (const std::system_error&) {
    player.audioClient.reset();
    return 0;
  }
  return 1;
}

void StopRender() {
  for (int i = 0; i < 300 && RenderActive.load(); ++i) std::this_thread::sleep_for(10ms);
  if (CurrentPlayer) {
    EndpointPlayer& player = *CurrentPlayer;
    while (player.renderThread.joinable()) {
      player.stopEvent->Set();
      for (int waited = 0; waited < 2000 && !player.renderThreadEnded.load(std::memory_order_acquire);
           waited += 10) {
        std::this_thread::sleep_for(10ms);
      }
      if (player.renderThreadEnded.load(std::memory_order_acquire)) player.renderThread.join();
    }
    ReleaseAll(player);
    CurrentPlayer.reset();
  }
  std::this_thread::sleep_for(10ms);
}

void RenderControlThread() {
  CurrentPlayer.reset();
  if (StartRender() == 0) {
    LastError.store(-6);
  } else {
    if (CurrentPlayer->useRealtime) CurrentPlayer->enumerator->RaiseThreadPriority();
    WaitForStopping();
  }
  PlayerState.store(kStandby);
  std::this_thread::sleep_for(100ms);
  RenderActive.store(false);
  StopRender();
}

}  // namespace sorel
