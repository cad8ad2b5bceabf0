// DSD files through source opening: each format reaches its own reader (FFmpeg's DSD
// streams are refused before), and only the two DoP rates are playable.
#include <gtest/gtest.h>

#include <vector>

#include "dsd/reader_fixture.h"

namespace sorel::test {
namespace {

// The 4000 bytes are both channels interleaved, so each side gets 2000 bytes. The three builders
// must keep this size in step, because one expected length is checked for all formats.
Bytes DsdiffAt(uint32_t rate) { return MakeDsdiff(rate, {"SLFT", "SRGT"}, PatternBytes(4000, 1)); }
Bytes WsdAt(uint32_t rate) {
  WsdLayout s;
  s.rate = rate;
  s.data = PatternBytes(4000, 2);
  return MakeWsd(s);
}
Bytes DsfAt(uint32_t rate) {
  DsfLayout s;
  s.rate = rate;
  // DSF data is given per channel, so two blocks of 2000 bytes match the 4000 interleaved bytes of
  // the other two formats.
  s.channelData = {PatternBytes(2000, 3), PatternBytes(2000, 4)};
  return MakeDsf(s);
}

TEST(DsdOpen, KindsAndRates) {
  struct Format {
    const char* name;
    Bytes (*make)(uint32_t);
    int32_t kind;
  };
  const std::vector<Format> formats{
      {"dff", DsdiffAt, kSourceDsdiff}, {"wsd", WsdAt, kSourceWsd}, {"dsf", DsfAt, kSourceDsf}};
  // The playable rates are 64 and 128 times 44100. The refused ones are 256 times 44100 and a
  // plain PCM rate inside a DSD container.
  const struct {
    uint32_t rate;
    int32_t result;
  } rates[] = {{2822400, 0}, {5644800, 0}, {11289600, -2}, {44100, -2}};
  TempDir dir;
  for (const auto& f : formats) {
    for (const auto& r : rates) {
      SCOPED_TRACE(testing::Message() << f.name << " at " << r.rate);
      const std::string path = dir.File(std::string("track.") + f.name);
      ASSERT_TRUE(WriteBytes(path, f.make(r.rate)));
      TrackRecord t;
      t.SetPath(path.c_str());
      ASSERT_EQ(OpenTrack(t), r.result);
      // Checked before the result is looked at, so a file refused for its rate must still have
      // been recognised as its own format.
      EXPECT_EQ(t.sourceKind, f.kind);
      if (r.result != 0) {
        EXPECT_FALSE(t.file);
        continue;
      }
      EXPECT_EQ(t.streamFormat.nSamplesPerSec, r.rate);
      EXPECT_EQ(t.streamFormat.nChannels, 2);
      EXPECT_EQ(t.streamFormat.nBlockAlign, 1);
      EXPECT_EQ(t.streamFormat.wBitsPerSample, 1);
      // Length counts one-bit samples per channel: 4000 bytes / 2 channels * 8 bits = 16000.
      EXPECT_EQ(t.totalLength, 16000u);
      EXPECT_EQ(t.remainingLength, 16000u);
      CloseTrack(t);
    }
  }
}

TEST(DsdOpen, HostileFilesAreNotPlayable) {
  WsdLayout wsdOutside;  // right slot 3 in a two-channel frame
  wsdOutside.assignment[0] = 0x74;
  wsdOutside.data = PatternBytes(64, 5);
  DsfLayout dsfNoChannels;
  dsfNoChannels.channels = 0;
  // The last case declares 2^40 bytes of sound but supplies only 64.
  const std::vector<std::pair<const char*, Bytes>> cases{
      {"wsd assignment outside the frame", MakeWsd(wsdOutside)},
      {"dsf without channels", MakeDsf(dsfNoChannels)},
      {"dff sound past the end",
       DffForm({DffProp({DffFs(2822400), DffChnl({"SLFT", "SRGT"})}),
                DffChunk("DSD ", Bytes(64, 0), 1ull << 40)})},
  };
  TempDir dir;
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = dir.File("hostile");
    ASSERT_TRUE(WriteBytes(path, bytes));
    TrackRecord t;
    t.SetPath(path.c_str());
    EXPECT_EQ(OpenTrack(t), -2);
    // A refused open must leave no file handle in the record.
    EXPECT_FALSE(t.file);
  }
}

}  // namespace
}  // namespace sorel::test
