#pragma once
// Small writers of DSDIFF, WSD and DSF files for tests: whole files as byte vectors,
// built from parts so that a test can put a chunk out of order, give it a wrong size
// or cut the file short.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace sorel::test {

using Bytes = std::vector<uint8_t>;

inline void PutBe(Bytes& b, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutLe(Bytes& b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutId(Bytes& b, const std::string& id) {
  for (int i = 0; i < 4; ++i) b.push_back(i < static_cast<int>(id.size()) ? id[i] : ' ');
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

inline bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Bytes 0, 1, 2 ... of a pseudo-random sequence (not 0x55, so padding shows).
inline Bytes PatternBytes(size_t count, uint32_t seed) {
  Bytes b(count);
  uint32_t x = seed * 2654435761u + 12345;
  for (auto& v : b) {
    x = x * 1103515245u + 12345;
    v = static_cast<uint8_t>(x >> 16);
    if (v == 0x55) v = 0x5A;
  }
  return b;
}

// ---- DSDIFF (big-endian chunks with a pad byte after an odd payload) ----

// One chunk; `size` overrides the stated payload size.
inline Bytes DffChunk(const std::string& id, const Bytes& payload,
                      std::optional<uint64_t> size = std::nullopt) {
  Bytes b;
  PutId(b, id);
  PutBe(b, size.value_or(payload.size()), 8);
  Append(b, payload);
  if (payload.size() % 2) b.push_back(0);
  return b;
}
inline Bytes DffFver() { return DffChunk("FVER", Bytes{1, 5, 0, 0}); }
inline Bytes DffFs(uint32_t rate) {
  Bytes p;
  PutBe(p, rate, 4);
  return DffChunk("FS  ", p);
}
inline Bytes DffChnl(const std::vector<std::string>& ids) {
  Bytes p;
  PutBe(p, ids.size(), 2);
  for (const auto& id : ids) PutId(p, id);
  return DffChunk("CHNL", p);
}
// The compression name as a pascal string with its pad byte after an even length.
inline Bytes DffCmpr(const std::string& type, const std::string& name) {
  Bytes p;
  PutId(p, type);
  p.push_back(static_cast<uint8_t>(name.size()));
  p.insert(p.end(), name.begin(), name.end());
  if (name.size() % 2 == 0) p.push_back(0);
  return DffChunk("CMPR", p);
}
inline Bytes DffProp(const std::vector<Bytes>& subChunks) {
  Bytes p;
  PutId(p, "SND ");
  for (const auto& c : subChunks) Append(p, c);
  return DffChunk("PROP", p);
}
// The "FRM8" form around `chunks`; `formSize` overrides the stated size.
inline Bytes DffForm(const std::vector<Bytes>& chunks, const std::string& type = "DSD ",
                     std::optional<uint64_t> formSize = std::nullopt) {
  Bytes body;
  PutId(body, type);
  for (const auto& c : chunks) Append(body, c);
  Bytes b;
  PutId(b, "FRM8");
  PutBe(b, formSize.value_or(body.size()), 8);
  Append(b, body);
  return b;
}
// A plain file: FVER, PROP (FS, CHNL, CMPR "DSD "), the sound chunk, then `after`.
inline Bytes MakeDsdiff(uint32_t rate, const std::vector<std::string>& channels,
                        const Bytes& sound, const std::vector<Bytes>& after = {}) {
  std::vector<Bytes> chunks{
      DffFver(),
      DffProp({DffFs(rate), DffChnl(channels), DffCmpr("DSD ", "not compressed")}),
      DffChunk("DSD ", sound)};
  chunks.insert(chunks.end(), after.begin(), after.end());
  return DffForm(chunks);
}

// ---- WSD (52-byte big-endian header, raw frames from the data start) ----

struct WsdLayout {
  uint32_t rate = 2822400;
  uint8_t channels = 2;
  uint8_t assignment[4] = {0, 0, 0, 0};
  uint32_t dataStart = 2048;
  std::optional<uint64_t> fileSize;  // stated size; default: the true size
  Bytes data;                        // frames of `channels` bytes
};
inline Bytes MakeWsd(const WsdLayout& s) {
  Bytes b;
  PutId(b, "1bit");
  PutBe(b, 0, 4);
  b.push_back(0x11);  // version
  PutBe(b, 0, 3);
  PutBe(b, s.fileSize.value_or(s.dataStart + s.data.size()), 8);
  PutBe(b, 128, 4);  // text start
  PutBe(b, s.dataStart, 4);
  PutBe(b, 0, 4);
  PutBe(b, 0, 4);  // playback time
  PutBe(b, s.rate, 4);
  PutBe(b, 0, 4);
  b.push_back(s.channels);
  PutBe(b, 0, 3);
  b.insert(b.end(), s.assignment, s.assignment + 4);
  if (b.size() < s.dataStart) b.resize(s.dataStart, 0);
  Append(b, s.data);
  return b;
}

// ---- DSF (little-endian chunks; per-channel blocks of blockSize bytes) ----

struct DsfLayout {
  uint32_t rate = 2822400;
  uint32_t channels = 2;
  uint32_t bitsPerSample = 1;          // 1: earliest sample in bit 0; 8: in bit 7
  uint64_t sampleCount = 0;            // per channel; default: 8 * bytes of channel 0
  uint32_t blockSize = 4096;
  std::vector<Bytes> channelData;      // the bytes of each channel as stored
  std::optional<uint64_t> dataSize;    // stated "data" chunk size
  uint32_t formatVersion = 1;
  uint32_t formatId = 0;
};
// Earlier name of DsfLayout, still used by the FFmpeg source tests.

inline Bytes MakeDsf(const DsfLayout& s) {
  const uint64_t perChannel = s.channelData.empty() ? 0 : s.channelData[0].size();
  const uint64_t bs = s.blockSize == 0 ? 4096 : s.blockSize;
  const uint64_t blocks = (perChannel + bs - 1) / bs;
  Bytes sound;
  for (uint64_t blk = 0; blk < blocks; ++blk) {
    for (uint32_t c = 0; c < s.channels; ++c) {
      for (uint64_t i = 0; i < bs; ++i) {
        const uint64_t at = blk * bs + i;
        const Bytes* ch = c < s.channelData.size() ? &s.channelData[c] : nullptr;
        sound.push_back(ch && at < ch->size() ? (*ch)[at] : 0);
      }
    }
  }
  Bytes b;
  const uint64_t total = 28 + 52 + 12 + sound.size();
  PutId(b, "DSD ");
  PutLe(b, 28, 8);
  PutLe(b, total, 8);
  PutLe(b, 0, 8);  // no metadata
  PutId(b, "fmt ");
  PutLe(b, 52, 8);
  PutLe(b, s.formatVersion, 4);
  PutLe(b, s.formatId, 4);
  PutLe(b, s.channels == 1 ? 1 : 2, 4);  // channel type
  PutLe(b, s.channels, 4);
  PutLe(b, s.rate, 4);
  PutLe(b, s.bitsPerSample, 4);
  PutLe(b, s.sampleCount != 0 ? s.sampleCount : perChannel * 8, 8);
  PutLe(b, s.blockSize, 4);
  PutLe(b, 0, 4);
  PutId(b, "data");
  PutLe(b, s.dataSize.value_or(12 + sound.size()), 8);
  Append(b, sound);
  return b;
}

}  // namespace sorel::test
