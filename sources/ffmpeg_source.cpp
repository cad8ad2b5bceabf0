#include "sources/ffmpeg_source.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "sources/ffmpeg_stream.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

namespace sorel {

namespace {

// 1 once FFmpeg has been set up for this process.
std::atomic<int> FfmpegReady{0};

struct PcmCodec {
  AVCodecID id;
  int32_t encoding;
};

// FFmpeg's PCM codecs whose bytes we take as samples; the rest of the PCM range
// (mu-law, A-law, unsigned 32-bit, the special-purpose forms) is refused.
constexpr PcmCodec kPcmCodecs[] = {
    {AV_CODEC_ID_PCM_S16LE, kS16Le}, {AV_CODEC_ID_PCM_S16BE, kS16Be},
    {AV_CODEC_ID_PCM_U16LE, kU16Le}, {AV_CODEC_ID_PCM_U16BE, kU16Be},
    {AV_CODEC_ID_PCM_S8, kS8},       {AV_CODEC_ID_PCM_U8, kU8},
    {AV_CODEC_ID_PCM_S32LE, kS32Le}, {AV_CODEC_ID_PCM_S32BE, kS32Be},
    {AV_CODEC_ID_PCM_S24LE, kS24Le}, {AV_CODEC_ID_PCM_S24BE, kS24Be},
    {AV_CODEC_ID_PCM_U24LE, kU24Le}, {AV_CODEC_ID_PCM_U24BE, kU24Be},
    {AV_CODEC_ID_PCM_F32BE, kF32Be}, {AV_CODEC_ID_PCM_F32LE, kF32Le},
    {AV_CODEC_ID_PCM_F64BE, kF64Be}, {AV_CODEC_ID_PCM_F64LE, kF64Le},
};

struct DecodedFormat {
  AVSampleFormat packed;
  AVSampleFormat planar;
  int32_t encoding;
};

// Sample formats a decoder may deliver; a planar one is staged interleaved by the
// decode loop and so takes the code of its packed counterpart.
constexpr DecodedFormat kDecodedFormats[] = {
    {AV_SAMPLE_FMT_U8, AV_SAMPLE_FMT_U8P, kU8},
    {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, kS16Le},
    {AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32P, kS32Le},
    {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLTP, kF32Le},
    {AV_SAMPLE_FMT_DBL, AV_SAMPLE_FMT_DBLP, kF64Le},
};

bool IsPcmRange(AVCodecID id) { return (static_cast<unsigned>(id) & 0x1F000u) == 0x10000u; }

// FFmpeg would turn one-bit streams into PCM; they belong to our own DSD readers.
bool IsDsdCodec(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_DSD_LSBF:
    case AV_CODEC_ID_DSD_MSBF:
    case AV_CODEC_ID_DSD_LSBF_PLANAR:
    case AV_CODEC_ID_DSD_MSBF_PLANAR:
    case AV_CODEC_ID_DST:
      return true;
    default:
      return false;
  }
}

bool IsFloat(int32_t encoding) { return encoding >= kF32Be && encoding <= kF64Le; }

}  // namespace

void EnsureFfmpegReady() {
  if (FfmpegReady.load(std::memory_order_acquire)) return;
  av_log_set_level(AV_LOG_QUIET);
  FfmpegReady.store(1, std::memory_order_release);
}

int OpenFfmpegSource(TrackRecord& track) {
  EnsureFfmpegReady();
  track.ffmpeg.reset();

  // The path names a local file: the "file:" prefix keeps FFmpeg from reading a
  // name such as "pipe:0" or "concat:a|b" as a protocol.
  const std::string url = std::string("file:") + track.path;
  AVFormatContext* rawFormat = nullptr;
  int rc = avformat_open_input(&rawFormat, url.c_str(), nullptr, nullptr);
  if (rc < 0) {
    std::fprintf(stderr, "filename %s, error %d\n", track.path, rc);
    return -1;
  }
  FormatContextPtr format(rawFormat);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) {
    std::fprintf(stderr, "%s: could not find codec parameters\n", track.path);
    return -1;
  }

  // The first audio stream: a file may open with cover art or video.
  int streamIndex = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      streamIndex = static_cast<int>(i);
      break;
    }
  }
  if (streamIndex < 0) return -1;
  const AVCodecParameters* par = format->streams[streamIndex]->codecpar;
  if (IsDsdCodec(par->codec_id)) return -1;
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (static_cast<int>(i) != streamIndex) format->streams[i]->discard = AVDISCARD_ALL;

  auto stream = std::make_unique<FfmpegStream>();
  int32_t encoding = -1;
  int rate = 0;
  int channels = 0;
  if (IsPcmRange(par->codec_id)) {
    for (const PcmCodec& c : kPcmCodecs)
      if (c.id == par->codec_id) encoding = c.encoding;
    if (encoding < 0) {
      std::fprintf(stderr, "unknown input format.\n");
      return -1;
    }
    stream->isPcm = true;
    rate = par->sample_rate;
    channels = par->ch_layout.nb_channels;
  } else {
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    CodecContextPtr codec(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (!codec || avcodec_parameters_to_context(codec.get(), par) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
      std::fprintf(stderr, "codec could not initialized.\n");
      return -1;
    }
    const AVSampleFormat fmt = codec->sample_fmt;
    for (const DecodedFormat& d : kDecodedFormats) {
      if (fmt == d.packed || fmt == d.planar) {
        encoding = d.encoding;
        stream->planar = fmt == d.planar;
      }
    }
    if (encoding < 0) {
      std::fprintf(stderr, "ffmpeg output format %d cannot recognize.\n", static_cast<int>(fmt));
      return -1;
    }
    rate = codec->sample_rate;
    channels = codec->ch_layout.nb_channels;
    stream->codec = std::move(codec);
    stream->frame.reset(av_frame_alloc());
    if (!stream->frame) return -1;
  }

  // The codec fixes the width of a sample; a container's bit rate may misstate it.
  const int bytes = BytesPerSample(encoding);
  const int64_t blockAlign = int64_t(bytes) * channels;
  if (rate <= 0 || channels <= 0 || blockAlign > 0xFFFF) return -1;

  stream->packet.reset(av_packet_alloc());
  if (!stream->packet) return -1;

  WaveFormat& wf = track.streamFormat;
  wf.wFormatTag = IsFloat(encoding) ? kWaveFormatIeeeFloat : 0;
  wf.nChannels = static_cast<uint16_t>(channels);
  wf.nSamplesPerSec = static_cast<uint32_t>(rate);
  wf.nAvgBytesPerSec = static_cast<uint32_t>(uint64_t(rate) * uint64_t(blockAlign));
  wf.nBlockAlign = static_cast<uint16_t>(blockAlign);
  wf.wBitsPerSample = static_cast<uint16_t>(bytes * 8);
  track.sampleEncoding = encoding;
  track.moreData = 1;
  // Whole seconds of the container's duration, in delivered bytes; 0 when unknown.
  const int64_t duration = format->duration;
  track.totalLength = duration == AV_NOPTS_VALUE || duration <= 0
                          ? 0
                          : uint64_t(duration / AV_TIME_BASE) * uint64_t(rate) * uint64_t(blockAlign);

  stream->streamIndex = streamIndex;
  stream->bytesPerSample = bytes;
  stream->channels = channels;
  stream->format = std::move(format);
  track.ffmpeg = std::move(stream);
  return 0;
}

}  // namespace sorel
