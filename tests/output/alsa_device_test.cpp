// The ALSA backend through the real alsa-lib: the configured PCMs are listed, and a
// "file" plugin PCM captures what the render side hands it, checked frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/alsa/alsa_platform.h"
#include "output/render_harness.h"
#include "sorel.h"
#include "support/alsa_test_config.h"
#include "support/temp_dir.h"

namespace sorel {
namespace {

// Checks the ALSA backend from two sides: what the device list shows, and which bytes a whole
// render run delivers. Small helpers turn the index-based device functions into a lookup by
// description. The capture test goes through probe, filled ring, paused start, resume and join,
// and reads the capture back only after the run has ended. RequestedBits and LeadInMs are shared
// by the process, so the test sets them back once it is done with them.
constexpr char kNullDescription[] = "Discard all samples (playback) or generate zero samples (capture)";

std::vector<std::string> DeviceNames() {
  std::vector<std::string> names;
  for (int32_t i = 0, n = DeviceCount(); i < n; ++i) {
    char name[1024];
    DeviceNameUtf8(i, name, sizeof name);
    names.push_back(name);
  }
  return names;
}

// With duplicate names the first index wins; -1 means that the name is not listed.
int32_t IndexOf(const std::string& name) {
  std::vector<std::string> names = DeviceNames();
  auto at = std::find(names.begin(), names.end(), name);
  return at == names.end() ? -1 : static_cast<int32_t>(at - names.begin());
}

TEST(AlsaDeviceTest, ListsTheNullPcmAsSoftware) {
  ASSERT_GE(DeviceCount(), 1);
  int32_t index = IndexOf(kNullDescription);
  ASSERT_GE(index, 0);
  EXPECT_EQ(DeviceKind(index), 1);
}

TEST(AlsaDeviceTest, CardAliasesAreLeftOut) {
  for (const char* alias : {"default", "sysdefault:CARD=PCH", "front:CARD=PCH,DEV=0", "surround51", "hdmi",
                            "dmix", "plughw", "iec958:CARD=X", "hw:0,0"}) {
    EXPECT_TRUE(alsa::IsCardBoundPcm(alias)) << alias;
  }
  for (const char* own : {"null", "sorel_capture", "pulse", "jack"}) EXPECT_FALSE(alsa::IsCardBoundPcm(own)) << own;
}

// Starts paused, resumes, plays the ring out: the capture holds idle frames (lead-in
// and pause), the data unchanged, then idle frames again (the stop), with the markers
// alternating throughout.
TEST(AlsaDeviceTest, CapturedStreamFrameByFrame) {
  test::TempDir dir;
  const std::string capture = dir.File("capture.raw");
  test::AlsaTestConfig config(dir.File("asound.conf"), capture);
  ASSERT_GE(IndexOf(test::kCapturePcmDescription), 0);

  struct Case {
    int32_t bits;
    uint32_t frameSize;
  };
  for (const Case& c : {Case{24, 6}, Case{32, 8}}) {
    SCOPED_TRACE(c.bits);
    // The wait below goes by file size, so a capture left by the previous case could end it too
    // early.
    std::filesystem::remove(capture);
    test::SetDeviceName(test::kCapturePcmDescription, IndexOf(test::kCapturePcmDescription));
    RequestedBits.store(c.bits);
    ASSERT_EQ(ProbeDevice(), 1);
    ASSERT_EQ(OutputFormat.nBlockAlign, c.frameSize);

    // The three extra frames keep the data from filling a whole number of 3528-frame blocks.
    const std::vector<uint8_t> data = test::DopFrames(c.frameSize, 5 * 3528 + 3);
    test::TestRing ring(c.frameSize);
    SetTrackMark(*ring.get(), 0);
    // Nothing reads the ring yet, so it must have room for all the data, or Write gives up after
    // ten seconds.
    ASSERT_TRUE(ring.Write(data));
    ring.Finish();
    LeadInMs.store(20);
    test::RenderRun run(true);
    ASSERT_TRUE(test::WaitFor([&] {
      std::error_code ec;
      // On an error file_size returns the largest value, which passes the comparison; only !ec
      // keeps a missing file from counting.
      return std::filesystem::file_size(capture, ec) >= 12 * 3528 * c.frameSize && !ec;
    }));
    ASSERT_TRUE(TransitionState(kPaused, kResumeRequested));
    ASSERT_TRUE(run.Join());
    LeadInMs.store(kDefaultLeadInMs);
    EXPECT_EQ(LastError.load(), 0);

    std::ifstream in(capture, std::ios::binary);
    const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(stream.size() % c.frameSize, 0u);
    // The data must turn up in one piece: a dropped, altered or inserted byte makes the search
    // fail.
    auto at = std::search(stream.begin(), stream.end(), data.begin(), data.end());
    ASSERT_NE(at, stream.end());
    const size_t begin = static_cast<size_t>(at - stream.begin());
    const size_t end = begin + data.size();
    const uint32_t ss = c.frameSize / 2;
    // Zero is neither marker, so the first frame passes the alternation check whichever marker it
    // carries.
    uint8_t last = 0;
    for (size_t f = 0; f < stream.size(); f += c.frameSize) {
      const uint8_t* frame = stream.data() + f;
      // The marker is the top byte of each little-endian sample. With 6-byte frames ss is 3, so
      // the markers are bytes 2 and 5 and the left DSD bytes are 1 and 0; with 8-byte frames they
      // are bytes 3 and 7, and 2 and 1.
      const uint8_t marker = frame[ss - 1];
      ASSERT_TRUE(marker == 0x05 || marker == 0xFA) << f;
      ASSERT_EQ(frame[2 * ss - 1], marker) << f;
      ASSERT_NE(marker, last) << f;
      last = marker;
      if (f < begin || f >= end) {
        ASSERT_EQ(frame[ss - 2], 0x55) << f;
        ASSERT_EQ(frame[ss - 3], 0x55) << f;
      }
    }
    EXPECT_GE(begin, 12u * 3528 * c.frameSize);  // lead-in and pause before the data
    EXPECT_GE(stream.size() - end, 3528u * c.frameSize);  // the stop's idle buffer after it
  }
  RequestedBits.store(0);
}

}  // namespace
}  // namespace sorel
