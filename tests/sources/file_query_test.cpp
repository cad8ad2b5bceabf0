// The file information query through its two exports, on real files of each kind.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "sorel.h"
#include "sources/tone_files.h"
#include "support/dsd_writers.h"
#include "support/temp_dir.h"
#include "support/wav_writer.h"

namespace sorel::test {
namespace {

// Writes files of known length and asks for their rate, channels and whole seconds, by UTF-8 path
// in one test and by wide path in the other. Each query starts from a FileSpec filled with -7, a
// value that no right answer contains, so the table can show that a failed query left the caller's
// struct alone. Same compares the answers, and Show prints them when a check fails.
constexpr FileSpec kUntouched{-7, -7, -7};

bool Same(const FileSpec& a, const FileSpec& b) {
  return a.sampleRate == b.sampleRate && a.channels == b.channels && a.seconds == b.seconds;
}

std::string Show(const FileSpec& s) {
  return std::to_string(s.sampleRate) + "/" + std::to_string(s.channels) + "/" + std::to_string(s.seconds);
}

TEST(FileQuery, AnswersForEachKindOfFile) {
  TempDir dir;
  const WavFmt stereo = MakeFormat(2, 16, 44100);
  const std::string wav = dir.File("ten_and_a_half.wav");
  ASSERT_TRUE(WriteWav(wav, stereo, ToneFrames(stereo, 463050)));  // 10.5 s
  const WavFmt six = MakeFormat(6, 24, 48000);
  const std::string wav6 = dir.File("six.wav");
  ASSERT_TRUE(WriteWav(wav6, six, ToneFrames(six, 72000)));  // 1.5 s
  const WavFmt mono = MakeFormat(1, 16, 8000);
  const std::string rf64 = dir.File("mono.rf64");
  ASSERT_TRUE(WavBuilder::Rf64().Fmt(mono).Data(ToneFrames(mono, 20000)).WriteTo(rf64));  // 2.5 s
  const std::string flac = dir.File("tone.flac");
  ASSERT_TRUE(MakeToneFile(flac, "-c:a flac", {44100, 2, 2.5}));
  const std::string opus = dir.File("tone.opus");
  ASSERT_TRUE(MakeToneFile(opus, "-c:a libopus", {48000, 1, 1.5}));
  const std::string dff = dir.File("tone.dff");  // 1.5 s of two channels at 2822400
  // 1058400 bytes are 8467200 bits, or 4233600 for each of the two channels; at 2822400 a second
  // that makes 1.5 s, reported as 1.
  ASSERT_TRUE(WriteBytes(dff, MakeDsdiff(2822400, {"SLFT", "SRGT"}, PatternBytes(1058400, 1))));
  const std::string dff256 = dir.File("dsd256.dff");
  // Built like the file above but at four times its rate, which the query is expected to refuse
  // with the same -2 as a text file.
  ASSERT_TRUE(WriteBytes(dff256, MakeDsdiff(11289600, {"SLFT", "SRGT"}, PatternBytes(4000, 1))));
  const std::string text = dir.File("notes.txt");
  ASSERT_TRUE(WriteBytes(text, Bytes(100, 'a')));

  // Seconds are cut, not rounded, so 10.5 becomes 10. The WAV and RF64 rows expect 2 channels
  // whether the file has one, two or six, while the mono Opus file answers 1.
  const struct {
    std::string path;
    int32_t result;
    FileSpec expected;
  } cases[] = {
      {wav, 0, {44100, 2, 10}},
      {wav6, 0, {48000, 2, 1}},
      {rf64, 0, {8000, 2, 2}},
      {flac, 0, {44100, 2, 2}},
      {opus, 0, {48000, 1, 1}},
      {dff, 0, {2822400, 2, 1}},
      {dff256, -2, kUntouched},
      {text, -2, kUntouched},
      {dir.File("missing.wav"), -1, kUntouched},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FileSpec out = kUntouched;
    // Keeps messages about refused files out of the test's output; the text itself is not checked
    // here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetFileSpecUtf8(c.path.c_str(), &out), c.result);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Same(out, c.expected)) << Show(out);
  }
}

TEST(FileQuery, WidePathsConvertInTheUserLocale) {
  TempDir dir;
  const WavFmt format = MakeFormat(2, 16, 44100);
  const std::string narrow = dir.File("caf\xC3\xA9.wav");  // "café.wav" in UTF-8
  ASSERT_TRUE(WriteWav(narrow, format, ToneFrames(format, 44100)));
  const std::wstring wide = dir.path().wstring() + L"/caf\u00E9.wav";

  const char* before = std::getenv("LC_ALL");
  // Copied because setenv may invalidate the string that getenv returned. After that, the pointer
  // serves only to tell an unset variable from an empty one.
  const std::string saved = before ? before : "";
  const struct {
    const char* locale;
    int32_t result;
  } cases[] = {{"C.UTF-8", 0}, {"C", -1}};  // "é" has no form in the C locale
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // LC_ALL outranks the other locale variables. The test changes only the environment, so the
    // two rows can differ only if the query picks up its locale from there at each call.
    setenv("LC_ALL", c.locale, 1);
    FileSpec out = kUntouched;
    EXPECT_EQ(GetFileSpec(wide.c_str(), &out), c.result);
    if (c.result == 0) {
      EXPECT_TRUE(Same(out, FileSpec{44100, 2, 1})) << Show(out);
    }
  }
  if (before) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  // Puts the process back in the locale that a C program starts with, whatever the queries left
  // set.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace sorel::test
