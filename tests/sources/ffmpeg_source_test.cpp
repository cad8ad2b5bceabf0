// The FFmpeg source on real files made by the ffmpeg tool: how each stream is
// described for the decode loop, which streams are refused, and what is printed.
#include "sources/ffmpeg_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sources/ffmpeg_stream.h"
#include "sources/track.h"
#include "sources/tone_files.h"
#include "support/dsd_writers.h"
#include "support/temp_dir.h"
#include "support/wav_writer.h"

namespace sorel::test {
namespace {

// Encodes short tones with the ffmpeg tool, opens them through OpenFfmpegSource on a fresh
// TrackRecord, and checks the stream description left in the record. Each row of the first test
// pairs the encoder's arguments with the sample layout, rate and length that the open must report.
// The other tests cover the choice of stream, refusals with their exact stderr text, and names
// that look like protocols. EnsureFfmpegReady has to run before an open, which the fixture sees
// to.
struct Expected {
  const char* file;
  std::string encodeArgs;
  Tone tone;
  int32_t encoding;
  // True where the packets already hold the samples; such a stream is expected to have neither a
  // codec nor a frame.
  bool isPcm;
  // True where the decoder gives one buffer per channel instead of interleaved samples. FLAC
  // delivers interleaved samples while ALAC, MP3, AAC, Vorbis, Opus and WavPack are planar.
  bool planar;
  // Can differ from the tone's rate: the Opus row encodes a 44100 Hz tone and expects 48000, the
  // rate Opus decodes at.
  int rate;  // delivered
  int channels;
  // The fraction is dropped, so the default 2.5 s tone counts as 2 and the 0.5 s one as 0. A row
  // with 0 expects a totalLength of 0 although the file does hold sound.
  int64_t seconds;  // whole seconds of the container's duration
  int streamIndex = 0;
};

class FfmpegSourceTest : public testing::Test {
 protected:
  void SetUp() override { EnsureFfmpegReady(); }
  TempDir dir_;
};

TEST_F(FfmpegSourceTest, DescribesEachKindOfStream) {
  const Tone mono{44100, 1, 0.5};
  const std::vector<Expected> cases{
      {"s16.flac", "-c:a flac", {}, kS16Le, false, false, 44100, 2, 2},
      {"s24.flac", "-c:a flac -sample_fmt s32", {}, kS32Le, false, false, 44100, 2, 2},
      {"six.flac", "-c:a flac", {48000, 6, 1.2}, kS16Le, false, false, 48000, 6, 1},
      {"alac.m4a", "-c:a alac", {}, kS16Le, false, true, 44100, 2, 2},
      {"lame.mp3", "-c:a libmp3lame", {}, kF32Le, false, true, 44100, 2, 2},
      {"aac.m4a", "-c:a aac", {}, kF32Le, false, true, 44100, 2, 2},
      {"vorbis.ogg", "-c:a libvorbis", {}, kF32Le, false, true, 44100, 2, 2},
      {"opus.opus", "-c:a libopus", mono, kF32Le, false, true, 48000, 1, 0},
      {"pack.wv", "-c:a wavpack", {}, kS16Le, false, true, 44100, 2, 2},
      {"s16be.aiff", "-c:a pcm_s16be", {}, kS16Be, true, false, 44100, 2, 2},
      {"s24be.aiff", "-c:a pcm_s24be", mono, kS24Be, true, false, 44100, 1, 0},
      {"u8.wav", "-c:a pcm_u8", {}, kU8, true, false, 44100, 2, 2},
      {"f64le.wav", "-c:a pcm_f64le", mono, kF64Le, true, false, 44100, 1, 0},
      {"f64be.au", "-c:a pcm_f64be", mono, kF64Be, true, false, 44100, 1, 0},
      {"s32be.mov", "-c:a pcm_s32be", mono, kS32Be, true, false, 44100, 1, 0},
      {"nodur.mkv", "-c:a flac -f matroska -", {}, kS16Le, false, false, 44100, 2, 0},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir_.File(c.file);
    std::string args = c.encodeArgs;
    // A trailing " -" in the arguments is ffmpeg's name for standard output and picks the piped
    // branch. That branch has its own fixed 2.5 s stereo tone and does not look at c.tone.
    if (args.ends_with(" -")) {
      // Written to a pipe, a Matroska file carries no duration.
      ASSERT_TRUE(RunTool("(ffmpeg -nostdin -loglevel error -f lavfi -i sine=duration=2.5 -ac 2 " + args +
                          " > '" + path + "')"));
    } else {
      ASSERT_TRUE(MakeToneFile(path, args, c.tone));
    }
    TrackRecord t;
    t.SetPath(path.c_str());
    ASSERT_EQ(OpenFfmpegSource(t), 0);
    // Has to stop the test on failure, since the next line dereferences the pointer.
    ASSERT_TRUE(t.ffmpeg);
    const FfmpegStream& s = *t.ffmpeg;
    const int bytes = BytesPerSample(c.encoding);
    // Relies on the numbering of the encodings: the float codes must stand at kF32Be or above and
    // the integer ones below it. A new integer code placed higher would make this expect the float
    // tag.
    const bool isFloat = c.encoding >= kF32Be;
    EXPECT_EQ(t.sampleEncoding, c.encoding);
    EXPECT_EQ(s.isPcm, c.isPcm);
    EXPECT_EQ(s.planar, c.planar);
    EXPECT_EQ(s.bytesPerSample, bytes);
    EXPECT_EQ(s.channels, c.channels);
    EXPECT_EQ(s.streamIndex, c.streamIndex);
    EXPECT_TRUE(s.format);
    EXPECT_TRUE(s.packet);
    EXPECT_EQ(static_cast<bool>(s.codec), !c.isPcm);  // PCM packets are the samples
    EXPECT_EQ(static_cast<bool>(s.frame), !c.isPcm);
    const WaveFormat& wf = t.streamFormat;
    // 3 is the WAVE tag for IEEE float. Integer streams carry 0 here, not the 1 that a WAV file
    // uses for PCM.
    EXPECT_EQ(wf.wFormatTag, isFloat ? 3 : 0);
    EXPECT_EQ(wf.nChannels, c.channels);
    EXPECT_EQ(wf.nSamplesPerSec, static_cast<uint32_t>(c.rate));
    // Counts a frame across all channels even when the decoder's output is planar: the ALAC row
    // has 2 bytes times 2 channels, so 4.
    EXPECT_EQ(wf.nBlockAlign, bytes * c.channels);
    EXPECT_EQ(wf.wBitsPerSample, bytes * 8);
    EXPECT_EQ(wf.nAvgBytesPerSec, static_cast<uint32_t>(c.rate * bytes * c.channels));
    // The length is in bytes of decoded samples, not of the file, and comes from the whole
    // seconds. For s16.flac that is 2 * 44100 * 2 * 2 = 352800.
    EXPECT_EQ(t.totalLength, static_cast<uint64_t>(c.seconds * c.rate * bytes * c.channels));
    EXPECT_EQ(t.moreData, 1);
  }
}

TEST_F(FfmpegSourceTest, TakesTheFirstAudioStreamAfterCoverArt) {
  const std::string path = dir_.File("cover.mkv");
  ASSERT_TRUE(RunTool("ffmpeg -nostdin -y -loglevel error -f lavfi -i color=c=red:s=16x16:d=0.04 "
                      "-f lavfi -i sine=duration=1.5 -map 0:v -map 1:a -c:v mjpeg -c:a flac '" +
                      path + "'"));
  TrackRecord t;
  t.SetPath(path.c_str());
  ASSERT_EQ(OpenFfmpegSource(t), 0);
  // The index counts all streams of the container, so the picture is 0 and the sound is 1.
  EXPECT_EQ(t.ffmpeg->streamIndex, 1);
  EXPECT_EQ(t.streamFormat.nChannels, 1);
  EXPECT_EQ(t.sampleEncoding, kS16Le);
  // Packets of the picture stream are not even read.
  EXPECT_EQ(t.ffmpeg->format->streams[0]->discard, AVDISCARD_ALL);
}

// Refusals print at most one line, word for word, and leave nothing of FFmpeg open.
TEST_F(FfmpegSourceTest, RefusalsAndTheirMessages) {
  const std::string random = dir_.File("random.bin");
  ASSERT_TRUE(WriteBytes(random, PatternBytes(3000, 7)));
  const std::string mulaw = dir_.File("mulaw.wav");
  ASSERT_TRUE(MakeToneFile(mulaw, "-c:a pcm_mulaw", {8000, 1, 0.2}));
  const std::string alaw = dir_.File("alaw.wav");
  ASSERT_TRUE(MakeToneFile(alaw, "-c:a pcm_alaw", {8000, 1, 0.2}));
  const std::string video = dir_.File("video.mkv");
  ASSERT_TRUE(RunTool("ffmpeg -nostdin -y -loglevel error -f lavfi -i color=c=red:s=16x16:d=0.2 -c:v mjpeg '" +
                      video + "'"));
  // FFmpeg's own DSD streams are left to the native readers, silently.
  DsfLayout dsf;
  // One 4096-byte block for each channel, the block size that DSF uses.
  dsf.channelData = {PatternBytes(4096, 1), PatternBytes(4096, 2)};
  const std::string dsfPath = dir_.File("tone.dsf");
  ASSERT_TRUE(WriteBytes(dsfPath, MakeDsf(dsf)));
  const std::string dffPath = dir_.File("tone.dff");
  ASSERT_TRUE(WriteBytes(dffPath, MakeDsdiff(2822400, {"SLFT", "SRGT"}, PatternBytes(8192, 3))));
  const std::string missing = dir_.File("missing.flac");
  // A WAVE format tag that FFmpeg knows no decoder for.
  const std::string unknownTag = dir_.File("unknown.wav");
  WavFmt odd;
  odd.formatTag = 0x1234;
  odd.bitsPerSample = 4;
  odd.blockAlign = 256;
  ASSERT_TRUE(WriteWav(unknownTag, odd, Bytes(2048, 0x11)));

  // The message is the whole of what the open may write to stderr, and an empty one means silence.
  // The error numbers are FFmpeg's negative codes; for the missing file AVERROR(ENOENT) gives -2
  // on Linux.
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {random, "filename " + random + ", error " + std::to_string(AVERROR_INVALIDDATA) + "\n"},
      {missing, "filename " + missing + ", error " + std::to_string(AVERROR(ENOENT)) + "\n"},
      {mulaw, "unknown input format.\n"},
      {alaw, "unknown input format.\n"},
      {unknownTag, "codec could not initialized.\n"},
      {video, ""},
      {dsfPath, ""},
      {dffPath, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TrackRecord t;
    t.SetPath(c.path.c_str());
    // The capture spans only the open, so nothing else can get into the comparison. GoogleTest
    // allows one stderr capture at a time, so each round must fetch its text before the next one
    // starts.
    testing::internal::CaptureStderr();
    const int rc = OpenFfmpegSource(t);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(rc, -1);
    // A refused open must itself clear the stream; this looks while the record is still alive,
    // before its destructor could do so.
    EXPECT_FALSE(t.ffmpeg);
  }
}

TEST_F(FfmpegSourceTest, NamesAreFilesNotProtocols) {
  // A file whose relative name reads like an FFmpeg protocol ("pipe:0" would read
  // standard input) is opened as the file it is.
  ASSERT_TRUE(MakeToneFile(dir_.File("tone.flac"), "-c:a flac", {44100, 1, 0.3}));
  // The tool picks the container from the file extension, which "pipe:0" lacks, so the file is
  // encoded under an ordinary name and renamed afterwards.
  std::filesystem::rename(dir_.File("tone.flac"), dir_.File("pipe:0"));
  const std::filesystem::path before = std::filesystem::current_path();
  // Only a relative name can begin with "pipe:", since a full path begins with a slash. The test
  // therefore has to move into the directory, and that changes the working directory of the whole
  // process.
  std::filesystem::current_path(dir_.path());
  TrackRecord t;
  t.SetPath("pipe:0");
  const int rc = OpenFfmpegSource(t);
  // Goes back before the result is checked: a failing ASSERT returns at once and would leave later
  // tests running in a temporary directory that is being removed.
  std::filesystem::current_path(before);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(t.streamFormat.nChannels, 1);
}

}  // namespace
}  // namespace sorel::test
