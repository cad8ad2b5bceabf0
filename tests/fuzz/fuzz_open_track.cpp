// Arbitrary bytes through source opening (WAV reader, FFmpeg, the DSD readers in
// turn) and, when a reader accepts them, through the first stretch of decoding into
// the ring: staging, sample conversion, rate raising, filtering, modulation and the
// DSD transfer all see what a hostile file makes of them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>
#include <algorithm>

#include "firtap.h"
#include "fuzz/memory_file.h"
#include "output/output_format.h"
#include "pipeline/fill_loop.h"
#include "player/player_state.h"
#include "player/sample_ring.h"
#include "sources/ffmpeg_source.h"
#include "sources/track.h"

namespace {

// DoP bytes per input: enough to cross staging blocks, DSD groups, DSF blocks and
// FFmpeg packets; the filter's work grows with it, so it bounds the time per input.
constexpr int32_t kMaxDopBytes = 64 * 1024;
constexpr int32_t kRoom = 64 * 1024;
constexpr int kMaxFillSteps = 1024;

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
    // The ring is kept nearly full, as a playback keeps it, with kRoom bytes free: a
    // reader takes what the fill writes until kMaxDopBytes are taken, then ends the
    // playback.  The fill then meets a full ring and a leaving playback, and returns.
    ring->readPos.store(ring->writePos.load());
    static const std::vector<uint8_t> filler(static_cast<size_t>(ring->capacity), 0);
    sorel::WriteRing(*ring, filler.data(), static_cast<uint32_t>(sorel::FreeSpace(*ring) - kRoom));
    std::atomic<bool> done{false};
    std::thread reader([ring, &done] {
      int32_t taken = 0;
      while (!done.load() && taken < kMaxDopBytes) {
        const int32_t want = kRoom - sorel::FreeSpace(*ring);
        if (want > 0) {
          const int32_t n = std::min(want, kMaxDopBytes - taken) / 8 * 8;
          ring->readPos.store((ring->readPos.load() + n) % ring->capacity);
          taken += n;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      sorel::PlayerState.store(sorel::kStopping);
    });
    for (int step = 0; step < kMaxFillSteps; ++step) {
      if (!sorel::FillRing() || sorel::PlayerState.load() != sorel::kPlaying) break;
    }
    done.store(true);
    reader.join();
    ring->readPos.store(ring->writePos.load());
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
