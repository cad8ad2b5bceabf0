#pragma once
// Writes RIFF/WAVE and RF64/WAVE files for tests, well-formed or deliberately not:
// any format tag, channel count, rate and width, the extensible header, extra and
// odd-sized chunks, declared sizes that differ from the bytes written, truncation.
//
//   WavFmt format;                            // 16-bit stereo 44100 Hz PCM
//   format.channels = 6; format.bitsPerSample = 24;
//   auto samples = PcmFrames(format, 441, [](int64_t frame, int channel) { return 0.5; });
//   WavBuilder::Riff().Chunk("LIST", {1, 2, 3}).Fmt(format).Data(samples).WriteTo(path);
//   WriteWav(path, format, samples);            // the same without the extra chunk
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorel::test {

using Bytes = std::vector<uint8_t>;

namespace wav_bytes {
inline void PutLe(Bytes& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void PutId(Bytes& out, std::string_view id) {
  for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? static_cast<uint8_t>(id[i]) : ' ');
}
}  // namespace wav_bytes

// The "fmt " payload.  Unset optional fields take the values a correct file has.
struct WavFmt {
  uint16_t formatTag = 1;         // 1 PCM, 3 IEEE float, 0xFFFE extensible, anything else
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint16_t bitsPerSample = 16;
  std::optional<uint16_t> blockAlign;       // default channels * bitsPerSample / 8
  std::optional<uint32_t> avgBytesPerSec;   // default sampleRate * blockAlign
  // Extension (cbSize 22), written for the extensible tag or when `extension` is set.
  std::optional<bool> extension;
  uint16_t validBits = 0;         // the word after cbSize
  uint32_t channelMask = 0;
  uint16_t subFormatTag = 1;      // first two bytes of the SubFormat GUID: 1 PCM, 3 float
  // Payload size: default 16, or 40 with the extension; a smaller size cuts the
  // payload, a larger one pads it with zero bytes.
  std::optional<uint32_t> fmtSize;

  uint16_t BlockAlign() const {
    return blockAlign.value_or(static_cast<uint16_t>(channels * bitsPerSample / 8));
  }
  bool HasExtension() const { return extension.value_or(formatTag == 0xFFFE); }
  // Whether samples are written as IEEE floats.
  bool IsFloat() const {
    return formatTag == 3 || (formatTag == 0xFFFE && subFormatTag == 3);
  }
};

// A format by its main values, the rest as a correct file has them.
inline WavFmt MakeFormat(uint16_t channels, uint16_t bits, uint32_t rate = 44100,
                                uint16_t formatTag = 1) {
  WavFmt s;
  s.formatTag = formatTag;
  s.channels = channels;
  s.bitsPerSample = bits;
  s.sampleRate = rate;
  return s;
}

inline Bytes FmtPayload(const WavFmt& s) {
  using wav_bytes::PutLe;
  Bytes p;
  PutLe(p, s.formatTag, 2);
  PutLe(p, s.channels, 2);
  PutLe(p, s.sampleRate, 4);
  PutLe(p, s.avgBytesPerSec.value_or(s.sampleRate * s.BlockAlign()), 4);
  PutLe(p, s.BlockAlign(), 2);
  PutLe(p, s.bitsPerSample, 2);
  if (s.HasExtension()) {
    PutLe(p, 22, 2);
    PutLe(p, s.validBits, 2);
    PutLe(p, s.channelMask, 4);
    // KSDATAFORMAT_SUBTYPE_xxx: the tag, then 0000-0010-8000-00AA00389B71.
    PutLe(p, s.subFormatTag, 2);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    p.insert(p.end(), tail, tail + 14);
  }
  if (s.fmtSize) p.resize(*s.fmtSize, 0);
  return p;
}

// Interleaved samples in the file's encoding: unsigned 8-bit, signed 16/24/32-bit
// little-endian integers, or 32/64-bit floats.  value(frame, channel) is in [-1, 1].
inline Bytes PcmFrames(const WavFmt& s, int64_t frames,
                       const std::function<double(int64_t, int)>& value) {
  using wav_bytes::PutLe;
  Bytes out;
  const int bytes = s.bitsPerSample / 8;
  out.reserve(static_cast<size_t>(frames * s.channels * bytes));
  for (int64_t f = 0; f < frames; ++f) {
    for (int c = 0; c < s.channels; ++c) {
      double v = std::fmax(-1.0, std::fmin(1.0, value(f, c)));
      if (s.IsFloat() && bytes == 4) {
        float x = static_cast<float>(v);
        uint32_t u;
        std::memcpy(&u, &x, 4);
        PutLe(out, u, 4);
      } else if (s.IsFloat() && bytes == 8) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        PutLe(out, u, 8);
      } else if (bytes == 1) {
        out.push_back(static_cast<uint8_t>(std::lround(v * 127.0) + 128));
      } else {
        const double full = std::ldexp(1.0, s.bitsPerSample - 1) - 1.0;
        PutLe(out, static_cast<uint64_t>(static_cast<int64_t>(std::llround(v * full))), bytes);
      }
    }
  }
  return out;
}

// A 1 kHz tone at half scale, the same on every channel.
inline Bytes ToneFrames(const WavFmt& s, int64_t frames) {
  const double rate = s.sampleRate ? s.sampleRate : 44100;
  return PcmFrames(s, frames, [rate](int64_t f, int) {
    return 0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(f) / rate);
  });
}

// What an RF64 header says; unset fields are taken from the last Fmt and Data.
struct Rf64Header {
  uint32_t formSize32 = 0xFFFFFFFF;
  std::string firstChunk = "ds64";
  uint32_t ds64Size = 28;               // the three sizes and an empty table (length 0)
  std::optional<uint64_t> dataSize;     // default: bytes of the last Data payload
  std::optional<uint64_t> sampleCount;  // default: dataSize / blockAlign of the last Fmt
};

// A file assembled chunk by chunk, in the order of the calls.
class WavBuilder {
 public:
  using Rf64Header = sorel::test::Rf64Header;
  static WavBuilder Riff(std::string_view form = "WAVE") {
    WavBuilder b;
    b.form_ = std::string(form);
    return b;
  }
  static WavBuilder Rf64(Rf64Header header = {}) {
    WavBuilder b;
    b.rf64_ = std::move(header);
    return b;
  }

  // A chunk with its payload, a pad byte after an odd payload, and a declared size
  // that is the payload's unless given.
  WavBuilder& Chunk(std::string_view id, const Bytes& payload,
                    std::optional<uint32_t> declaredSize = {}) {
    using wav_bytes::PutLe;
    using wav_bytes::PutId;
    PutId(body_, id);
    PutLe(body_, declaredSize.value_or(static_cast<uint32_t>(payload.size())), 4);
    body_.insert(body_.end(), payload.begin(), payload.end());
    if (payload.size() & 1) body_.push_back(0);
    return *this;
  }
  WavBuilder& Fmt(const WavFmt& format) {
    blockAlign_ = format.BlockAlign();
    return Chunk("fmt ", FmtPayload(format));
  }
  // The data chunk; in an RF64 file its 32-bit size reads 0xFFFFFFFF unless given.
  WavBuilder& Data(const Bytes& samples, std::optional<uint32_t> declaredSize = {}) {
    dataBytes_ = samples.size();
    if (rf64_ && !declaredSize) declaredSize = 0xFFFFFFFFu;
    return Chunk("data", samples, declaredSize);
  }
  // Bytes as they stand, outside any chunk.
  WavBuilder& Raw(const Bytes& bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  Bytes Build() const {
    using wav_bytes::PutLe;
    using wav_bytes::PutId;
    Bytes out;
    if (!rf64_) {
      PutId(out, "RIFF");
      PutLe(out, 4 + body_.size(), 4);
      PutId(out, form_);
    } else {
      const Rf64Header& h = *rf64_;
      const uint64_t data = h.dataSize.value_or(dataBytes_);
      const uint64_t count = h.sampleCount.value_or(blockAlign_ ? data / blockAlign_ : 0);
      PutId(out, "RF64");
      PutLe(out, h.formSize32, 4);
      PutId(out, "WAVE");
      PutId(out, h.firstChunk);
      PutLe(out, h.ds64Size, 4);
      Bytes ds64;
      PutLe(ds64, 4 + 8 + h.ds64Size + (h.ds64Size & 1) + body_.size(), 8);
      PutLe(ds64, data, 8);
      PutLe(ds64, count, 8);
      ds64.resize(h.ds64Size, 0);  // the table length (0), or cut short
      if (h.ds64Size & 1) ds64.push_back(0);
      out.insert(out.end(), ds64.begin(), ds64.end());
    }
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

  // Writes the file, keeping only its first keepBytes bytes when given.
  bool WriteTo(const std::string& path, std::optional<size_t> keepBytes = {}) const {
    Bytes bytes = Build();
    if (keepBytes && *keepBytes < bytes.size()) bytes.resize(*keepBytes);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, f) == 1;
    return std::fclose(f) == 0 && ok;
  }

 private:
  std::string form_ = "WAVE";
  std::optional<Rf64Header> rf64_;
  Bytes body_;
  uint64_t dataBytes_ = 0;
  uint16_t blockAlign_ = 0;
};

// A plain file: "fmt " then "data".
inline bool WriteWav(const std::string& path, const WavFmt& format, const Bytes& samples) {
  return WavBuilder::Riff().Fmt(format).Data(samples).WriteTo(path);
}

}  // namespace sorel::test
