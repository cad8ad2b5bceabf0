// File information queries from several host threads at once, each on its own record.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "sorel.h"
#include "sources/tone_files.h"
#include "support/temp_dir.h"
#include "support/wav_writer.h"

namespace sorel::test {
namespace {

// Four threads make ten queries each, alternating between a WAV and a FLAC file, with a separate
// FileSpec for every call. Both files answer 44100 Hz, 2 channels and 2 seconds, so one check
// serves for either.
TEST(FileQuery, FromSeveralThreads) {
  TempDir dir;
  const WavFmt format;  // 16-bit stereo at 44100 Hz
  const std::string wav = dir.File("tone.wav");
  ASSERT_TRUE(WriteWav(wav, format, ToneFrames(format, 88200)));
  const std::string flac = dir.File("tone.flac");
  ASSERT_TRUE(MakeToneFile(flac, "-c:a flac", {44100, 2, 2.5}));
  // Each thread counts in its own slot, so no lock is needed; the slots are read only after the
  // joins.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 10; ++k) {
        FileSpec out{};
        const std::string& path = (i + k) % 2 ? wav : flac;
        const bool right = GetFileSpecUtf8(path.c_str(), &out) == 0 && out.sampleRate == 44100 &&
                           out.channels == 2 && out.seconds == 2;
        if (!right) ++failures[i];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace sorel::test
