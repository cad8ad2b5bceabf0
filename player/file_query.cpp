// The file information query: rate, channel count and whole seconds of a file,
// found by opening it exactly as a playback would.
#include <clocale>
#include <cstdlib>

#include "sorel.h"
#include "sources/ffmpeg_source.h"
#include "sources/track.h"

namespace sorel {
namespace {

int32_t QueryNarrowPath(const char* path, FileSpec* out) {
  EnsureFfmpegReady();
  if (!path || !out) return SOREL_ERR_CANNOT_OPEN;
  // A record of its own: the query touches nothing of a running playback.
  TrackRecord track;
  track.SetPath(path);
  const int32_t rc = OpenTrack(track);
  if (rc != 0) return rc;
  const WaveFormat& wf = track.streamFormat;
  int64_t seconds = 0;
  if (wf.nBlockAlign != 0 && wf.nSamplesPerSec != 0)
    seconds = static_cast<int64_t>(track.totalLength) / wf.nBlockAlign / int64_t(wf.nSamplesPerSec);
  out->sampleRate = static_cast<int32_t>(wf.nSamplesPerSec);
  out->channels = wf.nChannels;
  out->seconds = static_cast<int32_t>(seconds);
  CloseTrack(track);
  return SOREL_OK;
}

}  // namespace
}  // namespace sorel

extern "C" SOREL_API int32_t GetFileSpecUtf8(const char* path, FileSpec* out) {
  return sorel::QueryNarrowPath(path, out);
}

extern "C" SOREL_API int32_t GetFileSpec(const wchar_t* path, FileSpec* out) {
  sorel::EnsureFfmpegReady();
  if (!path) return SOREL_ERR_CANNOT_OPEN;
  // Wide paths become narrow text of the user's locale; one that the locale cannot
  // represent names no file we could open.
  std::setlocale(LC_ALL, "");
  char narrow[1024];
  const size_t n = std::wcstombs(narrow, path, sizeof narrow);
  if (n == static_cast<size_t>(-1)) return SOREL_ERR_CANNOT_OPEN;
  if (n == sizeof narrow) narrow[sizeof narrow - 1] = '\0';
  return sorel::QueryNarrowPath(narrow, out);
}
