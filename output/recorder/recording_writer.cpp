/*
 * Picks the output format from the path's extension, ignoring case.
 */
#include "output/recorder/recording_writer.h"

#include <cctype>

namespace sorel::recorder {

std::unique_ptr<RecordingWriter> MakeWriterFor(const std::string& path) {
  // Whichever of dot and slash comes last decides, so "a.dsf/take" has no extension and yields
  // null.
  size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return nullptr;
  std::string extension;
  for (char c : path.substr(dot + 1)) extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "dff") return MakeDsdiffWriter();
  if (extension == "dsf") return MakeDsfWriter();
  if (extension == "wav") return MakeWavWriter();
  return nullptr;
}

}  // namespace sorel::recorder
