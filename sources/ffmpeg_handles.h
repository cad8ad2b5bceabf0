/*
 * Ties each FFmpeg object to a unique_ptr whose stateless deleter calls the library's matching
 * release function, so an early return frees it.
 */
#pragma once
// Owning wrappers of FFmpeg objects.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}
#include <memory>

namespace sorel {

struct FormatContextCloser {
  // The library takes the pointer's address and nulls it; here that clears just the by-value
  // parameter. It suits contexts opened with avformat_open_input, as it closes their input too.
  void operator()(AVFormatContext* c) const noexcept { avformat_close_input(&c); }
};
struct CodecContextFreer {
  void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct SwrFreer {
  void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrFreer>;

}  // namespace sorel
