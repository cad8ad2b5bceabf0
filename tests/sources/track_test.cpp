// Source opening: which reader gets a file, the result codes, what an open leaves
// behind, the path cut, and the layout of a track list.
#include "sources/track.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sources/ffmpeg_source.h"
#include "sources/ffmpeg_stream.h"
#include "sources/tone_files.h"
#include "support/temp_dir.h"
#include "support/wav_writer.h"

namespace sorel::test {
namespace {

// Opens files of many kinds through OpenTrack and checks the reader chosen, the result code and
// the state of the TrackRecord after opening and closing. Leaks are found by counting the entries
// of /proc/self/fd before and after a run of failing opens; the descriptor used for the listing
// itself is in both counts and cancels out. The remaining tests cover SetPath's limit on long
// paths and the chain of records that MakeTrackList builds.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Empty text succeeds as well, since 0 bytes written equals the size. The handle closes on return,
// so the data is on file before a test opens it.
bool WriteText(const std::string& path, const std::string& text) {
  FileHandle f(std::fopen(path.c_str(), "wb"));
  return f && std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
}

class OpenTrackTest : public testing::Test {
 protected:
  void SetUp() override { EnsureFfmpegReady(); }
  TempDir dir_;
};

TEST_F(OpenTrackTest, ReadersInTheirOrder) {
  WavFmt pcm16;
  const std::string wav = dir_.File("s16.wav");  // FFmpeg could read it too
  ASSERT_TRUE(WriteWav(wav, pcm16, ToneFrames(pcm16, 4410)));
  const std::string rf64 = dir_.File("s16.rf64");
  ASSERT_TRUE(WavBuilder::Rf64().Fmt(pcm16).Data(ToneFrames(pcm16, 4410)).WriteTo(rf64));
  const std::string u8 = dir_.File("u8.wav");  // refused by the WAV reader
  ASSERT_TRUE(MakeToneFile(u8, "-c:a pcm_u8", {44100, 2, 0.2}));
  const std::string flac = dir_.File("tone.flac");
  ASSERT_TRUE(MakeToneFile(flac, "-c:a flac", {44100, 2, 0.2}));
  // Written by the ffmpeg tool with an extensible header naming float samples.
  const std::string float6 = dir_.File("float6.wav");
  ASSERT_TRUE(MakeToneFile(float6, "-c:a pcm_f32le", {44100, 6, 0.2}));

  const struct {
    std::string path;
    int32_t kind;
    int32_t encoding;
  } cases[] = {{wav, kSourceWave, kS16Le},
               {rf64, kSourceWave, kS16Le},
               {float6, kSourceWave, kF32Le},
               {u8, kSourceFfmpeg, kU8},
               {flac, kSourceFfmpeg, kS16Le}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TrackRecord t;
    t.SetPath(c.path.c_str());
    ASSERT_EQ(OpenTrack(t), 0);
    EXPECT_EQ(t.sourceKind, c.kind);
    EXPECT_EQ(t.sampleEncoding, c.encoding);
    // The record holds its file handle under either reader; with FFmpeg the stream comes in
    // addition to it, not in its place.
    EXPECT_TRUE(t.file);
    EXPECT_EQ(static_cast<bool>(t.ffmpeg), c.kind == kSourceFfmpeg);
    EXPECT_EQ(t.moreData, 1);
    // Nothing has been read yet, so what remains is the whole length.
    EXPECT_EQ(t.remainingLength, t.totalLength);
    // Copied, because the second open writes into the same record.
    const WaveFormat first = t.streamFormat;
    const uint64_t firstLength = t.totalLength;

    // Closing releases everything; a second open describes the stream the same way.
    CloseTrack(t);
    EXPECT_FALSE(t.file);
    EXPECT_FALSE(t.ffmpeg);
    // The path outlives CloseTrack, so the record can be opened again without another SetPath.
    ASSERT_EQ(OpenTrack(t), 0);
    EXPECT_EQ(std::memcmp(&first, &t.streamFormat, sizeof first), 0);
    EXPECT_EQ(t.totalLength, firstLength);
    CloseTrack(t);
  }
}

TEST_F(OpenTrackTest, FailuresLeaveNothingOpen) {
  const std::string missing = dir_.File("missing.wav");
  const std::string text = dir_.File("notes.txt");
  ASSERT_TRUE(WriteText(text, "just some words, not a sound file\n"));
  const std::string empty = dir_.File("empty.wav");
  ASSERT_TRUE(WriteText(empty, ""));
  const std::string mulaw = dir_.File("mulaw.wav");  // refused by FFmpeg too
  ASSERT_TRUE(MakeToneFile(mulaw, "-c:a pcm_mulaw", {8000, 1, 0.2}));
  const std::string folder = dir_.File("folder");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // A FIFO would block an ordinary open until a writer came.
  const std::string fifo = dir_.File("fifo");
  // Nothing ever writes to this FIFO, so an open that waited for a writer would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // -1 is for paths that cannot be opened as a regular file, and -2 for files that open but that
  // no reader accepts, the empty one among them.
  const struct {
    std::string path;
    int32_t result;
  } cases[] = {{missing, -1}, {folder, -1}, {fifo, -1}, {text, -2}, {empty, -2}, {mulaw, -2}};
  // Counted once all the test files are written and closed, so only the opens below can change the
  // number.
  const size_t descriptors = OpenDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TrackRecord t;
    t.SetPath(c.path.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenTrack(t), c.result);
    testing::internal::GetCapturedStderr();
    // Checked before the record is destroyed, so it is OpenTrack that has to let go of the file
    // and not the destructor.
    EXPECT_FALSE(t.file);
    EXPECT_FALSE(t.ffmpeg);
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(OpenTrackTest, PathsAreCutAt260Bytes) {
  // A path of exactly 260 bytes naming a real file, then more bytes after it.
  std::string path = dir_.path().string() + "/";
  // A single name on Linux file systems is usually limited to 255 bytes, so the 260 are spread
  // over a directory and a file.
  const std::string sub = path + std::string(100, 'd');
  ASSERT_TRUE(std::filesystem::create_directory(sub));
  path = sub + "/";
  // Fills up to exactly 260: if the path with its slash is 122 bytes so far, 134 letters and the 4
  // of ".wav" complete it. The path must be no longer than 256 bytes here, or the unsigned count
  // would wrap.
  path += std::string(260 - path.size() - 4, 'f') + ".wav";
  ASSERT_EQ(path.size(), 260u);
  WavFmt format;
  ASSERT_TRUE(WriteWav(path, format, ToneFrames(format, 441)));
  const std::string longer = path + std::string(40, 'x');

  TrackRecord t;
  // Filled with a non-zero byte first, so the zeros found after byte 260 must have been written by
  // SetPath.
  std::memset(t.path, 'z', sizeof t.path);
  t.SetPath(longer.c_str());
  EXPECT_EQ(std::string(t.path), path);
  for (size_t i = 260; i < sizeof t.path; ++i) EXPECT_EQ(t.path[i], 0) << i;
  // Succeeds only if the cut path is the one used, as no file has the longer name.
  EXPECT_EQ(OpenTrack(t), 0);
  CloseTrack(t);
}

TEST(TrackList, LinksRecordsToTheTerminator) {
  for (int32_t count : {0, 1, 3}) {
    SCOPED_TRACE(count);
    std::unique_ptr<TrackRecord[]> list = MakeTrackList(count);
    ASSERT_TRUE(list);
    TrackRecord* r = &list[0];
    // Walks by the next pointers instead of by position, so a wrong link shows as a wrong index.
    // With a count of 0 the loop is skipped and the first record is already the terminator, with
    // index -1 and no successor.
    for (int32_t i = 0; i < count; ++i, r = r->next) {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->index, i);
      EXPECT_EQ(r->path[0], 0);
      EXPECT_FALSE(r->file);
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->index, -1);
    EXPECT_EQ(r->next, nullptr);
  }
  // A negative count gives no list at all, unlike 0, which still gives a terminator.
  EXPECT_FALSE(MakeTrackList(-1));
}

}  // namespace
}  // namespace sorel::test
