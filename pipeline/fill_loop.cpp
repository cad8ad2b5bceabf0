// The decode-and-fill step for PCM tracks (WAV reader and FFmpeg sources): staging,
// conversion to floats, optional rate raising, oversampling, modulation and DoP
// framing into the ring.  DSD tracks go to the DSD transfer.  Playback thread only.
#include "pipeline/fill_loop.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

#include "firtap.h"
#include "pipeline/dop.h"
#include "pipeline/dsd_transfer.h"
#include "pipeline/modulators.h"
#include "pipeline/rate_raiser.h"
#include "pipeline/sample_convert.h"
#include "player/player_state.h"
#include "player/sample_ring.h"
#include "sources/ffmpeg_stream.h"
#include "sources/track.h"

namespace sorel {
namespace {

constexpr int32_t kStagingBytes = 1536;
// FirtapConvert gives at most eight output frames per input frame (16 floats) for
// every rate the path lets through (44100 Hz and up).
constexpr int32_t kMaxOutputFrames = 8;
// Input frames turned into DoP per ring write.
constexpr int32_t kBatchFrames = 64;
// Input frames handed to the rate raiser at a time, so that its output stays small.
constexpr int32_t kRaiseChunkOutput = 4096;
// Bytes of WAV file frames read at a time.
constexpr size_t kMaxFileRead = 1 << 16;

struct DecodeState {
  // The staged block: stereo frames in the track's SampleEncoding.
  uint8_t stagingBuffer[kStagingBytes];
  int32_t stagedBytes = 0;
  int32_t stagingOffset = 0;

  // Float frames (left, right) waiting for the filter.
  std::vector<float> pending;
  size_t pendingCursor = 0;  // in floats
  std::vector<float> raiseInput;
  RateRaiser raiser;
  bool raiserFlushed = false;

  // FFmpeg carry-over: the packet or decoded frame that is being staged.
  TrackRecord* decoderTrack = nullptr;
  int32_t packetBytesLeft = 0;  // PCM streams: bytes of the packet not yet staged
  int32_t packetSize = 0;
  int32_t decodedOffset = 0;    // compressed streams: samples of the frame already staged
  int32_t decodedLeft = 0;      // samples of the frame not yet staged
  bool drainSent = false;       // the decoder was told that the stream has ended

  std::vector<uint8_t> fileFrames;  // WAV: file frames of one block
  // One batch on its way to the ring: filter output, DSD words, DoP frames.
  float filtered[kBatchFrames * kMaxOutputFrames * 2];
  uint16_t words[kBatchFrames * kMaxOutputFrames * 2];
  uint8_t dop[kBatchFrames * kMaxOutputFrames * 8];
};

DecodeState& State() {
  // Never destroyed: a playback thread may still run while the process exits.
  static DecodeState* state = new DecodeState;
  return *state;
}

bool PlaybackLeaving() {
  const int32_t s = PlayerState.load(std::memory_order_acquire);
  return s == kIdle || s == kStandby || s == kStopping;
}

bool IsPcmKind(int32_t kind) { return kind == kSourceWave || kind == kSourceFfmpeg; }
bool IsDsdKind(int32_t kind) {
  return kind == kSourceDsdiff || kind == kSourceWsd || kind == kSourceDsf;
}

// Copies `frames` frames, starting at frame `first`, of a source with `channels`
// channels of `b`-byte samples into stereo frames at `dst`: the first two channels,
// or the one channel on both sides.
void StageFrames(uint8_t* dst, const uint8_t* const* planes, bool planar, int channels, int b,
                 int32_t first, int32_t frames) {
  const int right = channels > 1 ? 1 : 0;
  if (planar) {
    const uint8_t* l = planes[0] + static_cast<size_t>(first) * b;
    const uint8_t* r = planes[right] + static_cast<size_t>(first) * b;
    for (int32_t i = 0; i < frames; ++i, l += b, r += b) {
      std::memcpy(dst, l, b);
      std::memcpy(dst + b, r, b);
      dst += 2 * b;
    }
    return;
  }
  const size_t stride = static_cast<size_t>(channels) * b;
  const uint8_t* f = planes[0] + static_cast<size_t>(first) * stride;
  for (int32_t i = 0; i < frames; ++i, f += stride) {
    std::memcpy(dst, f, b);
    std::memcpy(dst + b, f + right * b, b);
    dst += 2 * b;
  }
}

// WAV: up to one block of frames from the data chunk.
int32_t RefillWave(DecodeState& s, TrackRecord& t) {
  const int b = BytesPerSample(t.sampleEncoding);
  const int channels = t.fileChannels > 0 ? t.fileChannels : t.streamFormat.nChannels;
  std::FILE* f = t.file.get();
  if (b <= 0 || channels <= 0 || f == nullptr) return 0;
  const uint64_t frameStaged = 2u * static_cast<uint64_t>(b);
  const uint64_t wanted = std::min<uint64_t>(kStagingBytes / frameStaged, t.remainingLength / frameStaged);
  if (wanted == 0) return 0;
  const size_t fileFrame = static_cast<size_t>(channels) * b;
  // Files with very many channels are read a few frames at a time.
  const uint64_t frames = std::max<uint64_t>(1, std::min<uint64_t>(wanted, kMaxFileRead / fileFrame));
  s.fileFrames.resize(fileFrame * frames);
  const size_t got = std::fread(s.fileFrames.data(), fileFrame, frames, f);
  const uint8_t* planes[1] = {s.fileFrames.data()};
  StageFrames(s.stagingBuffer, planes, false, channels, b, 0, static_cast<int32_t>(got));
  return static_cast<int32_t>(got * frameStaged);
}

// FFmpeg: stages from the current packet (PCM streams) or decoded frame, reading and
// decoding more as needed.  Returns the bytes staged, or -1 on a decoding error.
int32_t RefillFfmpeg(DecodeState& s, TrackRecord& t) {
  if (s.decoderTrack != &t) {
    ResetDecoderCarryOver();
    s.decoderTrack = &t;
  }
  FfmpegStream* ff = t.ffmpeg.get();
  if (t.moreData == 0 || ff == nullptr || !ff->format || !ff->packet) return 0;
  const int b = BytesPerSample(t.sampleEncoding);
  if (b <= 0) return 0;
  const int32_t capacity = kStagingBytes / (2 * b);  // frames
  AVPacket* packet = ff->packet.get();
  if (!ff->isPcm && !ff->frame) ff->frame.reset(av_frame_alloc());
  AVFrame* frame = ff->frame.get();
  if (!ff->isPcm && (!ff->codec || frame == nullptr)) return -1;

  int32_t staged = 0;  // frames
  while (staged < capacity) {
    uint8_t* dst = s.stagingBuffer + static_cast<size_t>(staged) * 2 * b;
    if (ff->isPcm && s.packetBytesLeft > 0) {
      const int channels = ff->channels > 0 ? ff->channels : t.streamFormat.nChannels;
      if (channels <= 0) return -1;
      const int32_t frameBytes = channels * b;
      const int32_t available = s.packetBytesLeft / frameBytes;
      const int32_t n = std::min(available, capacity - staged);
      if (n > 0) {
        const uint8_t* planes[1] = {packet->data + (s.packetSize - s.packetBytesLeft)};
        StageFrames(dst, planes, false, channels, b, 0, n);
        staged += n;
        s.packetBytesLeft -= n * frameBytes;
      }
      if (n == available) s.packetBytesLeft = 0;  // a trailing part frame is dropped
      if (s.packetBytesLeft == 0) av_packet_unref(packet);
      continue;
    }
    if (!ff->isPcm && s.decodedLeft > 0) {
      const int32_t n = std::min(s.decodedLeft, capacity - staged);
      const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
      StageFrames(dst, frame->extended_data, planar, frame->ch_layout.nb_channels, b,
                  s.decodedOffset, n);
      staged += n;
      s.decodedOffset += n;
      s.decodedLeft -= n;
      if (s.decodedLeft == 0) av_frame_unref(frame);
      continue;
    }
    if (!ff->isPcm) {
      const int r = avcodec_receive_frame(ff->codec.get(), frame);
      if (r == 0) {
        // A frame in a layout other than the one the track was opened with cannot be
        // read as its samples: treat it as a decoding error.
        if (av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format)) != b ||
            frame->ch_layout.nb_channels <= 0 || frame->nb_samples < 0) {
          av_frame_unref(frame);
          return -1;
        }
        s.decodedOffset = 0;
        s.decodedLeft = frame->nb_samples;
        if (s.decodedLeft == 0) av_frame_unref(frame);
        continue;
      }
      if (r == AVERROR_EOF) {
        t.moreData = 0;
        break;
      }
      if (r != AVERROR(EAGAIN)) return -1;
      if (s.drainSent) {  // a drained decoder asks for more: nothing will come
        t.moreData = 0;
        break;
      }
    }
    const int r = av_read_frame(ff->format.get(), packet);
    if (r < 0) {
      if (ff->isPcm) {
        t.moreData = 0;
        break;
      }
      // The end of the stream: drain what the decoder still holds.
      s.drainSent = true;
      if (avcodec_send_packet(ff->codec.get(), nullptr) < 0) {
        t.moreData = 0;
        break;
      }
      continue;
    }
    if (packet->stream_index != ff->streamIndex || packet->size <= 0) {
      av_packet_unref(packet);
      continue;
    }
    if (ff->isPcm) {
      s.packetSize = s.packetBytesLeft = packet->size;
      continue;
    }
    const int sent = avcodec_send_packet(ff->codec.get(), packet);
    av_packet_unref(packet);
    if (sent < 0) return -1;
  }
  return staged * 2 * b;
}

int32_t Refill(DecodeState& s, TrackRecord& t) {
  if (t.sourceKind == kSourceWave) return RefillWave(s, t);
  return RefillFfmpeg(s, t);
}

// Moves staged bytes into float frames waiting for the filter (through the rate
// raiser when the track needs it).  False on a conversion error.
bool ConvertStaged(DecodeState& s, int32_t encoding) {
  const int b = BytesPerSample(encoding);
  if (b <= 0) {
    s.stagedBytes = 0;
    return true;
  }
  int32_t frames = s.stagedBytes / (2 * b);
  if (frames == 0) {  // a part frame at the end of the block is dropped
    s.stagedBytes = 0;
    return true;
  }
  if (s.raiser.active()) frames = std::min(frames, std::max(1, kRaiseChunkOutput / s.raiser.factor()));
  const uint8_t* src = s.stagingBuffer + s.stagingOffset;
  s.stagingOffset += frames * 2 * b;
  s.stagedBytes -= frames * 2 * b;
  if (s.stagedBytes < 2 * b) s.stagedBytes = 0;

  s.pending.clear();
  s.pendingCursor = 0;
  if (!s.raiser.active()) {
    s.pending.resize(2 * static_cast<size_t>(frames));
    ConvertFrames(src, frames, encoding, s.pending.data());
    return true;
  }
  s.raiseInput.resize(2 * static_cast<size_t>(frames));
  ConvertFrames(src, frames, encoding, s.raiseInput.data());
  return s.raiser.Push(s.raiseInput.data(), frames, s.pending) >= 0;
}

// Filters, modulates and frames `frames` input frames from the pending floats and
// writes the DoP frames; the caller made sure that the ring has room for all of them.
void WriteDop(DecodeState& s, SampleRing& ring, int32_t frames) {
  const uint32_t frameSize = ring.blockSize;
  uint32_t produced = 0;  // 352.8 kHz frames
  for (int32_t i = 0; i < frames; ++i) {
    int32_t count = 0;
    const float* y = FirtapConvert(s.pending.data() + s.pendingCursor, &count);
    s.pendingCursor += 2;
    if (y == nullptr) continue;
    count = std::clamp(count, 0, 2 * kMaxOutputFrames) & ~1;
    std::memcpy(s.filtered + 2 * produced, y, sizeof(float) * static_cast<size_t>(count));
    produced += static_cast<uint32_t>(count / 2);
  }
  if (produced == 0 || (frameSize != 6 && frameSize != 8)) return;
  PcmToDsd16Frames(s.filtered, produced, s.words);
  uint8_t* out = s.dop;
  for (uint32_t k = 0; k < produced; ++k, out += frameSize) {
    PackDopFrame(out, frameSize, s.words[2 * k], s.words[2 * k + 1], NextDopMarker());
  }
  WriteRing(ring, s.dop, static_cast<uint32_t>(out - s.dop));
}

// Turns everything staged into DoP, waiting for room in 1 ms steps; gives up the
// wait (keeping what is not yet done) when the playback is leaving.
void Drain(DecodeState& s, SampleRing& ring, int32_t encoding) {
  const int32_t perFrame = kMaxOutputFrames * static_cast<int32_t>(ring.blockSize);
  for (;;) {
    const size_t waiting = (s.pending.size() - s.pendingCursor) / 2;
    if (waiting > 0) {
      const int32_t room = FreeSpace(ring) / std::max(perFrame, 1);
      const int32_t batch = static_cast<int32_t>(std::min<size_t>({waiting, static_cast<size_t>(room),
                                                                   static_cast<size_t>(kBatchFrames)}));
      if (batch > 0) {
        WriteDop(s, ring, batch);
        continue;
      }
      if (PlaybackLeaving()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (s.stagedBytes > 0) {
      if (!ConvertStaged(s, encoding)) s.stagedBytes = 0;
      continue;
    }
    return;
  }
}

bool EndTrack(SampleRing& ring, const TrackRecord& t) {
  SetTrackMark(ring, t.index + 1);
  return false;
}

}  // namespace

int32_t PrepareTrack(TrackRecord& track) {
  DecodeState& s = State();
  ResetStaging();
  ResetDecoderCarryOver();
  if (!IsPcmKind(track.sourceKind)) return 0;
  const uint32_t rate = track.streamFormat.nSamplesPerSec;
  if (rate == 0 || rate > static_cast<uint32_t>(INT32_MAX)) return -2;
  const int32_t factor = RateRaiser::FactorFor(static_cast<int32_t>(rate));
  if (factor > 1 && !s.raiser.Start(static_cast<int32_t>(rate), factor)) return -2;
  if (FirtapInit(static_cast<int32_t>(rate) * factor) == 0) {
    s.raiser.Stop();
    return -2;
  }
  return 0;
}

void ResetStaging() {
  DecodeState& s = State();
  s.stagedBytes = 0;
  s.stagingOffset = 0;
  s.pending.clear();
  s.pendingCursor = 0;
  s.raiser.Stop();
  s.raiserFlushed = false;
}

void ResetDecoderCarryOver() {
  DecodeState& s = State();
  s.decoderTrack = nullptr;
  s.packetBytesLeft = 0;
  s.packetSize = 0;
  s.decodedOffset = 0;
  s.decodedLeft = 0;
  s.drainSent = false;
}

bool FillRing() {
  TrackRecord* t = DecodingTrack.load(std::memory_order_acquire);
  SampleRing* ring = ActiveRing.load(std::memory_order_acquire);
  if (t == nullptr || ring == nullptr) return false;
  if (IsDsdKind(t->sourceKind)) return TransferDsd();
  if (!IsPcmKind(t->sourceKind)) return EndTrack(*ring, *t);
  if (FreeSpace(*ring) < static_cast<int32_t>(ring->blockSize)) return true;

  DecodeState& s = State();
  const bool idle = s.pendingCursor >= s.pending.size() && s.stagedBytes <= 0;
  if (idle) {
    const int32_t staged = Refill(s, *t);
    if (staged > 0) {
      s.stagedBytes = staged;
      s.stagingOffset = 0;
      t->remainingLength -= std::min<uint64_t>(t->remainingLength, static_cast<uint64_t>(staged));
    } else {
      // The end of the track, or a decoding error (which ends it at once).
      if (staged < 0) t->moreData = 0;
      if (!s.raiser.active() || s.raiserFlushed) return EndTrack(*ring, *t);
      // What the raiser still holds belongs to this track: out with it first.
      s.raiserFlushed = true;
      s.pending.clear();
      s.pendingCursor = 0;
      s.raiser.Flush(s.pending);
    }
  }
  Drain(s, *ring, t->sampleEncoding);
  return true;
}

}  // namespace sorel
