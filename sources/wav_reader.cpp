#include "sources/wav_reader.h"

#include <sys/types.h>

#include <cstring>

#include "sources/dsd_readers.h"

namespace sorel {

namespace {

using dsd::FourCc;
using dsd::Le32;
using dsd::ReadStruct;

// Everything after the first four bytes of an RF64 file up to the ds64 payload's
// three 64-bit sizes.
struct Rf64Head {
  Le32 formSize32;  // 0xFFFFFFFF: the real size lives in ds64
  FourCc form;      // "WAVE"
  FourCc ds64;      // must be the first chunk
  Le32 ds64Size;
};

struct RiffRest {
  Le32 formSize;  // not used
  FourCc form;    // "WAVE"
};

struct ChunkHeader {
  FourCc id;
  Le32 size;  // payload bytes, without the pad byte of an odd size
};

// The three 64-bit fields at the start of a ds64 payload.
constexpr uint32_t kDs64Fields = 24;

bool Skip(std::FILE* f, uint64_t bytes) {
  return bytes == 0 || fseeko(f, static_cast<off_t>(bytes), SEEK_CUR) == 0;
}

// Moves past chunks until one with the wanted identifier; leaves the file at its
// payload and its size in `size`.  Running into the end of the file refuses.
bool FindChunk(std::FILE* f, const char (&wanted)[5], uint32_t& size) {
  ChunkHeader chunk;
  for (;;) {
    if (!ReadStruct(f, chunk)) return false;
    uint32_t n = static_cast<uint32_t>(chunk.size.Value());
    if (chunk.id.Is(wanted)) {
      size = n;
      return true;
    }
    if (!Skip(f, uint64_t(n) + (n & 1))) return false;
  }
}

// What the samples of an extensible header are, from its SubFormat GUID.
enum class SubFormat { kInteger, kFloat, kOther };

// The GUIDs KSDATAFORMAT_SUBTYPE_xxx: a WAVE format tag in the first four bytes,
// then this fixed tail.
constexpr uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                        0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

SubFormat ClassifySubFormat(const WaveFormat& wf) {
  if (std::memcmp(wf.subFormat + 4, kSubFormatTail, sizeof kSubFormatTail) != 0)
    return SubFormat::kInteger;  // a GUID of another family: taken for integer PCM
  const uint32_t tag = uint32_t(wf.subFormat[0]) | uint32_t(wf.subFormat[1]) << 8 |
                       uint32_t(wf.subFormat[2]) << 16 | uint32_t(wf.subFormat[3]) << 24;
  if (tag == kWaveFormatPcm) return SubFormat::kInteger;
  if (tag == kWaveFormatIeeeFloat) return SubFormat::kFloat;
  return SubFormat::kOther;
}

// Sample width in bits -> encoding of the delivered bytes; -1 for samples we do not read.
int32_t EncodingFor(const WaveFormat& wf) {
  bool isFloat = wf.wFormatTag == kWaveFormatIeeeFloat;
  if (wf.wFormatTag == kWaveFormatExtensible) {
    // Float samples read as integers would play as loud noise, and a compressed
    // format named here is not PCM at all: FFmpeg gets those.
    const SubFormat sub = ClassifySubFormat(wf);
    if (sub == SubFormat::kOther) return -1;
    isFloat = sub == SubFormat::kFloat;
  }
  switch (wf.wBitsPerSample) {
    case 16: return kS16Le;
    case 24: return kS24Le;
    case 32: return isFloat ? kF32Le : kS32Le;
    default: return -1;
  }
}

}  // namespace

bool ReadLe64(std::FILE* file, uint64_t& out) {
  dsd::Le64 v;
  if (!ReadStruct(file, v)) return false;
  out = v.Value();
  return true;
}

int ReadWaveHeader(TrackRecord& track) {
  std::FILE* f = track.file.get();
  if (!f) return -1;

  FourCc magic;
  if (!ReadStruct(f, magic)) return -1;
  const bool rf64 = magic.Is("RF64");
  uint64_t dataSize64 = 0;
  uint64_t sampleCount64 = 0;
  if (rf64) {
    Rf64Head head;
    if (!ReadStruct(f, head)) return -1;
    if (head.formSize32.Value() != 0xFFFFFFFFu || !head.form.Is("WAVE") || !head.ds64.Is("ds64"))
      return -1;
    const uint32_t s = static_cast<uint32_t>(head.ds64Size.Value());
    // A ds64 payload too short for its own three sizes is malformed.
    if (s < kDs64Fields) return -1;
    if (!Skip(f, 8)) return -1;  // 64-bit form size
    if (!ReadLe64(f, dataSize64) || !ReadLe64(f, sampleCount64)) return -1;
    if (!Skip(f, uint64_t(s - kDs64Fields) + (s & 1))) return -1;
  } else if (magic.Is("RIFF")) {
    RiffRest rest;
    if (!ReadStruct(f, rest) || !rest.form.Is("WAVE")) return -1;
  } else {
    return -1;
  }

  // "fmt " is copied as it stands into the 40-byte image; a shorter one leaves the
  // rest zero, a longer one has its tail skipped.
  uint32_t fmtSize = 0;
  if (!FindChunk(f, "fmt ", fmtSize)) return -1;
  WaveFormat& wf = track.streamFormat;
  wf = WaveFormat{};
  const uint32_t copied = fmtSize < sizeof(WaveFormat) ? fmtSize : sizeof(WaveFormat);
  if (copied > 0 && std::fread(&wf, copied, 1, f) != 1) return -1;
  if (!Skip(f, uint64_t(fmtSize - copied) + (fmtSize & 1))) return -1;

  // "data" is looked for only after "fmt "; the file is left at its first byte.
  uint32_t dataSize32 = 0;
  if (!FindChunk(f, "data", dataSize32)) return -1;

  const uint32_t channels = wf.nChannels;
  if (channels == 0) return -1;
  uint64_t length = 0;
  if (rf64) {
    uint64_t expected = 0;
    if (__builtin_mul_overflow(uint64_t(wf.nBlockAlign), sampleCount64, &expected) ||
        expected != dataSize64)
      return -1;
    // floor(2 * D / C) without forming 2 * D.
    const uint64_t q = dataSize64 / channels;
    const uint64_t r = dataSize64 % channels;
    if (q > (UINT64_MAX - 1) / 2) return -1;
    length = 2 * q + (2 * r) / channels;
  } else {
    length = uint64_t(dataSize32 / channels) * 2;
  }

  const uint16_t bytesPerChannel = static_cast<uint16_t>(wf.nBlockAlign / channels);
  track.totalLength = length;
  track.fileChannels = static_cast<int32_t>(channels);
  wf.nBlockAlign = static_cast<uint16_t>(bytesPerChannel * 2);
  wf.nChannels = 2;

  if (wf.wBitsPerSample == 0 && wf.wFormatTag != kWaveFormatExtensible)
    wf.wBitsPerSample = wf.wValidBitsPerSample;
  const int32_t encoding = EncodingFor(wf);
  if (encoding < 0) return -1;
  // Frames are read nBlockAlign bytes at a time and cut into samples of the encoding's
  // width: a header whose block does not hold exactly one sample per channel would
  // make frames of zero bytes or misread every sample.  FFmpeg gets such a file.
  if (bytesPerChannel != BytesPerSample(encoding)) return -1;
  track.sampleEncoding = encoding;
  return 0;
}

}  // namespace sorel
