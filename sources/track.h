#pragma once
// One TrackRecord per file: the file of a query, or one entry of a playback's list.
#include <cstdint>
#include <memory>
#include <vector>

#include "sources/file_handle.h"
#include "sources/wave_format.h"

namespace sorel {

enum SourceKind : int32_t {
  kSourceWave = 0,    // WAV / RF64 reader: samples read straight from the file
  kSourceFfmpeg = 1,  // FFmpeg demuxer (and decoder for compressed streams)
  kSourceDsdiff = 2,  // DSDIFF reader
  kSourceWsd = 3,     // WSD reader
  kSourceDsf = 4,     // DSF reader
};

// Byte layout of delivered PCM samples (bytes per sample in brackets).
enum SampleEncoding : int32_t {
  kS16Le = 0,   // (2)
  kS16Be = 1,   // (2)
  kU16Le = 2,   // (2)
  kU16Be = 3,   // (2)
  kS8 = 4,      // (1)
  kU8 = 5,      // (1)
  kS32Le = 6,   // (4)
  kS32Be = 7,   // (4)
  kS24Le = 8,   // (3)
  kS24Be = 9,   // (3)
  kU24Le = 10,  // (3)
  kU24Be = 11,  // (3)
  kF32Be = 12,  // (4)
  kF32Le = 13,  // (4)
  kF64Be = 14,  // (8)
  kF64Le = 15,  // (8)
};

// Bytes per sample of an encoding, 0 for an unknown code.
int BytesPerSample(int32_t encoding);

struct FfmpegStream;  // sources/ffmpeg_stream.h

struct TrackRecord {
  TrackRecord();
  ~TrackRecord();
  TrackRecord(const TrackRecord&) = delete;
  TrackRecord& operator=(const TrackRecord&) = delete;

  FileHandle file;                // open with mode "rb" while the track is open
  WaveFormat streamFormat{};      // delivered stream (nChannels 2 for WAV and DSD)
  int32_t moreData = 0;           // 1 while an FFmpeg source may deliver more
  int32_t index = 0;              // position in the list; -1 in the terminator
  int32_t fileChannels = 0;       // channel count stored in the file
  int32_t channelMap[8] = {};     // DSD: slot 0 the file channel played left, slot 1 right
  int32_t sourceKind = 0;         // a SourceKind
  uint64_t framesPlayed = 0;      // device frames heard of this track (ring reader only)
  uint64_t remainingLength = 0;   // still to deliver, unit of totalLength
  uint64_t totalLength = 0;       // WAV: 2-channel bytes; FFmpeg: bytes; DSD: bits per channel
  int32_t sampleEncoding = 0;     // a SampleEncoding
  TrackRecord* next = nullptr;    // following record; null in the terminator
  std::unique_ptr<FfmpegStream> ffmpeg;  // FFmpeg objects of an FFmpeg source
  char path[264] = {};            // at most 260 bytes of the path, NUL-terminated

  // DSD sources.
  uint64_t dsdBytesLeft = 0;      // sound bytes (all channels) still to play; DSDIFF stops
                                  // at the end of its sound chunk, DSF at its sample count
  uint32_t dsfBlockSize = 0;      // DSF: bytes per channel block
  uint32_t dsfLsbFirst = 0;       // DSF: 1 when the earliest sample is bit 0
  std::vector<uint8_t> dsfBlock;  // DSF: the current block of every channel, channel-major
  uint32_t dsfBlockPos = 0;       // DSF: next byte offset within a channel block
  uint32_t dsfBlockFill = 0;      // DSF: bytes of each channel block loaded (0: none yet)

  void SetPath(const char* p);    // copies at most 260 bytes, the rest stays zero
};

// Opens path and hands it to the readers: 0 accepted, -1 cannot open, -2 not playable.
int32_t OpenTrack(TrackRecord& track);
// Releases what OpenTrack and the decoding produced; file becomes null.
void CloseTrack(TrackRecord& track);

// A list of count records plus the terminator (index -1, next null).
std::unique_ptr<TrackRecord[]> MakeTrackList(int32_t count);

}  // namespace sorel
