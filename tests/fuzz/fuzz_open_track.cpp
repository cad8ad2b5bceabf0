// Arbitrary bytes through source opening (WAV reader, FFmpeg, the DSD readers in
// turn) and, when a reader accepts them, through the first stretch of decoding into
// the ring: staging, sample conversion, rate raising, filtering, modulation and the
// DSD transfer all see what a hostile file makes of them.
#include <cstdint>
#include <cstdlib>

#include "firtap.h"
#include "fuzz/memory_file.h"
#include "output/output_format.h"
#include "pipeline/fill_loop.h"
#include "player/player_state.h"
#include "player/sample_ring.h"
#include "sources/ffmpeg_source.h"
#include "sources/track.h"

namespace {

// Fill steps per input: enough to cross several staging blocks, DSD groups and
// FFmpeg packets, few enough that one input stays fast.
constexpr int kMaxFillSteps = 64;

sorel::SampleRing* Ring() {
  static sorel::SampleRing* ring = [] {
    sorel::BuildOutputFormat(sorel::OutputVariant::kInt32);
    sorel::OutputFormatRef.store(&sorel::OutputFormat);
    return sorel::CreateRing(0, sorel::OutputFormat.nBlockAlign, 1);
  }();
  return ring;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sorel::EnsureFfmpegReady();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sorel::fuzz::MemoryFile& input = sorel::fuzz::InputFile();
  if (!input.Assign(data, size)) return 0;
  sorel::SampleRing* ring = Ring();
  if (ring == nullptr) std::abort();

  sorel::TrackRecord track;
  track.SetPath(input.Path());
  const int32_t opened = sorel::OpenTrack(track);
  if (opened == -1) std::abort();  // the file exists: it always opens as a stream
  if (opened != 0) {
    if (opened != -2 || track.file) std::abort();  // refused, and nothing left open
    return 0;
  }

  // The playback thread's view: the track is being decoded while the state is Playing.
  sorel::PlayerState.store(sorel::kPlaying);
  sorel::ActiveRing.store(ring);
  sorel::DecodingTrack.store(&track);
  if (sorel::PrepareTrack(track) == 0) {
    for (int step = 0; step < kMaxFillSteps; ++step) {
      // Nothing reads the ring here: empty it so that every step finds room.
      ring->readPos.store(ring->writePos.load());
      if (!sorel::FillRing()) break;
    }
  }
  sorel::DecodingTrack.store(nullptr);
  sorel::ActiveRing.store(nullptr);
  sorel::PlayerState.store(sorel::kIdle);
  sorel::CloseTrack(track);
  sorel::ResetStaging();
  sorel::ResetDecoderCarryOver();
  FirtapFinalize();
  if (track.file) std::abort();
  return 0;
}
