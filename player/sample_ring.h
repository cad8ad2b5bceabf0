#pragma once
// The byte ring between the playback thread (single writer: DoP frames ready for the
// device) and the render thread (single reader), with one start mark per track.
#include <atomic>
#include <cstdint>
#include <memory>

namespace sorel {

struct TrackMark {
  std::atomic<int32_t> track{-1};     // track index, -1 while unset
  std::atomic<int32_t> distance{-1};  // bytes still to read before the track starts
  // Stream byte (counted from the ring's first byte) at which the track begins: the
  // reader decides with it when the track starts, so that a mark set while the reader
  // moves on is still crossed at exactly its byte.  Written with `track`, before
  // `distance`.
  std::atomic<int64_t> start{-1};
};

struct SampleRing {
  std::unique_ptr<TrackMark[]> marks;  // TrackCount + 1 slots
  int32_t markCount = 0;
  int32_t capacity = 0;                // bytes, a multiple of blockSize
  std::atomic<int32_t> readPos{0};     // written by the reader only
  std::atomic<int32_t> writePos{0};    // written by the writer only
  uint32_t blockSize = 0;              // device frame: 6 or 8 bytes
  std::atomic<uint8_t> moreToCome{1};  // 0 once the last track's data is complete
  std::unique_ptr<uint8_t[]> data;

  int64_t bytesWritten = 0;            // writer side only: bytes written since creation
  int64_t bytesRead = 0;               // reader side only: bytes read since creation
  int32_t nextMark = 0;                // reader side only: first mark not yet crossed

  // Render side only: DoP continuity of what the device is handed.
  uint8_t lastMarker = 0;              // marker of the last frame handed over (0: none yet)
  uint32_t leadInFrames = 0;           // idle frames still to send before the first data
  // Where ring data stands in the buffer of the last ReadRing call: bytes
  // [lastDataBegin, lastDataEnd) came from the ring, everything else was idle frames
  // (a buffer is idle frames, then data, then idle frames).  Lets the file recorder
  // leave out the lead-in and the idle tail.
  uint32_t lastDataBegin = 0;
  uint32_t lastDataEnd = 0;
};

extern std::atomic<SampleRing*> ActiveRing;

// Creates the ring: size raised to 1 MiB, rounded down to a multiple of 48 (stored back
// into RequestedRingSize), capacity a multiple of frameSize, marks all unset.
// Returns null when the storage cannot be allocated.
SampleRing* CreateRing(int32_t requestedSize, uint32_t frameSize, int32_t trackCount);
// Frees ActiveRing and sets it to null.
void FreeRing();

int32_t FillLevel(const SampleRing& ring);
int32_t FreeSpace(const SampleRing& ring);
int32_t FillPercentOf(const SampleRing& ring);

// Writer side: copies at most FreeSpace bytes; returns the bytes written.
uint32_t WriteRing(SampleRing& ring, const uint8_t* source, uint32_t length);
// Writer side: sets mark slot `trackIndex` to (trackIndex, FillLevel): the track
// begins with the next byte written.  Slots outside the ring's marks are ignored.
void SetTrackMark(SampleRing& ring, int32_t trackIndex);

// Reader side (render thread, once per device period): fills all `length` bytes (a
// whole number of frames) and carries out the pending pause, resume and stop
// requests.  Whatever is not ring data is DoP idle frames that keep the marker
// alternation of what the device was handed before.  While playing with an empty
// ring and more to come it waits in 1 ms steps, until data arrives, the data ends or
// the state leaves Playing.  Never allocates or locks.  Always returns 0.
int32_t ReadRing(SampleRing& ring, uint8_t* buffer, uint32_t length);

// Writes DoP idle frames (DSD 0x55 under the markers) over `length` bytes of whole
// frames, continuing the marker alternation from *lastMarker and updating it.
void WriteIdleFrames(uint8_t* buffer, uint32_t length, uint32_t frameSize, uint8_t* lastMarker);

}  // namespace sorel
