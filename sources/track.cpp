#include "sources/track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "sources/dsd_readers.h"
#include "sources/ffmpeg_source.h"
#include "sources/ffmpeg_stream.h"
#include "sources/wav_reader.h"

namespace sorel {

namespace {

constexpr size_t kMaxPathBytes = 260;

constexpr uint32_t kDsd64Rate = 2822400;   // 64 x 44100
constexpr uint32_t kDsd128Rate = 5644800;  // 128 x 44100

// Opens a regular file for reading.  The descriptor is opened without blocking so
// that a FIFO or a device node named as a track cannot stall the caller; such paths
// are not files we can play and count as "cannot be opened".
std::FILE* OpenRegularFile(const char* path) {
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

// What a reader fills in; cleared before each reader so that none sees what an
// earlier, refusing one left behind.
void ClearReaderFields(TrackRecord& t) {
  t.streamFormat = WaveFormat{};
  t.fileChannels = 0;
  std::memset(t.channelMap, 0, sizeof t.channelMap);
  t.totalLength = 0;
  t.remainingLength = 0;
  t.sampleEncoding = 0;
  t.dsdBytesLeft = 0;
  t.dsfBlockSize = 0;
  t.dsfLsbFirst = 0;
  t.dsfBlock.clear();
  t.dsfBlockPos = 0;
  t.dsfBlockFill = 0;
}

bool Rewind(TrackRecord& t) { return std::fseek(t.file.get(), 0, SEEK_SET) == 0; }

int32_t Accept(TrackRecord& t, int32_t kind) {
  t.sourceKind = kind;
  t.remainingLength = t.totalLength;
  t.moreData = 1;
  return 0;
}

}  // namespace

TrackRecord::TrackRecord() = default;
TrackRecord::~TrackRecord() = default;

void TrackRecord::SetPath(const char* p) {
  std::memset(path, 0, sizeof path);
  if (!p) return;
  std::memcpy(path, p, strnlen(p, kMaxPathBytes));
}

int BytesPerSample(int32_t encoding) {
  switch (encoding) {
    case kS16Le: case kS16Be: case kU16Le: case kU16Be: return 2;
    case kS8: case kU8: return 1;
    case kS32Le: case kS32Be: case kF32Be: case kF32Le: return 4;
    case kS24Le: case kS24Be: case kU24Le: case kU24Be: return 3;
    case kF64Be: case kF64Le: return 8;
    default: return 0;
  }
}

int32_t OpenTrack(TrackRecord& track) {
  track.ffmpeg.reset();
  track.file.reset(OpenRegularFile(track.path));
  if (!track.file) return -1;

  ClearReaderFields(track);
  if (ReadWaveHeader(track) == 0) return Accept(track, kSourceWave);

  // FFmpeg opens the path itself; our stream stays open beside it, unread.
  ClearReaderFields(track);
  if (OpenFfmpegSource(track) == 0) return Accept(track, kSourceFfmpeg);

  struct DsdReader {
    int (*read)(TrackRecord&);
    int32_t kind;
  };
  static constexpr DsdReader kDsdReaders[] = {
      {ReadDsdiffHeader, kSourceDsdiff},
      {ReadWsdHeader, kSourceWsd},
      {ReadDsfHeader, kSourceDsf},
  };
  for (const DsdReader& reader : kDsdReaders) {
    ClearReaderFields(track);
    if (!Rewind(track)) break;
    if (reader.read(track) != 0) continue;
    track.sourceKind = reader.kind;
    uint32_t rate = track.streamFormat.nSamplesPerSec;
    if (rate != kDsd64Rate && rate != kDsd128Rate) break;
    // One-bit samples, two channels, one byte of "frame" so that the query's
    // division by nBlockAlign yields samples per channel.
    track.streamFormat.nChannels = 2;
    track.streamFormat.nBlockAlign = 1;
    track.streamFormat.wBitsPerSample = 1;
    return Accept(track, reader.kind);
  }
  track.file.reset();
  return -2;
}

void CloseTrack(TrackRecord& track) {
  // FfmpegStream releases frame, packet and decoder before the demuxer.
  track.ffmpeg.reset();
  track.file.reset();
}

std::unique_ptr<TrackRecord[]> MakeTrackList(int32_t count) {
  if (count < 0) return nullptr;
  std::unique_ptr<TrackRecord[]> list(new (std::nothrow) TrackRecord[size_t(count) + 1]);
  if (!list) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    list[i].index = i;
    list[i].next = &list[i + 1];
  }
  list[count].index = -1;
  list[count].next = nullptr;
  return list;
}

}  // namespace sorel
