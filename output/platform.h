#pragma once
// The audio platform layer: what the device logic (endpoint listing, format
// negotiation, stream opening, render loop) needs of the system's audio interfaces.
// One backend per audio system implements it (output/alsa/ today, output/fake/ for
// fault injection); the DSD file recorder (output/recorder/) is an endpoint of its own
// that any platform's device logic can select.  A new backend starts from the fake one.
//
// What the device logic guarantees to a backend:
//  - Formats handed over are always one of the three device variants: 2 channels,
//    352800 frames per second, nBlockAlign 6 (24 packed), 8 with 32 valid bits, or
//    8 with 24 valid bits (the upper 24 bits of each 32-bit slot).
//  - A stream's calls come in this order: IsFormatSupported (any number of times),
//    then Open once; after a successful Open: GetBufferSize, GetBuffer, ReleaseBuffer
//    (pre-roll), Start, then per period WaitForBuffer, GetBufferSize, GetBuffer,
//    ReleaseBuffer; then Stop, and the stream is destroyed.  After Open
//    answered kNotAligned the stream is destroyed and a new one is activated.
//  - GetBuffer is always asked for exactly the frame count GetBufferSize gave, and
//    ReleaseBuffer for the same count, each GetBuffer followed by its ReleaseBuffer.
//  - Stop may also come before Open or Start (a stream that was only tested or whose
//    start failed) and more than once: it must then do nothing harmful.  After
//    kDeviceLost the stream gets no further call but its destruction.
//  - Open and every call after it come from one thread (the render thread); the
//    per-period calls (WaitForBuffer to ReleaseBuffer) must not allocate, lock or
//    block on anything but the device.  Open may allocate what the periods need.
//  - Endpoint lists, names and activation for format tests come from any thread.
//  - The notification sink handed to Activate outlives the stream.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/wave_format.h"

namespace sorel {

class StopEvent;

namespace platform {

enum class Status {
  kOk,
  kUnsupported,  // the exact format is not accepted
  kNotAligned,   // the period is not one the device can take; see Open
  kDeviceLost,   // the device vanished: the stream cannot go on
  kFailed,       // any other failure
};

enum class WaitResult { kBufferReady, kStopped, kTimeout, kFailed };

// Which kind of device an endpoint is, as DeviceKind reports it.
enum class EndpointKind : int32_t { kHardware = 0, kSoftware = 1 };

// Receives the changes of an endpoint's device.  Called on whatever thread detects
// the change (a system thread, or the render thread inside a stream call); must not
// block.
class EndpointEvents {
 public:
  virtual ~EndpointEvents() = default;
  virtual void OnDeviceStateChanged(const std::string& endpointId, bool active) = 0;
  virtual void OnDeviceRemoved(const std::string& endpointId) = 0;
};

// The render stream of one endpoint, opened exclusively.
class RenderStream {
 public:
  virtual ~RenderStream() = default;

  // Whether the device takes exactly this format (no conversion, no mixing).
  virtual Status IsFormatSupported(const WaveFormat& format) = 0;

  // Opens the stream with one period of bufferDuration (100-ns units); the buffer
  // handed out per event is one period.  kNotAligned: the device cannot take that
  // period; *nearestFrames is then the frame count of the nearest period it takes.
  virtual Status Open(const WaveFormat& format, int64_t bufferDuration, uint32_t* nearestFrames) = 0;

  // Frames of one device buffer (one period).
  virtual Status GetBufferSize(uint32_t* frames) = 0;
  // Where the next `frames` frames are to be written.
  virtual Status GetBuffer(uint32_t frames, uint8_t** data) = 0;
  // Hands the written frames to the device.  [dataBegin, dataEnd) are the bytes of the
  // buffer that carry track data, the rest being DoP idle frames: a hint for writers
  // of files, which real devices ignore.
  virtual Status ReleaseBuffer(uint32_t frames, uint32_t dataBegin, uint32_t dataEnd) = 0;

  virtual Status Start() = 0;
  // Ends the stream, letting what was handed over play out (bounded).
  virtual Status Stop() = 0;

  // Waits until the device wants the next buffer, the stop event is set, or
  // timeoutMs passed.  The stop event wins when both are ready.
  virtual WaitResult WaitForBuffer(StopEvent& stop, int32_t timeoutMs) = 0;
};

enum class ActivatePurpose {
  kFormatTest,  // only IsFormatSupported will be called (the probe)
  kRender,      // the stream will be opened and rendered
};

class Endpoint {
 public:
  virtual ~Endpoint() = default;
  // Display name; empty when it cannot be read.
  virtual std::string FriendlyName() const = 0;
  virtual EndpointKind Kind() const = 0;
  // Identifier that the endpoint's notifications carry.
  virtual std::string Id() const = 0;
  // The endpoint's stream, or null when the device cannot be opened.  `events` (may be
  // null) receives what the stream itself finds out about its device.
  virtual std::unique_ptr<RenderStream> Activate(ActivatePurpose purpose, EndpointEvents* events) = 0;
};

using EndpointList = std::vector<std::unique_ptr<Endpoint>>;

class Platform {
 public:
  virtual ~Platform() = default;
  // The playback endpoints in a stable order.  false when there is no list.
  virtual bool ListEndpoints(EndpointList* out) = 0;
  // Real-time scheduling for the calling thread where the system allows it; silently
  // nothing otherwise.
  virtual void RaiseThreadPriority() = 0;
  // Keeps the system from sleeping while the returned object lives (may be null).
  virtual std::shared_ptr<void> KeepSystemAwake() = 0;
  // Longest wait for a buffer event before the render loop waits again.
  virtual int32_t BufferWaitTimeoutMs() const { return 5000; }
};

// The platform in use: the ALSA one unless a test installed another.
Platform& ActivePlatform();
// Test hook: installs `platform` (not owned; null restores the system one).
void SetPlatformForTesting(Platform* platform);

}  // namespace platform
}  // namespace sorel
