#pragma once
// Runs one DSD reader on bytes written to a temporary file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

// A file that the reader must refuse, by what is wrong with it.
struct Malformed {
  const char* name;
  Bytes bytes;
};

inline void ExpectRefused(Reader reader, const std::vector<Malformed>& cases) {
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrackRecord t;
    EXPECT_EQ(ReadBytes(reader, c.bytes, t, dir), -1);
  }
}

// The file cut to every length from `from` up to (not including) `to`, in `step`s.
inline void ExpectCutsRefused(Reader reader, const Bytes& file, size_t from, size_t to,
                              size_t step) {
  TempDir dir;
  for (size_t length = from; length < to && length < file.size(); length += step) {
    SCOPED_TRACE(testing::Message() << "cut to " << length << " bytes");
    TrackRecord t;
    EXPECT_EQ(ReadBytes(reader, Bytes(file.begin(), file.begin() + length), t, dir), -1);
  }
}

}  // namespace sorel::test
