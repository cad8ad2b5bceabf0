// The play request: the option scan, the per-playback resets, the track list and the
// start of the playback thread.
#include <clocale>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <vector>

#include "pipeline/fill_loop.h"
#include "player/play_request.h"
#include "player/playback_thread.h"
#include "player/player_state.h"
#include "sorel.h"
#include "sources/ffmpeg_source.h"
#include "sources/track.h"

namespace sorel {
namespace {

constexpr int kArgumentBuffer = 1024;

bool StartsWith(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// A leading decimal integer as "%d" reads it (blanks skipped, optional sign), clamped
// to the int32 range.  Returns the character after the digits, or null when no
// digits stand there.
const char* ReadInt(const char* s, int32_t* value) {
  char* end = nullptr;
  long long v = std::strtoll(s, &end, 10);
  if (end == s) return nullptr;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *value = static_cast<int32_t>(v);
  return end;
}

// "-B" SIZE: a number with an optional "K" or "M" right after it.  Any other
// character after the number makes the size 0 (the minimum); no number at all makes
// the request malformed.
bool ReadRingSize(const char* text) {
  RequestedRingSize.store(0, std::memory_order_relaxed);
  int32_t n = 0;
  const char* rest = ReadInt(text, &n);
  if (rest == nullptr) return false;
  uint32_t size = static_cast<uint32_t>(n);  // the multiplications wrap as 32-bit values
  if (*rest == 'K') {
    size *= 1024u;
  } else if (*rest == 'M') {
    size *= 1048576u;
  } else if (*rest != '\0') {
    size = 0;
  }
  RequestedRingSize.store(static_cast<int32_t>(size), std::memory_order_relaxed);
  return true;
}

// "-L" MS: the whole element a decimal number from 0 to kMaxLeadInMs.
bool ReadLeadIn(const char* text) {
  int32_t ms = 0;
  const char* rest = ReadInt(text, &ms);
  if (rest == nullptr || *rest != '\0' || ms < 0 || ms > kMaxLeadInMs) return false;
  LeadInMs.store(ms, std::memory_order_relaxed);
  return true;
}

// Reads the options from element 1 on; returns the index of the first path (which
// may equal count: no path), or -1 when the request is malformed.
int32_t ScanOptions(int32_t count, const char* const* argv) {
  int32_t i = 1;
  while (i < count) {
    const char* a = argv[i];
    if (a[0] != '-') break;
    if (StartsWith(a, "-B")) {
      if (i + 1 >= count || !ReadRingSize(argv[i + 1])) return -1;
      i += 2;
    } else if (StartsWith(a, "-D")) {
      if (i + 2 >= count) return -1;
      std::strncpy(RequestedDeviceName, argv[i + 1], sizeof RequestedDeviceName - 1);
      RequestedDeviceName[sizeof RequestedDeviceName - 1] = '\0';
      int32_t hint = 0;
      if (ReadInt(argv[i + 2], &hint)) DeviceIndexHint.store(hint, std::memory_order_relaxed);
      i += 3;
    } else if (StartsWith(a, "-w")) {
      i += 2;
    } else if (StartsWith(a, "-bit=")) {
      int32_t bits = 0;
      if (!ReadInt(a + 5, &bits)) return -1;
      RequestedBits.store(bits, std::memory_order_relaxed);
      i += 1;
    } else if (StartsWith(a, "-L")) {
      if (i + 1 >= count || !ReadLeadIn(argv[i + 1])) return -1;
      i += 2;
    } else {
      break;  // an unknown option is the first path
    }
  }
  return i;
}

int32_t Refuse(int32_t code) {
  PlayerState.store(kIdle, std::memory_order_release);
  return code;
}

}  // namespace

int32_t play_files(int32_t count, const char* const* argv, int32_t startPaused) {
  if (!TransitionState(kIdle, kStandby)) return SOREL_ERR_BUSY;
  // The previous playback thread has set Idle as its last act: collect it.
  JoinFinishedPlayback();

  CurrentTrackIndex.store(0, std::memory_order_relaxed);
  TrackList = nullptr;
  TrackCount = 0;
  PlayingTrack.store(nullptr, std::memory_order_relaxed);
  DecodingTrack.store(nullptr, std::memory_order_relaxed);
  RequestedBits.store(0, std::memory_order_relaxed);
  LeadInMs.store(kDefaultLeadInMs, std::memory_order_relaxed);
  StartPaused.store(startPaused, std::memory_order_relaxed);
  LastError.store(0, std::memory_order_relaxed);
  ResetDecoderCarryOver();

  if (count <= 1 || argv == nullptr) return Refuse(SOREL_ERR_BAD_REQUEST);
  for (int32_t i = 0; i < count; ++i) {
    if (argv[i] == nullptr) return Refuse(SOREL_ERR_BAD_REQUEST);
  }
  const int32_t first = ScanOptions(count, argv);
  if (first < 0 || first >= count) return Refuse(SOREL_ERR_BAD_REQUEST);

  const int32_t tracks = count - first;
  std::unique_ptr<TrackRecord[]> list;
  try {
    list = MakeTrackList(tracks);
  } catch (const std::bad_alloc&) {
    return Refuse(SOREL_ERR_NO_MEMORY);
  }
  if (!list) return Refuse(SOREL_ERR_NO_MEMORY);
  for (int32_t i = 0; i < tracks; ++i) list[i].SetPath(argv[first + i]);
  TrackList = list.get();
  TrackCount = tracks;

  if (!StartPlaybackThread(std::move(list))) {
    TrackList = nullptr;
    TrackCount = 0;
    return Refuse(SOREL_ERR_NO_MEMORY);
  }
  return SOREL_OK;
}

}  // namespace sorel

extern "C" {

SOREL_API int32_t PlayFilesUtf8(int32_t count, const char* const* argv, int32_t startPaused) {
  sorel::EnsureFfmpegReady();
  return sorel::play_files(count, argv, startPaused);
}

SOREL_API int32_t PlayFiles(int32_t count, const wchar_t* const* argv, int32_t startPaused) {
  sorel::EnsureFfmpegReady();
  if (count <= 1 || argv == nullptr) return sorel::play_files(count, nullptr, startPaused);
  std::setlocale(LC_ALL, "");
  std::vector<char> storage;
  std::vector<const char*> narrow;
  try {
    storage.assign(static_cast<size_t>(count) * sorel::kArgumentBuffer, '\0');
    narrow.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return SOREL_ERR_NO_MEMORY;
  }
  for (int32_t i = 0; i < count; ++i) {
    char* buffer = storage.data() + static_cast<size_t>(i) * sorel::kArgumentBuffer;
    narrow[i] = buffer;
    if (argv[i] == nullptr) {
      narrow[i] = nullptr;
      continue;
    }
    // A string that the locale cannot represent stays empty (as a path it then fails
    // to open); a longer one is cut so that the buffer stays terminated.
    if (std::wcstombs(buffer, argv[i], sorel::kArgumentBuffer - 1) == static_cast<size_t>(-1)) {
      buffer[0] = '\0';
    }
    buffer[sorel::kArgumentBuffer - 1] = '\0';
  }
  return sorel::play_files(count, narrow.data(), startPaused);
}

}  // extern "C"
