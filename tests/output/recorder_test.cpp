// The DSD file recorder: the files open in FFmpeg, hold exactly the tracks' frames,
// keep a pause in the middle, and a file that cannot be made fails the render start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/recorder/recorder.h"
#include "output/recorder/recording_writer.h"
#include "output/render_harness.h"
#include "support/temp_dir.h"

namespace sorel {
namespace {

constexpr uint32_t kPeriod = 3528;
// Where the DSD bytes begin in our DSDIFF files (after FRM8, FVER, PROP and the DSD
// chunk's header) and in our DSF files.
constexpr size_t kDffData = 130;
constexpr size_t kDsfData = 92;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Probe(const std::string& path) {
  std::string command = "ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of csv=p=0 '" +
                        path + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[256];
    while (fgets(line, sizeof line, pipe)) out += line;
    pclose(pipe);
  }
  return out;
}

// The DSD bytes of DoP frames as DSDIFF orders them: per frame L1 R1 L2 R2, the byte
// under the marker first.
std::vector<uint8_t> DsdBytes(const std::vector<uint8_t>& frames, uint32_t frameSize) {
  const uint32_t ss = frameSize / 2;
  std::vector<uint8_t> out;
  for (size_t f = 0; f + frameSize <= frames.size(); f += frameSize) {
    const uint8_t* p = frames.data() + f;
    out.insert(out.end(), {p[ss - 2], p[ss + ss - 2], p[ss - 3], p[ss + ss - 3]});
  }
  return out;
}

uint64_t BigEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}
uint64_t LittleEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The DSD bytes a recording holds, in DSDIFF order, read back from any of the three
// formats; for WAV the DoP markers must alternate throughout.
std::vector<uint8_t> RecordedDsd(const std::string& path, uint32_t frameSize) {
  const std::vector<uint8_t> file = ReadAll(path);
  const std::string extension = path.substr(path.size() - 3);
  if (extension == "dff") {
    if (file.size() < kDffData) return {};
    return std::vector<uint8_t>(file.begin() + kDffData, file.end());
  }
  if (extension == "wav") {
    if (file.size() < recorder::kWavHeaderSize) return {};
    const std::vector<uint8_t> frames(file.begin() + recorder::kWavHeaderSize, file.end());
    uint8_t last = 0;
    for (size_t f = 0; f + frameSize <= frames.size(); f += frameSize) {
      const uint8_t marker = frames[f + frameSize / 2 - 1];
      EXPECT_TRUE((marker == 0x05 || marker == 0xFA) && marker != last) << "frame " << f / frameSize;
      if (marker == last) return {};
      last = marker;
    }
    return DsdBytes(frames, frameSize);
  }
  // DSF: 4096-byte blocks, left then right, the earliest bit lowest; the sample count
  // says where the padding of the last blocks begins.
  if (file.size() < kDsfData) return {};
  const uint64_t perChannel = LittleEndian(file.data() + 64, 8) / 8;
  std::vector<uint8_t> out;
  auto reverse = [](uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((b >> i) & 1) << (7 - i));
    return r;
  };
  for (uint64_t i = 0; i < perChannel; i += 2) {
    const size_t block = kDsfData + static_cast<size_t>(i / 4096) * 8192 + static_cast<size_t>(i % 4096);
    if (block + 4096 + 1 >= file.size()) return {};
    out.insert(out.end(), {reverse(file[block]), reverse(file[block + 4096]), reverse(file[block + 1]),
                           reverse(file[block + 4096 + 1])});
  }
  return out;
}

struct Variant {
  int32_t bits;
  uint32_t frameSize;
  const char* wavCodec;
};
const Variant kVariants[] = {{24, 6, "pcm_s24le"}, {32, 8, "pcm_s32le"}};

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRecorderMarkerFaults(); }
  void TearDown() override { RequestedBits.store(0); }

  // Records `data` (one track, complete before the run) to `path`.
  void Record(const std::string& path, int32_t bits, const std::vector<uint8_t>& data) {
    test::SetDeviceName("file:" + path);
    RequestedBits.store(bits);
    ASSERT_EQ(ProbeDevice(), 1);
    test::TestRing ring(OutputFormat.nBlockAlign);
    SetTrackMark(*ring.get(), 0);
    ASSERT_TRUE(ring.Write(data));
    ring.Finish();
    test::RenderRun run;
    ASSERT_TRUE(run.Join());
    EXPECT_EQ(LastError.load(), 0);
  }

  test::TempDir dir_;
};

TEST_F(RecorderTest, FilesOpenInFfmpegAndHoldExactlyTheFrames) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.bits);
    const std::vector<uint8_t> data = test::DopFrames(v.frameSize, 3 * kPeriod + 17);
    const std::vector<uint8_t> dsd = DsdBytes(data, v.frameSize);

    // FFmpeg gives DSD rates in bytes per second: 5644800 / 8.
    const std::string dff = dir_.File("out.dff");
    Record(dff, v.bits, data);
    EXPECT_EQ(Probe(dff), "dsd_msbf,705600,2\n");
    std::vector<uint8_t> file = ReadAll(dff);
    ASSERT_GE(file.size(), kDffData);
    EXPECT_EQ(BigEndian(file.data() + 4, 8), file.size() - 12);
    EXPECT_EQ(BigEndian(file.data() + kDffData - 8, 8), dsd.size());
    EXPECT_EQ(RecordedDsd(dff, v.frameSize), dsd);

    const std::string dsf = dir_.File("out.dsf");
    Record(dsf, v.bits, data);
    EXPECT_EQ(Probe(dsf), "dsd_lsbf_planar,705600,2\n");
    file = ReadAll(dsf);
    ASSERT_GE(file.size(), kDsfData);
    EXPECT_EQ(LittleEndian(file.data() + 12, 8), file.size());
    EXPECT_EQ(LittleEndian(file.data() + 64, 8), dsd.size() / 2 * 8);  // samples per channel
    EXPECT_EQ((file.size() - kDsfData) % 8192, 0u);                   // padded blocks
    EXPECT_EQ(RecordedDsd(dsf, v.frameSize), dsd);

    const std::string wav = dir_.File("out.wav");
    Record(wav, v.bits, data);
    EXPECT_EQ(Probe(wav), std::string(v.wavCodec) + ",352800,2\n");
    file = ReadAll(wav);
    ASSERT_EQ(file.size(), recorder::kWavHeaderSize + data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + recorder::kWavHeaderSize));
  }
  EXPECT_EQ(RecorderMarkerFaults(), 0u);
}

TEST_F(RecorderTest, PauseBetweenDataIsRecorded) {
  for (const char* name : {"paused.dff", "paused.dsf", "paused.wav"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_.File(name);
    test::SetDeviceName("file:" + path);
    ASSERT_EQ(ProbeDevice(), 1);
    const uint32_t fs = OutputFormat.nBlockAlign;
    const std::vector<uint8_t> before = test::DopFrames(fs, 2 * kPeriod, 0x1000);
    const std::vector<uint8_t> during = test::DopFrames(fs, kPeriod / 2, 0x3000);
    const std::vector<uint8_t> after = test::DopFrames(fs, kPeriod + 5, 0x5000);

    {
      test::TestRing ring(fs);
      SetTrackMark(*ring.get(), 0);
      ASSERT_TRUE(ring.Write(before));
      ASSERT_TRUE(ring.Write(during));
      test::RenderRun run;
      // Once the reader has taken everything it waits on the empty ring; the pause
      // request ends that wait, and the rest of that buffer and the pause are idle.
      ASSERT_TRUE(ring.WaitEmpty());
      ASSERT_TRUE(TransitionState(kPlaying, kPauseRequested));
      ASSERT_TRUE(test::WaitFor([] { return PlayerState.load() == kPaused; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_TRUE(TransitionState(kPaused, kResumeRequested));
      ASSERT_TRUE(ring.Write(after));
      ring.Finish();
      ASSERT_TRUE(run.Join());
    }
    EXPECT_EQ(LastError.load(), 0);
    EXPECT_EQ(RecorderMarkerFaults(), 0u);

    const std::vector<uint8_t> dsd = RecordedDsd(path, fs);
    std::vector<uint8_t> head = DsdBytes(before, fs);
    const std::vector<uint8_t> middle = DsdBytes(during, fs);
    head.insert(head.end(), middle.begin(), middle.end());
    const std::vector<uint8_t> tail = DsdBytes(after, fs);
    ASSERT_GT(dsd.size(), head.size() + tail.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), dsd.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), dsd.end() - static_cast<ptrdiff_t>(tail.size())));
    // Between them only the idle pattern: the pause, a whole number of frames.
    const size_t pause = dsd.size() - head.size() - tail.size();
    EXPECT_EQ(pause % 4, 0u);
    EXPECT_GE(pause / 4, kPeriod);
    // Silence comes at a device's pace: a pause of some 20 ms is not minutes long.
    EXPECT_LT(pause / 4, 352800u);
    EXPECT_TRUE(std::all_of(dsd.begin() + static_cast<ptrdiff_t>(head.size()),
                            dsd.end() - static_cast<ptrdiff_t>(tail.size()), [](uint8_t b) { return b == 0x55; }));
  }
}

TEST_F(RecorderTest, FileThatCannotBeCreatedFailsTheRenderStart) {
  const std::string path = dir_.File("missing-folder/out.dff");
  test::SetDeviceName("file:" + path);
  ASSERT_EQ(ProbeDevice(), 1);
  test::TestRing ring(OutputFormat.nBlockAlign);
  ring.Finish();
  test::RenderRun run;
  ASSERT_TRUE(run.Join());
  EXPECT_EQ(LastError.load(), -6);
}

TEST_F(RecorderTest, UnknownExtensionOrEmptyPathIsNoDevice) {
  for (const std::string& name : {"file:" + dir_.File("out.mp3"), std::string("file:")}) {
    test::SetDeviceName(name);
    EXPECT_EQ(ProbeDevice(), 0) << name;
  }
}

TEST(WavHeaderTest, BecomesRf64PastFourGigabytes) {
  WaveFormat format{};
  format.nBlockAlign = 8;
  uint8_t header[recorder::kWavHeaderSize];
  const uint64_t small = 1000 * 8;
  recorder::BuildWavHeader(format, small, header);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 4), "RIFF");
  EXPECT_EQ(LittleEndian(header + 4, 4), recorder::kWavHeaderSize - 8 + small);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header + 12), 4), "JUNK");
  EXPECT_EQ(LittleEndian(header + recorder::kWavHeaderSize - 4, 4), small);

  const uint64_t large = 5ull << 30;
  recorder::BuildWavHeader(format, large, header);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 4), "RF64");
  EXPECT_EQ(LittleEndian(header + 4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(header + 12), 4), "ds64");
  EXPECT_EQ(LittleEndian(header + 20, 8), recorder::kWavHeaderSize - 8 + large);
  EXPECT_EQ(LittleEndian(header + 28, 8), large);
  EXPECT_EQ(LittleEndian(header + 36, 8), large / 8);
  EXPECT_EQ(LittleEndian(header + recorder::kWavHeaderSize - 4, 4), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace sorel
