// `sorel play`: sends the play request, follows the playback, and turns keys and
// signals into pause, volume and stop.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "commands.h"
#include "device_choice.h"
#include "messages.h"
#include "play_options.h"
#include "sorel.h"
#include "status_line.h"
#include "stop_signal.h"
#include "terminal.h"

namespace sorel::cli {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPollMs = 100;
constexpr int kQuickPollMs = 10;
// The check pass opens every file before the first sound; the start-up may take this
// long plus a little per file before the command gives up on the library.
constexpr auto kStartBound = std::chrono::seconds(30);
constexpr auto kStartBoundPerFile = milliseconds(50);
// How long a stop may take to reach Idle, and how long a playing state may show no
// progress at all, before the command stops waiting.
constexpr auto kStopBound = std::chrono::seconds(10);
constexpr auto kStallBound = std::chrono::seconds(20);

void Complain(const std::string& sentence) {
  std::fflush(stdout);
  std::fprintf(stderr, "sorel: %s\n", sentence.c_str());
}

// Leaves at once, without running the library's static destructors while its threads
// may still run.  Only for a library that did not finish within the bounds above.
[[noreturn]] void GiveUp(RawTerminal* terminal, const std::string& sentence) {
  if (terminal != nullptr) terminal->Restore();
  Complain(sentence);
  std::fflush(stderr);
  _exit(kExitFailed);
}

enum class Start { kStarted, kEnded, kRefused };

// Sends the request and waits until the playback has got past its start-up (check pass,
// device probe, pre-fill) or has ended.
Start SendRequest(const PlayOptions& options, const DeviceTarget& target, PlayingStatus& status,
                  int& refusal) {
  std::vector<std::string> request = BuildPlayRequest(options, target.name, target.index);
  std::vector<const char*> argv;
  for (const std::string& s : request) argv.push_back(s.c_str());
  int32_t result = PlayFilesUtf8(static_cast<int32_t>(argv.size()), argv.data(), options.paused ? 1 : 0);
  if (result != SOREL_OK) {
    refusal = result;
    return Start::kRefused;
  }
  auto deadline = Clock::now() + kStartBound + kStartBoundPerFile * options.files.size();
  for (;;) {
    PlayingInfo(&status);
    if (status.state == SOREL_STATE_IDLE) return Start::kEnded;
    if (status.state != SOREL_STATE_STANDBY || StopSignal() != 0) return Start::kStarted;
    if (Clock::now() > deadline) GiveUp(nullptr, "the playback did not start; giving up");
    std::this_thread::sleep_for(milliseconds(10));
  }
}

class Session {
 public:
  Session(const PlayOptions& options, std::vector<FileSpec> fileInfos)
      : options_(options), fileInfos_(std::move(fileInfos)),
        interactive_(isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {}

  // Follows a started playback to its end; returns the last error.
  int Follow(PlayingStatus& status) {
    RawTerminal terminal(interactive_ ? STDIN_FILENO : -1);
    bool stopAsked = false;
    auto stopDeadline = Clock::time_point::max();
    auto lastProgress = Clock::now();
    int lastTrack = -1, lastSeconds = -1;
    std::string keys;
    for (;;) {
      PlayingInfo(&status);
      if (status.state == SOREL_STATE_IDLE) break;
      bool rendering = status.state != SOREL_STATE_STANDBY;
      if (rendering) started_ = true;
      if (started_) Show(status);

      if (status.state == SOREL_STATE_PLAYING &&
          (status.trackIndex != lastTrack || status.seconds != lastSeconds)) {
        lastTrack = status.trackIndex;
        lastSeconds = status.seconds;
        lastProgress = Clock::now();
      } else if (status.state != SOREL_STATE_PLAYING) {
        lastProgress = Clock::now();
      }
      if (!stopAsked && Clock::now() - lastProgress > kStallBound) {
        EndLine();
        Complain("the playback makes no progress; stopping");
        stopAsked = true;
      }
      if (!stopAsked && (StopSignal() != 0 || keys.find_first_of("qQ") != std::string::npos)) {
        stopAsked = true;
      }
      if (stopAsked) {
        if (stopDeadline == Clock::time_point::max()) stopDeadline = Clock::now() + kStopBound;
        if (Clock::now() > stopDeadline) {
          EndLine();
          GiveUp(&terminal, "the playback did not stop in time; giving up");
        }
        // Returns at once while the playback is still starting up; asked again on the
        // next pass until the state reaches Idle.
        StopPlaying();
        std::this_thread::sleep_for(milliseconds(10));
        continue;
      }
      HandleKeys(keys, status.state);
      bool pending = !keys.empty() || status.state == SOREL_STATE_PAUSE_REQUESTED ||
                     status.state == SOREL_STATE_RESUME_REQUESTED;
      keys.clear();
      if (interactive_) {
        // Right after a key, and while a request is pending, the line follows quickly.
        ReadKeys(STDIN_FILENO, pending ? kQuickPollMs : kPollMs, keys);
      } else {
        std::this_thread::sleep_for(milliseconds(kPollMs));
      }
    }
    // Tracks heard between the last poll and the end (a stop during the start-up
    // played nothing).
    if (status.lastError == 0 && !stopAsked) started_ = true;
    if (started_) Show(status);
    EndLine();
    terminal.Restore();
    return status.lastError;
  }

  bool started() const { return started_; }

 private:
  void HandleKeys(const std::string& keys, int state) {
    for (char key : keys) {
      switch (key) {
        case ' ':
          if (state == SOREL_STATE_PLAYING) PauseOn();
          else if (state == SOREL_STATE_PAUSED) PauseOff();
          break;
        case '+':
        case '=':
          SetVolume(GetVolume() < 0 ? GetVolume() + 1 : 0);
          break;
        case '-':
        case '_':
          SetVolume(GetVolume() > -48 ? GetVolume() - 1 : -48);
          break;
        default:
          break;
      }
    }
  }

  void Show(const PlayingStatus& status) {
    int count = static_cast<int>(options_.files.size());
    int track = status.trackIndex < 0 ? 0 : status.trackIndex >= count ? count - 1 : status.trackIndex;
    if (!interactive_) {
      // A line for every track reached, also for short ones heard between two polls.
      while (shownTrack_ < track) {
        ++shownTrack_;
        std::printf("%s\n", FormatTrackLine(shownTrack_, count, BaseName(options_.files[shownTrack_]),
                                            fileInfos_[shownTrack_].seconds)
                                .c_str());
      }
      std::fflush(stdout);
      return;
    }
    StatusView view;
    view.track = track;
    view.trackCount = count;
    view.name = BaseName(options_.files[track]);
    view.position = status.seconds;
    view.length = fileInfos_[track].seconds;
    view.fillPercent = status.fillPercent;
    view.volume = GetVolume();
    view.state = status.state;
    int width = TerminalWidth(STDOUT_FILENO);
    std::string line(1, '\r');
    line += FormatStatusLine(view, width > 1 ? width - 1 : 1);
    line += "\x1b[K";
    WriteAll(STDOUT_FILENO, line);
    lineDrawn_ = true;
  }

  void EndLine() {
    if (!lineDrawn_) return;
    WriteAll(STDOUT_FILENO, "\n");
    lineDrawn_ = false;
  }

  const PlayOptions& options_;
  std::vector<FileSpec> fileInfos_;
  bool interactive_;
  bool started_ = false;
  bool lineDrawn_ = false;
  int shownTrack_ = -1;
};

// After a playback ended with a file error: the first file from `from` on that no
// longer opens, or an empty string.
std::string FailedFile(const PlayOptions& options, int from) {
  for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < options.files.size(); ++i) {
    FileSpec info{};
    if (GetFileSpecUtf8(options.files[i].c_str(), &info) != SOREL_OK) return options.files[i];
  }
  return {};
}

}  // namespace

int RunPlay(const std::vector<std::string>& args) {
  PlayOptions options;
  std::string error = ParsePlayOptions(args, options);
  if (options.help) {
    std::fputs(kPlayUsage, stdout);
    return kExitOk;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "sorel play: %s\n\n%s", error.c_str(), kPlayUsage);
    return kExitUsage;
  }
  InstallStopSignals();

  // Every file once before anything plays, so that a bad one is named.
  std::vector<FileSpec> fileInfos;
  bool filesOk = true;
  for (const std::string& path : options.files) {
    FileSpec info{};
    int32_t result = GetFileSpecUtf8(path.c_str(), &info);
    if (result != SOREL_OK) {
      Complain(path + " " + FileProblem(result));
      filesOk = false;
    }
    fileInfos.push_back(info);
  }
  if (!filesOk) return kExitFailed;
  if (StopSignal() != 0) return kExitInterrupted;

  std::vector<DeviceTarget> candidates;
  bool automatic = options.device.empty();
  if (!automatic) {
    DeviceTarget target;
    std::string problem = ResolveDevice(options.device, target);
    if (!problem.empty()) {
      Complain(problem);
      return kExitFailed;
    }
    candidates.push_back(target);
  } else {
    candidates = HardwareCandidates();
    if (candidates.empty())
      Complain(std::string("no hardware output device; recording to ") + kFallbackRecording);
  }
  if (automatic) candidates.push_back({std::string("file:") + kFallbackRecording, 0});

  if (options.volume) SetVolume(*options.volume);

  PlayingStatus status{};
  for (size_t c = 0; c < candidates.size(); ++c) {
    const DeviceTarget& target = candidates[c];
    bool fallback = automatic && c + 1 == candidates.size();
    if (fallback && c > 0)
      Complain(std::string("no hardware output device takes the output format; recording to ") +
               kFallbackRecording);
    int refusal = 0;
    Start start = SendRequest(options, target, status, refusal);
    if (start == Start::kRefused) {
      Complain(RequestRefused(refusal));
      return kExitFailed;
    }
    if (start == Start::kEnded && automatic && !fallback && status.lastError == SOREL_ERR_NO_DEVICE)
      continue;  // this device does not take the output format: try the next one
    if (automatic && !fallback) Complain("playing on \"" + target.name + "\"");

    Session session(options, fileInfos);
    int lastError = session.Follow(status);
    if (lastError != SOREL_OK) {
      std::string file;
      if (lastError == SOREL_ERR_CANNOT_OPEN || lastError == SOREL_ERR_NOT_PLAYABLE)
        file = FailedFile(options, session.started() ? status.trackIndex : 0);
      Complain(PlaybackFailure(lastError, target.name, file));
      return kExitFailed;
    }
    if (StopSignal() != 0) return kExitInterrupted;
    if (fallback) Complain(std::string("recorded to ") + kFallbackRecording);
    return kExitOk;
  }
  return kExitFailed;
}

}  // namespace sorel::cli
