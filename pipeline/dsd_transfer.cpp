// The DSD transfer: moves groups of four bytes (32 one-bit samples) per channel of
// DecodingTrack into ActiveRing, re-modulated at the volume level and packed as DoP.
// DSDIFF and WSD sound is read as frames of one byte per channel; DSF sound is read a
// block group at a time and taken out of its per-channel blocks.
#include "pipeline/dsd_transfer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "output/output_format.h"
#include "pipeline/dop.h"
#include "pipeline/modulators.h"
#include "player/player_state.h"
#include "player/sample_ring.h"
#include "sources/track.h"

namespace sorel {
namespace {

constexpr int kGroupElements = 4;    // bytes per channel in one group
constexpr int kMaxElementBytes = 8;  // at most eight channels in a frame
constexpr uint8_t kNeutralDsd = 0x55;
constexpr int32_t kLargestGroupBytes = 32;  // four 8-byte DoP frames
// Groups moved per call.  One group is only 32 samples per channel (6 us of sound at
// 5644800 Hz), so that a yield after every group would cost as much as the work.
constexpr int kGroupsPerCall = 64;

constexpr uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

struct BitReverseTable {
  uint8_t v[256];
  constexpr BitReverseTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = ReverseBits(static_cast<uint8_t>(i));
  }
};
constexpr BitReverseTable kReversed;

bool MapFitsElement(const TrackRecord& t) {
  return t.fileChannels >= 1 && t.fileChannels <= kMaxElementBytes && t.channelMap[0] >= 0 &&
         t.channelMap[0] < t.fileChannels && t.channelMap[1] >= 0 &&
         t.channelMap[1] < t.fileChannels;
}

// DSDIFF and WSD: up to four frames of fileChannels bytes, never past dsdBytesLeft.
int ReadInterleaved(TrackRecord& t, uint8_t* group) {
  const uint64_t n = static_cast<uint64_t>(t.fileChannels);
  uint64_t elements = t.dsdBytesLeft / n;
  if (elements > kGroupElements) elements = kGroupElements;
  if (elements == 0) return 0;
  uint8_t raw[kGroupElements * kMaxElementBytes];
  const size_t got = std::fread(raw, 1, elements * n, t.file.get()) / n;
  for (size_t e = 0; e < got; ++e) {
    group[2 * e] = raw[e * n + t.channelMap[0]];
    group[2 * e + 1] = raw[e * n + t.channelMap[1]];
  }
  // A short read ends the track at the next call.
  t.dsdBytesLeft = got == elements ? t.dsdBytesLeft - got * n : 0;
  return static_cast<int>(got);
}

// DSF: bytes out of the per-channel blocks, turned earliest-bit-first; the bits of a
// last byte beyond the sample count are block padding and become the neutral pattern.
int ReadBlocks(TrackRecord& t, uint8_t* group) {
  const uint64_t n = static_cast<uint64_t>(t.fileChannels);
  const uint32_t blockSize = t.dsfBlockSize;
  if (blockSize == 0 || t.dsfBlock.size() < blockSize * n) return 0;
  int got = 0;
  while (got < kGroupElements && t.dsdBytesLeft >= n) {
    if (t.dsfBlockPos >= t.dsfBlockFill) {
      if (std::fread(t.dsfBlock.data(), blockSize * n, 1, t.file.get()) != 1) {
        t.dsdBytesLeft = 0;
        break;
      }
      t.dsfBlockPos = 0;
      t.dsfBlockFill = blockSize;
    }
    uint8_t l = t.dsfBlock[t.channelMap[0] * blockSize + t.dsfBlockPos];
    uint8_t r = t.dsfBlock[t.channelMap[1] * blockSize + t.dsfBlockPos];
    ++t.dsfBlockPos;
    t.dsdBytesLeft -= n;
    if (t.dsfLsbFirst) {
      l = kReversed.v[l];
      r = kReversed.v[r];
    }
    const unsigned valid = static_cast<unsigned>(t.totalLength % 8);
    if (t.dsdBytesLeft < n && valid != 0) {
      const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - valid));
      l = static_cast<uint8_t>((l & keep) | (kNeutralDsd & ~keep));
      r = static_cast<uint8_t>((r & keep) | (kNeutralDsd & ~keep));
    }
    group[2 * got] = l;
    group[2 * got + 1] = r;
    ++got;
  }
  return got;
}

int ReadGroup(TrackRecord& t, uint8_t* group) {
  if (!t.file || !MapFitsElement(t)) return 0;
  switch (t.sourceKind) {
    case kSourceDsdiff:
    case kSourceWsd:
      return ReadInterleaved(t, group);
    case kSourceDsf:
      return ReadBlocks(t, group);
    default:
      return 0;
  }
}

// Packs re-modulated bytes (L, R, L, R ... in time order) into DoP frames, two bytes
// per channel each, the earlier byte in the upper half; every frame takes the next
// marker of the stream.
uint32_t PackFrames(const uint8_t* dsd, int bytes, uint32_t frameSize, uint8_t* out) {
  uint32_t written = 0;
  for (int i = 0; i + 4 <= bytes; i += 4) {
    const uint16_t left = static_cast<uint16_t>(dsd[i] << 8 | dsd[i + 2]);
    const uint16_t right = static_cast<uint16_t>(dsd[i + 1] << 8 | dsd[i + 3]);
    PackDopFrame(out + written, frameSize, left, right, NextDopMarker());
    written += frameSize;
  }
  return written;
}

}  // namespace

bool TransferDsd() {
  SampleRing* ring = ActiveRing.load(std::memory_order_acquire);
  TrackRecord* track = DecodingTrack.load(std::memory_order_acquire);
  if (ring == nullptr || track == nullptr) return false;

  int32_t room = FreeSpace(*ring);
  while (room < kLargestGroupBytes) {
    const int32_t state = PlayerState.load(std::memory_order_acquire);
    if (state == kIdle || state == kStandby || state == kStopping) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    room = FreeSpace(*ring);
  }

  int k = 0;
  if (track->streamFormat.nSamplesPerSec == 2822400) {
    k = 2;  // doubled to the DoP rate
  } else if (track->streamFormat.nSamplesPerSec == 5644800) {
    k = 1;
  }
  const WaveFormat* format = OutputFormatRef.load(std::memory_order_acquire);
  const uint32_t frameSize = format != nullptr ? format->nBlockAlign : 0;
  const bool served = k != 0 && (frameSize == 6 || frameSize == 8);

  // Up to kGroupsPerCall groups, as many as the room takes whole, in one write.
  int budget = room / kLargestGroupBytes;
  if (budget > kGroupsPerCall) budget = kGroupsPerCall;
  uint8_t frames[kGroupsPerCall * kLargestGroupBytes];
  uint32_t bytes = 0;
  int moved = 0;
  for (; moved < budget; ++moved) {
    uint8_t group[2 * kGroupElements];
    const int elements = ReadGroup(*track, group);
    if (elements == 0) break;
    for (int i = 2 * elements; i < 2 * kGroupElements; ++i) group[i] = kNeutralDsd;
    const uint64_t samples = 8 * static_cast<uint64_t>(elements);
    track->remainingLength =
        track->remainingLength > samples ? track->remainingLength - samples : 0;
    // A rate or device format this path does not serve reads the group and drops it.
    if (!served) continue;
    uint8_t dsd[2 * kGroupElements * 2];
    RemodulateDsd(group, dsd, k);
    bytes += PackFrames(dsd, 8 * k, frameSize, frames + bytes);
    if (elements < kGroupElements) {
      ++moved;
      break;  // a short group is the track's last
    }
  }
  if (moved == 0) {
    SetTrackMark(*ring, track->index + 1);
    return false;
  }
  WriteRing(*ring, frames, bytes);
  std::this_thread::yield();
  return true;
}

}  // namespace sorel
