// The DSDIFF reader on files made by the test writer: accepted layouts with their
// channel maps and lengths, and every refusal of the chunk walk.
#include <gtest/gtest.h>

#include <vector>

#include "dsd/reader_fixture.h"

namespace sorel::test {
namespace {

// Builds DSDIFF files in memory, has ReadDsdiffHeader parse them from a temporary file, and checks
// either the filled TrackRecord or the -1 of a refusal. Accepted files are compared field by field
// and then by the bytes at the file position, because playback reads on from where the header
// reader stops. Refusals start from a layout that would be accepted and spoil one thing, so that
// the result can be tied to that fault.
const std::vector<std::string> kStereo{"SLFT", "SRGT"};
const std::vector<std::string> kFiveOne{"MLFT", "MRGT", "C   ", "LFE ", "LS  ", "RS  "};

Bytes Prop(uint32_t rate, const std::vector<std::string>& channels) {
  return DffProp({DffFs(rate), DffChnl(channels), DffCmpr("DSD ", "not compressed")});
}

struct Accepted {
  const char* name;
  Bytes file;
  Bytes sound;  // what must stand at the file position, dsdBytesLeft bytes long
  uint32_t rate;
  int32_t channels;
  // Indexed by output channel, holding the position in the file's frame. For a file ordered C,
  // left, right it is {1, 2, 0}: left is at 1, right at 2, centre at 0. The opposite direction
  // would give {2, 0, 1}.
  std::vector<int32_t> map;
  // Samples per channel, that is sound bytes * 8 / channels. The multiplication must come first:
  // 333 stereo bytes give 2664 / 2 = 1332, while 333 / 2 * 8 would give 1328.
  uint64_t totalLength;
};

TEST(DsdiffReader, AcceptsLayoutsWithTheirMapsAndLengths) {
  const Bytes stereo = PatternBytes(1000, 1);
  const Bytes six = PatternBytes(600, 2);
  const Bytes odd = PatternBytes(333, 3);
  // Chunks with an odd size are followed by a pad byte that the size does not count. A walk that
  // misses one reads the next identifier a byte early, hence the sizes 5, 3 and 1 below.
  const std::vector<Accepted> cases{
      {"stereo DSD64", MakeDsdiff(2822400, kStereo, stereo), stereo, 2822400, 2, {0, 1}, 4000},
      {"stereo DSD128", MakeDsdiff(5644800, kStereo, stereo), stereo, 5644800, 2, {0, 1}, 4000},
      {"5.1", MakeDsdiff(2822400, kFiveOne, six), six, 2822400, 6, {0, 1, 2, 3, 4, 5}, 800},
      {"right before left", MakeDsdiff(2822400, {"SRGT", "SLFT"}, stereo), stereo, 2822400, 2,
       {1, 0}, 4000},
      {"centre first", MakeDsdiff(2822400, {"C   ", "SLFT", "SRGT"}, odd), odd, 2822400, 3,
       {1, 2, 0}, 888},
      {"odd name, no pad",
       DffForm({DffFver(), DffProp({DffFs(2822400), DffChnl(kStereo), DffCmpr("DSD ", "odd")}),
                DffChunk("DSD ", stereo)}),
       stereo, 2822400, 2, {0, 1}, 4000},
      {"empty name with its pad",
       DffForm({DffProp({DffFs(2822400), DffChnl(kStereo), DffCmpr("DSD ", "")}),
                DffChunk("DSD ", stereo)}),
       stereo, 2822400, 2, {0, 1}, 4000},
      {"odd unknown chunks skipped with their pads",
       DffForm({DffChunk("COMT", Bytes{1, 2, 3, 4, 5}),
                DffProp({DffChunk("XTRA", Bytes{9, 9, 9}), DffFs(2822400), DffChnl(kStereo),
                         DffChunk("LSCO", Bytes{0, 0})}),
                DffChunk("DIIN", Bytes{7}), DffChunk("DSD ", odd)}),
       odd, 2822400, 2, {0, 1}, 1332},
      {"chunk after the sound data is not sound",
       MakeDsdiff(2822400, kStereo, odd, {DffChunk("ID3 ", PatternBytes(77, 4))}), odd, 2822400,
       2, {0, 1}, 1332},
      {"no rate: accepted with 0",
       DffForm({DffProp({DffChnl(kStereo)}), DffChunk("DSD ", stereo)}), stereo, 0, 2, {0, 1},
       4000},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrackRecord t;
    // A result of -100 means that the fixture could not write or open the file, not that the
    // reader refused it.
    ASSERT_EQ(ReadBytes(ReadDsdiffHeader, c.file, t, dir), 0);
    EXPECT_EQ(t.streamFormat.nSamplesPerSec, c.rate);
    EXPECT_EQ(t.fileChannels, c.channels);
    // Compares just the entries that the case lists; what the reader leaves in the rest of the
    // array is not checked.
    EXPECT_EQ(std::vector<int32_t>(t.channelMap, t.channelMap + c.map.size()), c.map);
    EXPECT_EQ(t.totalLength, c.totalLength);
    EXPECT_EQ(t.dsdBytesLeft, c.sound.size());
    // The file stands at the first sound byte.
    EXPECT_EQ(BytesAtPosition(t, c.sound.size()), c.sound);
  }
}

// A missing FS chunk is no reason for refusal, as the accepted case with rate 0 shows, so callers
// may leave it out and still test the fault they name.
Bytes WithProp(const std::vector<Bytes>& sub, const Bytes& sound = PatternBytes(64, 5)) {
  return DffForm({DffFver(), DffProp(sub), DffChunk("DSD ", sound)});
}

TEST(DsdiffReader, RefusesMalformedAndUnsupportedFiles) {
  const Bytes sound = PatternBytes(64, 5);
  Bytes chnlWrongSize;  // count 2 but three identifiers
  PutBe(chnlWrongSize, 2, 2);
  for (const char* id : {"SLFT", "SRGT", "C   "}) PutId(chnlWrongSize, id);
  Bytes highName = DffCmpr("DSD ", "name");
  // Skips the 12-byte chunk header, the 4-byte compression type and the length byte, then two
  // characters: index 19 is the 'm' of "name".
  highName[12 + 4 + 1 + 2] = 0x80;  // a name byte at or above 0x80

  // The huge sizes aim at the arithmetic of the walk: 2^64 - 1 is odd, so adding its pad byte
  // wraps to 0, and 2^63 turns negative as a signed 64-bit offset. Either could pass a bounds
  // check that adds or converts first.
  ExpectRefused(ReadDsdiffHeader, {
      {"one channel", WithProp({DffFs(2822400), DffChnl({"C   "})})},
      {"seven channels", WithProp({DffFs(2822400), DffChnl({"SLFT", "SRGT", "C   ", "LFE ",
                                                             "LS  ", "RS  ", "C   "})})},
      {"unknown channel identifier", WithProp({DffFs(2822400), DffChnl({"SLFT", "XXXX"})})},
      {"right then centre leave no left", WithProp({DffChnl({"SRGT", "C   "})})},
      {"CHNL size is not 2 + 4n", WithProp({DffChunk("CHNL", chnlWrongSize)})},
      {"CHNL count 65535", WithProp({DffChunk("CHNL", Bytes{0xFF, 0xFF})})},
      {"DST compressed",
       DffForm({DffProp({DffFs(2822400), DffChnl(kStereo), DffCmpr("DST ", "DST Encoded")}),
                DffChunk("DST ", sound)})},
      {"DST index chunk", DffForm({DffProp({DffChnl(kStereo)}), DffChunk("DSTI", sound),
                                   DffChunk("DSD ", sound)})},
      {"other compression", WithProp({DffChnl(kStereo), DffCmpr("ABCD", "x")})},
      {"compression name byte 0x80", WithProp({DffChnl(kStereo), highName})},
      {"FS of size 8", WithProp({DffChunk("FS  ", Bytes(8, 0)), DffChnl(kStereo)})},
      {"ABSS of size 6", WithProp({DffChnl(kStereo), DffChunk("ABSS", Bytes(6, 0))})},
      {"LSCO of size 3", WithProp({DffChnl(kStereo), DffChunk("LSCO", Bytes(3, 0))})},
      {"FVER of size 8",
       DffForm({DffChunk("FVER", Bytes(8, 0)), Prop(2822400, kStereo), DffChunk("DSD ", sound)})},
      {"property type not SND",
       DffForm({DffChunk("PROP", Bytes{'A', 'B', 'C', 'D'}), DffChunk("DSD ", sound)})},
      {"sound before PROP", DffForm({DffChunk("DSD ", sound), Prop(2822400, kStereo)})},
      {"no CHNL", WithProp({DffFs(2822400)})},
      {"form without sound", DffForm({DffFver(), Prop(2822400, kStereo)})},
      {"form size 4", DffForm({Prop(2822400, kStereo), DffChunk("DSD ", sound)}, "DSD ", 4)},
      {"other form type", DffForm({Prop(2822400, kStereo), DffChunk("DSD ", sound)}, "AIFF")},
      {"DSF layout", [] {
         DsfLayout s;
         s.channelData = {Bytes(16, 1), Bytes(16, 2)};
         return MakeDsf(s);
       }()},
      {"sound size past the end of the file",
       DffForm({Prop(2822400, kStereo), DffChunk("DSD ", sound, 1000)})},
      {"chunk size 2^64 - 1", DffForm({DffChunk("COMT", Bytes(4, 0), ~0ull),
                                       Prop(2822400, kStereo), DffChunk("DSD ", sound)})},
      {"sub-chunk size 2^63", WithProp({DffChunk("XTRA", Bytes(4, 0), 1ull << 63),
                                         DffChnl(kStereo)})},
      {"empty file", Bytes{}},
  });
}

TEST(DsdiffReader, RefusesEveryTruncation) {
  const Bytes sound = PatternBytes(40, 6);
  const Bytes file = MakeDsdiff(2822400, kStereo, sound);
  // The sound chunk comes last and its 40 bytes need no pad, so even the longest cut loses a sound
  // byte. With an odd length that cut would lose only the pad.
  ExpectCutsRefused(ReadDsdiffHeader, file, 0, file.size(), 1);
}

}  // namespace
}  // namespace sorel::test
