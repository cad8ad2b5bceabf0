#pragma once
// Real media files for the source tests, encoded by the ffmpeg tool from a 1 kHz tone.
#include <string>

#include "support/temp_dir.h"

namespace sorel::test {

struct Tone {
  int rate = 44100;
  int channels = 2;
  double seconds = 2.5;
};

// Encodes the tone into `path` with `encodeArgs` (codec, sample format, muxer...).
inline bool MakeToneFile(const std::string& path, const std::string& encodeArgs, Tone tone = {}) {
  return RunTool("ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=frequency=1000:sample_rate=" +
                 std::to_string(tone.rate) + ":duration=" + std::to_string(tone.seconds) +
                 " -ac " + std::to_string(tone.channels) + " " + encodeArgs + " '" + path + "'");
}

}  // namespace sorel::test
