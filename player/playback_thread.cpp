// The playback thread: check pass, device probe, ring, pre-fill, render start, refill
// loop with the track hand-over, and the release of everything at the end.
#include "player/playback_thread.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "firtap.h"
#include "output/device.h"
#include "output/output_format.h"
#include "pipeline/fill_loop.h"
#include "player/player_state.h"
#include "player/sample_ring.h"
#include "sorel.h"

namespace sorel {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr int32_t kPrefillPercent = 90;
// The wait for the render side to reach Standby is bounded by the render side's own
// bounded waits; this limit only guards against a render side that never answers.
constexpr int kStandbyPollLimit = 3000;  // 30 s
// Library unload during a playback: how long to wait for the playback to end.
constexpr int kUnloadPollLimit = 500;  // 5 s

// The playback thread and what it owns; one per process.
struct PlaybackOwner {
  std::thread thread;
  std::unique_ptr<TrackRecord[]> list;

  ~PlaybackOwner() {
    if (!thread.joinable()) return;
    StopPlaying();
    for (int i = 0; i < kUnloadPollLimit && PlayerState.load() != kIdle; ++i) {
      std::this_thread::sleep_for(kPoll);
    }
    if (PlayerState.load() == kIdle) {
      thread.join();
    } else {
      thread.detach();  // it still uses what it owns; leaving it is safer than freeing
      list.release();
    }
  }
};

PlaybackOwner& Owner() {
  static PlaybackOwner owner;
  return owner;
}

bool AtEnd(const TrackRecord* t) { return t == nullptr || t->index < 0; }

void UpdateFillPercent(const SampleRing& ring) {
  FillPercent.store(FillPercentOf(ring), std::memory_order_relaxed);
}

// Opens `t` for decoding and prepares the pipeline for it; the result goes to
// LastError.  On failure nothing of `t` stays open.
int32_t OpenForDecoding(TrackRecord& t) {
  t.moreData = 1;
  int32_t r = OpenTrack(t);
  if (r == 0) {
    r = PrepareTrack(t);
    if (r != 0) {
      CloseTrack(t);
      ResetStaging();
    }
  }
  LastError.store(r, std::memory_order_relaxed);
  return r;
}

void CloseDecoding(TrackRecord* t) {
  if (t != nullptr && t->file) CloseTrack(*t);
  ResetStaging();
}

// Check pass: every track opened once before the first sound.
bool CheckTracks() {
  for (TrackRecord* t = TrackList; !AtEnd(t); t = t->next) {
    DecodingTrack.store(t, std::memory_order_release);
    t->moreData = 1;
    const int32_t r = OpenTrack(*t);
    LastError.store(r, std::memory_order_relaxed);
    if (r != 0) return false;
    CloseTrack(*t);
    ResetStaging();
  }
  return true;
}

// Pre-fill beyond 90 percent, opening the following tracks as their turn comes.
// False when a track fails to open (LastError holds the code).
bool Prefill(SampleRing& ring) {
  TrackRecord* t = TrackList;
  DecodingTrack.store(t, std::memory_order_release);
  if (OpenForDecoding(*t) != 0) return false;
  for (;;) {
    while (FillRing()) {
      UpdateFillPercent(ring);
      if (FillPercent.load(std::memory_order_relaxed) > kPrefillPercent) return true;
    }
    CloseDecoding(t);
    t = t->next;
    DecodingTrack.store(t, std::memory_order_release);
    if (AtEnd(t)) {
      ring.moreToCome.store(0, std::memory_order_release);
      return true;
    }
    SetTrackMark(ring, t->index);
    if (OpenForDecoding(*t) != 0) return false;
  }
}

// The refill loop decodes in bursts: it waits until this fraction of the ring is
// free, then fills the ring up again.  Every wake-up and every start of decoding costs
// something of its own (a sleeping thread's caches go cold, an idle processor clocks
// down), so a few bursts of a few hundred milliseconds of sound each cost far less
// than a few frames every device period.
constexpr int32_t kRefillStartDivisor = 2;
// A burst ends once less than this is free: the last write of a burst then normally
// fits without waiting for the device.
constexpr int32_t kRefillEndRoom = 65536;
// Longest sleep between two looks at the ring while it drains, and the first look
// after a burst, which measures how fast the reader takes data (a file recorder takes
// it far faster than a sound card).
constexpr auto kLongestRefillWait = std::chrono::milliseconds(50);
constexpr auto kFirstRefillLook = std::chrono::milliseconds(5);
constexpr auto kShortestRefillWait = std::chrono::microseconds(100);

// Tells how long the ring takes to free a given number of bytes, from the pace at which
// the reader has taken data since the last look (at least the device's pace, so that
// a pause or a stalled device does not stretch the estimate).  Writer side only.
class DrainPace {
 public:
  explicit DrainPace(const SampleRing& ring)
      : ring_(ring), devicePace_(static_cast<double>(OutputRate) * ring.blockSize) {}

  // Forgets the last look: the next estimate starts from the device's pace.
  void Restart() { known_ = false; }

  std::chrono::nanoseconds TimeToFree(int32_t bytes) {
    const auto now = std::chrono::steady_clock::now();
    const int64_t taken = ring_.bytesWritten - FillLevel(ring_);
    double pace = devicePace_;  // bytes per second
    auto longest = std::chrono::duration<double>(kFirstRefillLook);
    if (known_) {
      const double seconds = std::chrono::duration<double>(now - lastLook_).count();
      if (seconds > 0) pace = std::max(pace, static_cast<double>(taken - lastTaken_) / seconds);
      longest = kLongestRefillWait;
    }
    known_ = true;
    lastLook_ = now;
    lastTaken_ = taken;
    const std::chrono::duration<double> wait(std::max(bytes, 0) / pace);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::clamp<std::chrono::duration<double>>(wait, kShortestRefillWait, longest));
  }

 private:
  const SampleRing& ring_;
  const double devicePace_;
  bool known_ = false;
  std::chrono::steady_clock::time_point lastLook_;
  int64_t lastTaken_ = 0;
};

// Keeps the ring filled while the render side plays, until everything has played or
// the render side ends.  A track that fails to open ends the feeding: what is in the
// ring still plays out.
void Refill(SampleRing& ring) {
  bool feeding = !AtEnd(DecodingTrack.load()) && ring.moreToCome.load() != 0;
  const int32_t startRoom = std::max<int32_t>(ring.capacity / kRefillStartDivisor, kRefillEndRoom);
  bool bursting = false;
  DrainPace pace(ring);
  for (;;) {
    if (ring.moreToCome.load(std::memory_order_acquire) == 0 &&
        ring.readPos.load(std::memory_order_acquire) == ring.writePos.load(std::memory_order_relaxed)) {
      return;
    }
    const int32_t state = PlayerState.load(std::memory_order_acquire);
    if (state == kStandby || state == kStopping) return;
    if (!feeding) {
      std::this_thread::sleep_for(kPoll);
      continue;
    }
    const int32_t room = FreeSpace(ring);
    const bool wasBursting = bursting;
    bursting = room >= (bursting ? kRefillEndRoom : startRoom);
    if (!bursting) {
      if (wasBursting) pace.Restart();
      std::this_thread::sleep_for(pace.TimeToFree(startRoom - room));
      continue;
    }
    if (FillRing()) {
      UpdateFillPercent(ring);
      continue;
    }
    TrackRecord* t = DecodingTrack.load(std::memory_order_relaxed);
    CloseDecoding(t);
    t = t->next;
    DecodingTrack.store(t, std::memory_order_release);
    if (AtEnd(t) || OpenForDecoding(*t) != 0) {
      feeding = false;
      ring.moreToCome.store(0, std::memory_order_release);
    }
    UpdateFillPercent(ring);
  }
}

void WaitForStandby(const std::atomic<bool>& renderEnded) {
  for (int i = 0; i < kStandbyPollLimit; ++i) {
    if (PlayerState.load(std::memory_order_acquire) == kStandby || renderEnded.load()) return;
    std::this_thread::sleep_for(kPoll);
  }
}

void RunPlayback() {
  // Decoding ahead of the device is what keeps it fed: ask for a higher priority, and
  // carry on at the normal one when the system refuses.
  (void)setpriority(PRIO_PROCESS, 0, -10);

  SampleRing* ring = nullptr;
  std::thread render;
  std::atomic<bool> renderEnded{false};

  do {
    if (!CheckTracks()) break;
    if (ProbeDevice() == 0) {
      LastError.store(SOREL_ERR_NO_DEVICE, std::memory_order_relaxed);
      break;
    }
    const WaveFormat* format = OutputFormatRef.load(std::memory_order_acquire);
    ring = format ? CreateRing(RequestedRingSize.load(), format->nBlockAlign, TrackCount) : nullptr;
    if (ring == nullptr) {
      LastError.store(SOREL_ERR_NO_MEMORY, std::memory_order_relaxed);
      break;
    }
    ActiveRing.store(ring, std::memory_order_release);
    SetTrackMark(*ring, 0);
    if (!Prefill(*ring)) break;
    PlayingTrack.store(TrackList, std::memory_order_release);

    if (ProbeDevice() == 0) {
      LastError.store(SOREL_ERR_NO_DEVICE, std::memory_order_relaxed);
      break;
    }
    const int32_t start = StartPaused.load() != 0 ? kPaused : kPlaying;
    if (!TransitionState(kStandby, start)) break;
    try {
      render = std::thread([&renderEnded] {
        RenderControlThread();
        renderEnded.store(true);
      });
    } catch (const std::system_error&) {
      LastError.store(SOREL_ERR_RENDER_START, std::memory_order_relaxed);
      PlayerState.store(kStandby, std::memory_order_release);
      break;
    }
    Refill(*ring);
    WaitForStandby(renderEnded);
  } while (false);

  // The render side reads the ring until its thread ends: only then is it freed.
  if (render.joinable()) render.join();
  TrackRecord* decoding = DecodingTrack.load(std::memory_order_relaxed);
  if (!AtEnd(decoding)) CloseDecoding(decoding);
  ResetStaging();
  FirtapFinalize();
  if (ring != nullptr) FreeRing();
  DecodingTrack.store(nullptr, std::memory_order_relaxed);
  PlayingTrack.store(nullptr, std::memory_order_relaxed);
  TrackList = nullptr;
  Owner().list.reset();
  PlayerState.store(kIdle, std::memory_order_release);
}

}  // namespace

bool StartPlaybackThread(std::unique_ptr<TrackRecord[]> list) {
  PlaybackOwner& owner = Owner();
  if (owner.thread.joinable()) owner.thread.join();
  owner.list = std::move(list);
  try {
    owner.thread = std::thread(RunPlayback);
  } catch (const std::system_error&) {
    owner.list.reset();
    return false;
  }
  return true;
}

void JoinFinishedPlayback() {
  // Called once the state has been seen Idle, which the thread sets as its last act.
  PlaybackOwner& owner = Owner();
  if (owner.thread.joinable()) owner.thread.join();
}

}  // namespace sorel
