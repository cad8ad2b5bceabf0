#pragma once
// Runs one DSD reader on bytes written to a temporary file.
#include <cstdio>
#include <string>

#include "sources/dsd_readers.h"
#include "sources/track.h"
#include "support/dsd_writers.h"
#include "support/temp_dir.h"

namespace sorel::test {

using Reader = int (*)(TrackRecord&);

// Writes `bytes`, opens them into `track` at offset 0 and runs `reader`.
inline int ReadBytes(Reader reader, const Bytes& bytes, TrackRecord& track, const TempDir& dir,
                     const std::string& name = "track") {
  const std::string path = dir.File(name);
  if (!WriteBytes(path, bytes)) return -100;
  track.file.reset(std::fopen(path.c_str(), "rb"));
  if (!track.file) return -100;
  return reader(track);
}

// The `count` bytes from the file's current position.
inline Bytes BytesAtPosition(TrackRecord& track, size_t count) {
  Bytes b(count);
  b.resize(std::fread(b.data(), 1, count, track.file.get()));
  return b;
}

}  // namespace sorel::test
