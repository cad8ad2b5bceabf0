#pragma once
// The FFmpeg objects of an FFmpeg source, owned by its TrackRecord.
#include "sources/ffmpeg_handles.h"

namespace sorel {

struct FfmpegStream {
  FormatContextPtr format;  // the demuxer
  CodecContextPtr codec;    // the decoder; null for PCM streams, whose packets are samples
  PacketPtr packet;         // the packet being consumed
  FramePtr frame;           // decoder output (compressed streams)
  int streamIndex = -1;     // the audio stream taken
  bool isPcm = false;       // codec in FFmpeg's PCM range: packets are used as samples
  bool planar = false;      // decoder delivers one plane per channel
  int bytesPerSample = 0;   // of the delivered samples
  int channels = 0;         // of the stream
};

}  // namespace sorel
