#pragma once
// The body shared by the fuzzers of one header reader: the input becomes a file, the
// reader gets a track that stands at offset 0, and an accepted track must describe a
// stream the rest of the engine can take without reading outside the file.
#include <cstdint>
#include <cstdlib>

#include "fuzz/memory_file.h"
#include "sources/dsd_readers.h"
#include "sources/track.h"

namespace sorel::fuzz {

inline void RunHeaderReader(int (*read)(TrackRecord&), const uint8_t* data, size_t size) {
  MemoryFile& input = InputFile();
  if (!input.Assign(data, size)) return;
  TrackRecord track;
  track.SetPath(input.Path());
  track.file.reset(input.OpenStream());
  if (!track.file) return;
  const int result = read(track);
  if (result != 0 && result != -1) std::abort();  // readers answer accept or refuse only
  if (result != 0) return;
  // An accepted file stands at its first sample byte, which lies inside the file.
  uint64_t position = 0;
  if (!dsd::FilePosition(track.file.get(), position) || position > size) std::abort();
}

}  // namespace sorel::fuzz
