// The WAV/RF64 reader on files written by the test writer: what it accepts and how it
// describes the stream, and every malformed header it must refuse.
#include "sources/wav_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/wav_writer.h"

namespace sorel::test {
namespace {

// Opens `path` into a fresh record, as source opening does, and runs the reader.
int ReadFile(const std::string& path, TrackRecord& track) {
  track.file.reset(std::fopen(path.c_str(), "rb"));
  // A failed open gets a code of its own, distinct from both 0 and -1, so a file that could not be
  // opened never passes as a header the reader refused.
  if (!track.file) return -100;
  return ReadWaveHeader(track);
}

// The tag comes first here but last in MakeFormat. The rate is fixed at 44100, which
// AcceptsAndDescribes checks for each case.
WavFmt Fmt(uint16_t tag, uint16_t channels, uint16_t bits) {
  return MakeFormat(channels, bits, 44100, tag);
}

// Gives 3, 10, 17, 24 and so on, modulo 256. Since 7 is odd, the sequence repeats only after 256
// bytes, so a read starting a few bytes off shows up. A shorter pattern is a prefix of a longer
// one, which lets Pattern(8) stand for the start of any data payload here.
Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

struct Accepted {
  const char* name;
  // Returns the builder by value: the chained calls yield a reference to a temporary, and the
  // lambda copies it before that temporary dies.
  std::function<WavBuilder()> build;
  uint16_t formatTag;
  uint16_t bitsPerSample;
  uint16_t blockAlign;  // narrowed to two channels
  int32_t fileChannels;
  // Bytes of the two-channel stream, not of the file: 400 mono bytes count as 800, and 360 bytes
  // of six 24-bit channels are 20 frames of 6 bytes, so 120.
  uint64_t totalLength;
  int32_t encoding;
  size_t dataOffset;  // where the file must stand afterwards
  Bytes firstBytes;   // what must be read there
};

TEST(WavReader, AcceptsAndDescribes) {
  const WavFmt stereo16 = Fmt(1, 2, 16);
  const WavFmt six24 = Fmt(1, 6, 24);
  const WavFmt mono16 = Fmt(1, 1, 16);
  const WavFmt float32 = Fmt(3, 2, 32);
  // The 0xFFFE tag makes the writer add the extension, so the fmt payload is 40 bytes and the
  // chunk 48. The sample type then rests on subFormatTag.
  WavFmt extFloat32 = Fmt(0xFFFE, 2, 32);
  extFloat32.subFormatTag = 3;
  extFloat32.validBits = 32;
  WavFmt extInt32 = extFloat32;
  extInt32.subFormatTag = 1;
  WavFmt validOnly = Fmt(1, 2, 0);  // width only in the word after cbSize
  // Has to be given, as the default is computed from the zero width and would be 0. Two channels
  // of 3 bytes make 6.
  validOnly.blockAlign = 6;
  validOnly.extension = true;
  validOnly.validBits = 24;
  WavFmt fmt50 = stereo16;
  fmt50.extension = true;
  // Ten zero bytes follow the 40 of the extended payload, so the whole chunk takes 58 bytes and
  // data must be found after them.
  fmt50.fmtSize = 50;
  const Bytes data400 = Pattern(400);
  // The size is declared as 401 and a pad byte follows. 401 / 4 gives 100 whole frames, hence the
  // expected length of 400.
  const Bytes data401 = Pattern(401);
  const Bytes data360 = Pattern(360);  // 20 frames of six 24-bit samples

  const std::vector<Accepted> cases{
      {"16-bit stereo with odd chunks around fmt",
       [&] {
         // With header and pad byte, junk takes 8 + 3 + 1 = 12 bytes and LIST 8 + 5 + 1 = 14. A
         // reader that forgot the pad would look for the next chunk one byte early.
         return WavBuilder::Riff().Chunk("junk", Pattern(3)).Fmt(stereo16).Chunk("LIST", Pattern(5)).Data(data400);
       },
       1, 16, 4, 2, 400, kS16Le, 12 + 12 + 24 + 14 + 8, Pattern(8)},
      {"odd data size loses the part frame", [&] { return WavBuilder::Riff().Fmt(stereo16).Data(data401); },
       1, 16, 4, 2, 400, kS16Le, 44, Pattern(8)},
      {"24-bit six channels", [&] { return WavBuilder::Riff().Fmt(six24).Data(data360); },
       1, 24, 6, 6, 120, kS24Le, 44, Pattern(8)},
      {"16-bit mono", [&] { return WavBuilder::Riff().Fmt(mono16).Data(data400); },
       1, 16, 4, 1, 800, kS16Le, 44, Pattern(8)},
      {"mono data size past 2 GiB",
       [&] { return WavBuilder::Riff().Fmt(mono16).Data(data400, 0xFFFFFFF0u); },
       1, 16, 4, 1, 2ull * 0xFFFFFFF0u, kS16Le, 44, Pattern(8)},
      {"IEEE float", [&] { return WavBuilder::Riff().Fmt(float32).Data(data400); },
       3, 32, 8, 2, 400, kF32Le, 44, Pattern(8)},
      {"extensible 32-bit integer", [&] { return WavBuilder::Riff().Fmt(extInt32).Data(data400); },
       0xFFFE, 32, 8, 2, 400, kS32Le, 12 + 48 + 8, Pattern(8)},
      {"extensible 32-bit float", [&] { return WavBuilder::Riff().Fmt(extFloat32).Data(data400); },
       0xFFFE, 32, 8, 2, 400, kF32Le, 12 + 48 + 8, Pattern(8)},
      {"width taken from the valid-bits word", [&] { return WavBuilder::Riff().Fmt(validOnly).Data(data360); },
       1, 24, 6, 2, 360, kS24Le, 12 + 48 + 8, Pattern(8)},
      {"50-byte fmt has its tail skipped", [&] { return WavBuilder::Riff().Fmt(fmt50).Data(data400); },
       1, 16, 4, 2, 400, kS16Le, 12 + 58 + 8, Pattern(8)},
      {"data claiming more than the file holds",
       [&] { return WavBuilder::Riff().Fmt(stereo16).Data(data400, 1000000); },
       1, 16, 4, 2, 1000000, kS16Le, 44, Pattern(8)},
      {"RF64 16-bit stereo", [&] { return WavBuilder::Rf64().Fmt(stereo16).Data(data400); },
       1, 16, 4, 2, 400, kS16Le, 48 + 24 + 8, Pattern(8)},
      {"RF64 with an odd ds64 and a table",
       [&] {
         Rf64Header h;
         // The three sizes and the table length fill 28 bytes, leaving 9 zero bytes of table. The
         // odd size adds a pad byte, so 38 bytes follow the chunk header.
         h.ds64Size = 37;
         return WavBuilder::Rf64(h).Fmt(stereo16).Data(data400);
       },
       1, 16, 4, 2, 400, kS16Le, 20 + 38 + 24 + 8, Pattern(8)},
      {"RF64 mono of 3 GiB gets a 64-bit length",
       [&] {
         Rf64Header h;
         // Only the header claims 3 GiB; the file still holds 400 sample bytes. The sample count
         // defaults to this size divided by the block align of 2, so the header agrees with
         // itself. Widening mono to stereo doubles the length to 6 GiB, beyond 32 bits.
         h.dataSize = 3ull << 30;
         return WavBuilder::Rf64(h).Fmt(mono16).Data(data400);
       },
       1, 16, 4, 1, 6ull << 30, kS16Le, 48 + 24 + 8, Pattern(8)},
      {"RF64 six channels", [&] { return WavBuilder::Rf64().Fmt(six24).Data(data360); },
       1, 24, 6, 6, 120, kS24Le, 48 + 24 + 8, Pattern(8)},
  };

  TempDir dir;
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("accepted.wav");
    ASSERT_TRUE(c.build().WriteTo(path));
    TrackRecord t;
    // Stops the whole test on failure, because the checks below mean nothing for a record the
    // reader did not fill.
    ASSERT_EQ(ReadFile(path, t), 0);
    const WaveFormat& wf = t.streamFormat;
    EXPECT_EQ(wf.wFormatTag, c.formatTag);
    EXPECT_EQ(wf.nChannels, 2);
    EXPECT_EQ(wf.nSamplesPerSec, 44100u);
    EXPECT_EQ(wf.wBitsPerSample, c.bitsPerSample);
    EXPECT_EQ(wf.nBlockAlign, c.blockAlign);
    EXPECT_EQ(t.fileChannels, c.fileChannels);
    EXPECT_EQ(t.totalLength, c.totalLength);
    EXPECT_EQ(t.sampleEncoding, c.encoding);
    // Must come before the fread below, which moves the position.
    EXPECT_EQ(std::ftell(t.file.get()), static_cast<long>(c.dataOffset));
    Bytes got(c.firstBytes.size());
    ASSERT_EQ(std::fread(got.data(), 1, got.size(), t.file.get()), got.size());
    EXPECT_EQ(got, c.firstBytes);
  }
}

TEST(WavReader, KeepsTheFormatImage) {
  // A plain 16-byte fmt leaves cbSize and the extension zero; the byte rate is the
  // file's, not one recomputed for two channels.
  TempDir dir;
  const std::string path = dir.File("six.wav");
  WavFmt s = Fmt(1, 6, 16);
  s.sampleRate = 48000;
  ASSERT_TRUE(WriteWav(path, s, Pattern(120)));
  TrackRecord t;
  ASSERT_EQ(ReadFile(path, t), 0);
  // Six 16-bit channels make a 12-byte block, so 576000; recomputed for two channels it would be
  // 192000.
  EXPECT_EQ(t.streamFormat.nAvgBytesPerSec, 48000u * 12);
  EXPECT_EQ(t.streamFormat.nSamplesPerSec, 48000u);
  EXPECT_EQ(t.streamFormat.cbSize, 0);
  EXPECT_EQ(t.streamFormat.wValidBitsPerSample, 0);
  EXPECT_EQ(t.streamFormat.dwChannelMask, 0u);
  // 120 bytes are 10 frames of 12 bytes, each narrowed to 4.
  EXPECT_EQ(t.totalLength, 40u);

  // An extensible header keeps its mask and SubFormat as written.
  WavFmt e = Fmt(0xFFFE, 2, 24);
  // Fewer valid bits than the 24-bit container. The encoding expected below is still kS24Le, so it
  // follows the container width.
  e.validBits = 20;
  e.channelMask = 3;
  // Rewrites the file that the first record was opened on, so t must not be read from after this
  // point.
  ASSERT_TRUE(WriteWav(path, e, Pattern(60)));
  TrackRecord x;
  ASSERT_EQ(ReadFile(path, x), 0);
  EXPECT_EQ(x.streamFormat.cbSize, 22);
  EXPECT_EQ(x.streamFormat.wValidBitsPerSample, 20);
  EXPECT_EQ(x.streamFormat.dwChannelMask, 3u);
  EXPECT_EQ(x.streamFormat.subFormat[0], 1);
  // The last byte of the GUID; together with the tag byte at index 0 it shows that both ends of
  // the 16 bytes arrived.
  EXPECT_EQ(x.streamFormat.subFormat[15], 0x71);
  EXPECT_EQ(x.sampleEncoding, kS24Le);
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  FileHandle f(std::fopen(path.c_str(), "wb"));
  // Writing the vector as one item returns 1 only when all of it went out. An empty vector would
  // return 0, so it is let through first; the empty-file case needs that.
  return f && (bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, f.get()) == 1);
}

TEST(WavReader, RefusesMalformedAndUnreadWidths) {
  const WavFmt stereo16 = Fmt(1, 2, 16);
  const Bytes data = Pattern(400);
  const Bytes plain = WavBuilder::Riff().Fmt(stereo16).Data(data).Build();
  // Takes its bytes by value, so plain stays whole for the other cases. An intact plain file has
  // 12 + 24 + 8 header bytes, so a cut at 42 ends two bytes short of the samples.
  auto cut = [](Bytes b, size_t n) {
    b.resize(n);
    return b;
  };
  auto withFmt = [&](const WavFmt& s) { return WavBuilder::Riff().Fmt(s).Data(data).Build(); };
  auto rf64 = [&](const Rf64Header& h) { return WavBuilder::Rf64(h).Fmt(stereo16).Data(data).Build(); };
  Bytes rifx = plain;
  rifx[3] = 'X';
  WavFmt fmt0 = stereo16;
  fmt0.fmtSize = 0;
  WavFmt fmt3 = stereo16;
  fmt3.fmtSize = 3;
  WavFmt noChannels = stereo16;
  noChannels.channels = 0;
  // Zero channels would also make the default block align 0; a fixed 4 leaves the channel count as
  // the only fault.
  noChannels.blockAlign = 4;
  WavFmt zeroAlign = stereo16;
  zeroAlign.blockAlign = 0;
  WavFmt shortAlign = stereo16;  // a block too small for its samples
  // Two 16-bit samples need 4 bytes.
  shortAlign.blockAlign = 2;
  WavFmt extCompressed = Fmt(0xFFFE, 2, 16);  // SubFormat names ADPCM
  extCompressed.subFormatTag = 2;
  // The same width fields as validOnly in the accepted cases, but under the extensible tag. There
  // the valid-bits word must not stand in for a missing width.
  WavFmt extNoWidth = Fmt(0xFFFE, 2, 0);
  extNoWidth.blockAlign = 6;
  extNoWidth.validBits = 24;
  Rf64Header badForm;
  badForm.formSize32 = 1000;
  Rf64Header notDs64;
  notDs64.firstChunk = "JUNK";
  Rf64Header countMismatch;
  // The data is 400 bytes in blocks of 4, so a matching count would be 100.
  countMismatch.sampleCount = 99;
  Rf64Header shortDs64;
  // Leaves room for the form and data sizes but cuts off the sample count. The chunk really is 16
  // bytes long, so only its content falls short.
  shortDs64.ds64Size = 16;
  Rf64Header wrappingCount;  // block align x count wraps round to the data size
  wrappingCount.dataSize = 0;
  // 4 x 2^62 is 2^64, which is 0 in 64 bits and so equals the stated data size. A plain comparison
  // of the product would accept it.
  wrappingCount.sampleCount = 1ull << 62;

  // Finished bytes rather than builders, since several cases cut or alter a file after it is
  // built.
  const std::vector<std::pair<const char*, Bytes>> cases{
      {"empty file", {}},
      {"cut inside the RIFF header", cut(plain, 10)},
      {"cut inside the RF64 header", cut(rf64({}), 30)},
      {"cut inside fmt", cut(plain, 12 + 8 + 10)},
      {"cut inside the data header", cut(plain, 12 + 24 + 6)},
      {"big-endian RIFX", rifx},
      {"form other than WAVE", WavBuilder::Riff("AVI ").Fmt(stereo16).Data(data).Build()},
      {"data before fmt", WavBuilder::Riff().Data(data).Fmt(stereo16).Build()},
      {"no data chunk", WavBuilder::Riff().Fmt(stereo16).Chunk("LIST", data).Build()},
      {"no fmt chunk", WavBuilder::Riff().Data(data).Build()},
      {"chunk size past the end",
       WavBuilder::Riff().Chunk("LIST", Pattern(8), 0xFFFFFF00u).Fmt(stereo16).Data(data).Build()},
      {"fmt of 0 bytes", withFmt(fmt0)},
      {"fmt of 3 bytes", withFmt(fmt3)},
      {"zero channels", withFmt(noChannels)},
      {"zero block align", withFmt(zeroAlign)},
      {"block align below the sample width", withFmt(shortAlign)},
      {"8-bit", withFmt(Fmt(1, 2, 8))},
      {"20-bit", withFmt(Fmt(1, 2, 20))},
      {"64-bit float", withFmt(Fmt(3, 2, 64))},
      {"extensible without a width", withFmt(extNoWidth)},
      {"extensible naming a compressed format", withFmt(extCompressed)},
      {"RF64 32-bit form size not all ones", rf64(badForm)},
      {"RF64 first chunk not ds64", rf64(notDs64)},
      {"RF64 sample count against data size", rf64(countMismatch)},
      {"RF64 ds64 shorter than its sizes", rf64(shortDs64)},
      {"RF64 block align times count wraps", rf64(wrappingCount)},
  };

  TempDir dir;
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const std::string path = dir.File("refused.wav");
    ASSERT_TRUE(WriteBytes(path, bytes));
    TrackRecord t;
    // Expects exactly -1, so the -100 of a failed open counts as a failure. A wrong result does
    // not stop the remaining cases.
    EXPECT_EQ(ReadFile(path, t), -1);
  }
}

TEST(WavReader, ReadLe64) {
  TempDir dir;
  const std::string path = dir.File("le64");
  // Eight distinct bytes reveal any mistake in order, and the top one, 0x81, has its high bit set,
  // so a sign-extended byte or a lost upper half would show.
  ASSERT_TRUE(WriteBytes(path, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x81, 1, 2, 3, 4, 5, 6, 7}));
  FileHandle in(std::fopen(path.c_str(), "rb"));
  ASSERT_TRUE(in);
  uint64_t v = 0;
  ASSERT_TRUE(ReadLe64(in.get(), v));
  EXPECT_EQ(v, 0x8102030405060708ull);
  // A marker value: a short read must return false and leave the output as it was.
  v = 42;
  EXPECT_FALSE(ReadLe64(in.get(), v));  // seven bytes left
  EXPECT_EQ(v, 42u);
}

}  // namespace
}  // namespace sorel::test
