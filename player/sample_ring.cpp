#include "player/sample_ring.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

#include "pipeline/dop.h"
#include "player/player_state.h"
#include "sources/track.h"

namespace sorel {

std::atomic<SampleRing*> ActiveRing{nullptr};

namespace {

constexpr int32_t kMinimumRingSize = 1048576;
// A whole number of frames for both frame sizes and of the 12- and 16-byte DSD blocks.
constexpr int32_t kRingGranule = 48;
// Step of the reader's wait for data: short, so that a file recorder driving the
// reader as fast as data comes is not slowed, and a stop is seen at once.
constexpr auto kEmptyRingPoll = std::chrono::milliseconds(1);

int32_t Level(int32_t capacity, int32_t readPos, int32_t writePos) {
  return (capacity + writePos - readPos) % capacity;
}

// Idle frames over [from, to) of the buffer; every one of them counts the lead-in down.
void EmitIdle(SampleRing& ring, uint8_t* buffer, uint32_t from, uint32_t to) {
  if (to <= from) return;
  WriteIdleFrames(buffer + from, to - from, ring.blockSize, &ring.lastMarker);
  const uint32_t frames = (to - from) / ring.blockSize;
  ring.leadInFrames -= std::min(ring.leadInFrames, frames);
}

// The marks crossed by the bytes [bytesRead, bytesRead + taken): brings the pending
// marks' distances up to date and returns the track of the last one crossed, or -1.
int32_t CrossMarks(SampleRing& ring, uint32_t taken) {
  const int64_t readEnd = ring.bytesRead + taken;
  int32_t crossed = -1;
  for (int32_t i = ring.nextMark; i < ring.markCount; ++i) {
    TrackMark& mark = ring.marks[i];
    // A mark whose distance is still unset is not complete yet; the writer sets the
    // marks in order, so none behind it is either.
    if (mark.distance.load(std::memory_order_acquire) == -1) break;
    const int64_t start = mark.start.load(std::memory_order_relaxed);
    const int64_t ahead = start - readEnd;
    // A crossed mark keeps a distance below -1, which would read as unset.
    const int64_t distance = ahead >= 0 ? std::min<int64_t>(ahead, INT32_MAX)
                                        : std::clamp<int64_t>(ahead, INT32_MIN, -2);
    mark.distance.store(static_cast<int32_t>(distance), std::memory_order_relaxed);
    if (ahead >= 0) break;
    crossed = mark.track.load(std::memory_order_relaxed);
    ring.nextMark = i + 1;
  }
  return crossed;
}

void StartTrack(int32_t crossedTrack) {
  TrackRecord* track = PlayingTrack.load(std::memory_order_acquire);
  while (track != nullptr && track->index >= 0 && track->index < crossedTrack &&
         track->next != nullptr && track->next->index >= 0) {
    track = track->next;
    CurrentTrackIndex.store(track->index, std::memory_order_relaxed);
  }
  PlayingTrack.store(track, std::memory_order_release);
  if (track != nullptr) track->framesPlayed = 0;
  PlayedFrames.store(0, std::memory_order_relaxed);
}

void CountFrames(uint32_t frames) {
  TrackRecord* track = PlayingTrack.load(std::memory_order_acquire);
  if (track == nullptr) return;
  track->framesPlayed += frames;
  PlayedFrames.store(static_cast<uint32_t>(track->framesPlayed), std::memory_order_relaxed);
}

// Copies ring data into buffer[pos, end) until that is full, the data has ended or
// the state leaves Playing; returns how far the buffer is filled.
uint32_t TakeData(SampleRing& ring, uint8_t* buffer, uint32_t pos, uint32_t end) {
  const int32_t capacity = ring.capacity;
  const uint32_t frame = ring.blockSize;
  bool first = true;
  while (pos < end) {
    const int32_t readPos = ring.readPos.load(std::memory_order_relaxed);
    int32_t level = Level(capacity, readPos, ring.writePos.load(std::memory_order_acquire));
    uint32_t available = static_cast<uint32_t>(level) - static_cast<uint32_t>(level) % frame;
    if (available == 0) {
      if (ring.moreToCome.load(std::memory_order_acquire) == 0) {
        // What the writer wrote before clearing the flag is visible now.
        const int32_t writePos = ring.writePos.load(std::memory_order_acquire);
        level = Level(capacity, readPos, writePos);
        if (static_cast<uint32_t>(level) >= frame) continue;
        // Less than a frame can only be the cut-short rest of a last write: drop it, so
        // that the end of the data is reached.
        if (level != 0) ring.readPos.store(writePos, std::memory_order_release);
        break;
      }
      if (PlayerState.load(std::memory_order_acquire) != kPlaying) break;
      std::this_thread::sleep_for(kEmptyRingPoll);
      continue;
    }

    if (first) {
      first = false;
      // Data after idle frames must not repeat the last marker the device got.
      const uint8_t marker = ring.data[(readPos + (frame == 8 ? 3 : 2)) % capacity];
      if (ring.lastMarker != 0 && marker == ring.lastMarker) {
        EmitIdle(ring, buffer, pos, pos + frame);
        pos += frame;
        if (pos >= end) break;
      }
      ring.lastDataBegin = pos;
    }

    const uint32_t taken = std::min(available, end - pos);
    const uint32_t untilWrap = std::min(taken, static_cast<uint32_t>(capacity - readPos));
    std::memcpy(buffer + pos, ring.data.get() + readPos, untilWrap);
    if (taken > untilWrap) std::memcpy(buffer + pos + untilWrap, ring.data.get(), taken - untilWrap);

    const int32_t crossed = CrossMarks(ring, taken);
    ring.bytesRead += taken;
    const int32_t newReadPos = static_cast<int32_t>((readPos + taken) % static_cast<uint32_t>(capacity));
    ring.readPos.store(newReadPos, std::memory_order_release);
    if (crossed >= 0) StartTrack(crossed);
    CountFrames(taken / frame);
    FillPercent.store(FillPercentOf(ring), std::memory_order_relaxed);

    pos += taken;
    ring.lastMarker = DopMarkerOf(buffer + pos - frame, frame);
    ring.lastDataEnd = pos;
  }
  return pos;
}

// The ring reader's end-of-data step; it wins over a pause or resume request made in
// the meantime, so that the playback always ends.
void RequestStopAtEnd() {
  int32_t state = PlayerState.load(std::memory_order_acquire);
  while (state != kStopRequested && state != kStopping && state != kStandby && state != kIdle) {
    if (PlayerState.compare_exchange_weak(state, kStopRequested, std::memory_order_acq_rel)) return;
  }
}

}  // namespace

SampleRing* CreateRing(int32_t requestedSize, uint32_t frameSize, int32_t trackCount) {
  if (frameSize == 0 || frameSize > static_cast<uint32_t>(kRingGranule)) return nullptr;
  int32_t size = requestedSize < kMinimumRingSize ? kMinimumRingSize : requestedSize;
  size -= size % kRingGranule;
  RequestedRingSize.store(size, std::memory_order_relaxed);

  auto* ring = new (std::nothrow) SampleRing;
  if (ring == nullptr) return nullptr;
  ring->capacity = size - static_cast<int32_t>(static_cast<uint32_t>(size) % frameSize);
  ring->blockSize = frameSize;
  ring->markCount = std::max(trackCount, 0) + 1;
  // Not cleared: only written bytes are read, and a large "-B" ring then costs no
  // memory until it fills.
  ring->data.reset(new (std::nothrow) uint8_t[ring->capacity]);
  ring->marks.reset(new (std::nothrow) TrackMark[ring->markCount]);
  if (!ring->data || !ring->marks) {
    delete ring;
    return nullptr;
  }
  return ring;
}

void FreeRing() { delete ActiveRing.exchange(nullptr, std::memory_order_acq_rel); }

int32_t FillLevel(const SampleRing& ring) {
  return Level(ring.capacity, ring.readPos.load(std::memory_order_acquire),
               ring.writePos.load(std::memory_order_acquire));
}

int32_t FreeSpace(const SampleRing& ring) {
  int32_t gap = ring.readPos.load(std::memory_order_acquire) - ring.writePos.load(std::memory_order_acquire);
  if (gap <= 0) gap += ring.capacity;
  gap -= static_cast<int32_t>(ring.blockSize);
  return gap < 0 ? 0 : gap;
}

int32_t FillPercentOf(const SampleRing& ring) {
  if (ring.capacity <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(FillLevel(ring)) * 100 / ring.capacity);
}

uint32_t WriteRing(SampleRing& ring, const uint8_t* source, uint32_t length) {
  const uint32_t n = std::min(length, static_cast<uint32_t>(FreeSpace(ring)));
  if (n == 0) return 0;
  // With n within the free space the part beyond the end of the storage, if any, fits
  // before readPos.
  const int32_t writePos = ring.writePos.load(std::memory_order_relaxed);
  const uint32_t untilWrap = std::min(n, static_cast<uint32_t>(ring.capacity - writePos));
  std::memcpy(ring.data.get() + writePos, source, untilWrap);
  if (n > untilWrap) std::memcpy(ring.data.get(), source + untilWrap, n - untilWrap);
  ring.bytesWritten += n;
  ring.writePos.store(static_cast<int32_t>((writePos + n) % static_cast<uint32_t>(ring.capacity)),
                      std::memory_order_release);
  return n;
}

void SetTrackMark(SampleRing& ring, int32_t trackIndex) {
  if (trackIndex < 0 || trackIndex >= ring.markCount) return;
  TrackMark& mark = ring.marks[trackIndex];
  mark.track.store(trackIndex, std::memory_order_relaxed);
  mark.start.store(ring.bytesWritten, std::memory_order_relaxed);
  // The release publishes track and start with it.
  mark.distance.store(FillLevel(ring), std::memory_order_release);
}

int32_t ReadRing(SampleRing& ring, uint8_t* buffer, uint32_t length) {
  ring.lastDataBegin = ring.lastDataEnd = 0;
  const uint32_t frame = ring.blockSize;
  if (length == 0) return 0;
  if (frame == 0) {
    std::memset(buffer, 0, length);
    return 0;
  }
  const uint32_t whole = length - length % frame;
  if (whole < length) std::memset(buffer + whole, 0, length - whole);

  if (!RenderActive.load(std::memory_order_acquire)) {
    EmitIdle(ring, buffer, 0, whole);
    return 0;
  }
  switch (PlayerState.load(std::memory_order_acquire)) {
    case kIdle:
    case kStandby:
    case kStopping:
    case kPaused:
      EmitIdle(ring, buffer, 0, whole);
      return 0;
    // A request the host replaced in the meantime is handled in the next period.
    case kPauseRequested:
      TransitionState(kPauseRequested, kPaused);
      EmitIdle(ring, buffer, 0, whole);
      return 0;
    case kStopRequested:
      TransitionState(kStopRequested, kStopping);
      EmitIdle(ring, buffer, 0, whole);
      return 0;
    case kResumeRequested:
      TransitionState(kResumeRequested, kPlaying);
      EmitIdle(ring, buffer, 0, whole);
      return 0;
    default:
      break;
  }

  // The device hears the lead-in before any data, also when data is waiting.
  uint32_t pos = std::min(ring.leadInFrames, whole / frame) * frame;
  EmitIdle(ring, buffer, 0, pos);
  if (pos < whole) {
    pos = TakeData(ring, buffer, pos, whole);
    EmitIdle(ring, buffer, pos, whole);
  }

  if (ring.moreToCome.load(std::memory_order_acquire) == 0 &&
      ring.readPos.load(std::memory_order_relaxed) == ring.writePos.load(std::memory_order_acquire)) {
    RequestStopAtEnd();
  }
  return 0;
}

void WriteIdleFrames(uint8_t* buffer, uint32_t length, uint32_t frameSize, uint8_t* lastMarker) {
  if (frameSize != 6 && frameSize != 8) {
    std::memset(buffer, 0, length);
    return;
  }
  const uint32_t whole = length - length % frameSize;
  uint8_t marker = *lastMarker;
  for (uint32_t pos = 0; pos < whole; pos += frameSize) {
    marker = DopMarkerAfter(marker);
    PackDopFrame(buffer + pos, frameSize, 0x5555, 0x5555, marker);
  }
  std::memset(buffer + whole, 0, length - whole);
  *lastMarker = marker;
}

}  // namespace sorel
