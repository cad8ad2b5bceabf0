// `sorel play` on a terminal: a pseudo-terminal stands in for the user's, keys go in,
// the status line comes out, and the terminal's settings must be back when it ends.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "listed_devices.h"
#include "run_command.h"
#include "sorel.h"
#include "support/temp_dir.h"

namespace sorel::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class TerminalSession {
 public:
  explicit TerminalSession(const std::vector<std::string>& args) {
    winsize size{};
    size.ws_col = 120;
    size.ws_row = 30;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      close(master_);
      std::vector<char*> argv{const_cast<char*>(SorelBinary().c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~TerminalSession() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool started() const { return pid_ > 0; }

  // Reads the output until `text` appears after what earlier waits consumed.
  bool WaitFor(const std::string& text, int timeoutMs = 20000) {
    auto deadline = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
      size_t at = output_.find(text, consumed_);
      if (at != std::string::npos) {
        consumed_ = at + text.size();
        return true;
      }
      auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
  }

  void Type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }

  // The exit status once the command has ended, -1 if it has not within the time.
  int Wait(int timeoutMs = 15000) {
    auto deadline = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        while (ReadSome(50)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ReadSome(20);
    }
    return -1;
  }

  // The terminal's line mode and echo now, compared with before the command.
  bool SettingsRestored() {
    termios now{};
    if (tcgetattr(slave_, &now) != 0) return false;
    return now.c_lflag == before_.c_lflag && now.c_cc[VMIN] == before_.c_cc[VMIN] &&
           now.c_cc[VTIME] == before_.c_cc[VTIME];
  }

  const std::string& output() const { return output_; }

  // Waits for a status line that shows playing at a position other than `position`.
  bool WaitForPositionPast(const std::string& position, int timeoutMs = 30000) {
    auto deadline = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (!WaitFor("playing")) return false;
      if (LastPosition() != position) return true;
    }
    return false;
  }

  // The last position the status line showed ("mm:ss" before the slash), up to what
  // the waits consumed.
  std::string LastPosition() const {
    size_t slash = output_.rfind('/', consumed_);
    while (slash != std::string::npos && (slash < 5 || output_[slash - 3] != ':')) {
      if (slash == 0) return {};
      slash = output_.rfind('/', slash - 1);
    }
    return slash == std::string::npos ? std::string() : output_.substr(slash - 5, 5);
  }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  termios before_{};
  std::string output_;
  size_t consumed_ = 0;
};

// The longest run of one byte value in a file.
size_t LongestRun(const std::string& path, unsigned char value) {
  std::ifstream in(path, std::ios::binary);
  size_t longest = 0, run = 0;
  for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
    run = static_cast<unsigned char>(*it) == value ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  return longest;
}

// The size that a DSDIFF file's FRM8 header gives (big-endian, after the 4-byte id);
// the recorder writes it when the playback stops properly.
uint64_t DsdiffFormSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[12] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  uint64_t size = 0;
  for (int i = 4; i < 12; ++i) size = size << 8 | header[i];
  return size;
}

class TerminalPlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // Ten minutes, so that the playback is still running whatever the speed of the
    // recorder; at 8 kHz mono the file stays small.
    ASSERT_TRUE(RunTool("ffmpeg -y -f lavfi -i sine=frequency=500:sample_rate=8000:duration=600 "
                        "-af volume=12dB -c:a flac " + dir_->File("long.flac")));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static TempDir* dir_;
};
TempDir* TerminalPlay::dir_ = nullptr;

// The recorder writes data as fast as it is fed, so the data steps are kept short: the
// playback starts paused (nothing is recorded before the first data), and each key
// follows the line that shows the previous one took effect.

// - and + change the volume.
TEST_F(TerminalPlay, VolumeKeys) {
  TerminalSession session({"play", "--paused", "-o", File("volume.dff"), File("long.flac")});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("[1/1] long.flac")) << session.output();
  ASSERT_TRUE(session.WaitFor("paused")) << session.output();
  session.Type("--");
  EXPECT_TRUE(session.WaitFor("vol  -2 dB")) << session.output();
  session.Type("+");
  EXPECT_TRUE(session.WaitFor("vol  -1 dB")) << session.output();
  session.Type("q");
  EXPECT_EQ(session.Wait(), 0) << session.output();
}

// Space pauses and resumes, and the pause is in the recording as the DSD idle pattern;
// q and Ctrl-C both stop the playback properly (the recording is complete) and leave
// the terminal as it was.
TEST_F(TerminalPlay, SpacePausesIntoTheRecordingAndStopKeysEndIt) {
  const struct {
    const char* stopKey;
    int status;
  } cases[] = {{"q", 0}, {"\x03", 130}};
  for (const auto& c : cases) {
    std::string recording = File(c.status == 0 ? "q.dff" : "ctrl-c.dff");
    TerminalSession session({"play", "--paused", "--lead-in", "0", "-o", recording, File("long.flac")});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.WaitFor("paused")) << session.output();
    // Each key waits until the data has moved the position: a pause before the first
    // data, or with no data after it, is left out of the recording.
    session.Type(" ");
    ASSERT_TRUE(session.WaitForPositionPast("00:00")) << session.output();
    session.Type(" ");
    ASSERT_TRUE(session.WaitFor("paused")) << session.output();
    std::string pausedAt = session.LastPosition();
    std::this_thread::sleep_for(milliseconds(300));
    session.Type(" ");
    ASSERT_TRUE(session.WaitForPositionPast(pausedAt)) << session.output();
    session.Type(c.stopKey);
    EXPECT_EQ(session.Wait(), c.status) << session.output();
    EXPECT_TRUE(session.SettingsRestored());
    // The recorder paces buffers without data like a device: the 300 ms pause leaves
    // at least 100 ms of 0x55 bytes on both channels (5644800 Hz, a byte per 8 bits);
    // a 500 Hz tone at -6 dB holds the pattern for about 1000 bytes at most.
    EXPECT_GE(LongestRun(recording, 0x55), size_t{5644800 / 8 * 2 / 10});
    EXPECT_LT(fs::file_size(recording), size_t{600} * 5644800 / 8 * 2 / 2) << "the stop came late";
    EXPECT_EQ(DsdiffFormSize(recording) + 12, fs::file_size(recording)) << "the recording was not finished";
  }
}

TEST_F(TerminalPlay, KeysControlThePlaybackOnTheNullPcm) {
  int index = NullDeviceIndex();
  if (index < 0) GTEST_SKIP() << "ALSA lists no null PCM here";
  TerminalSession session({"play", "--paused", "-d", std::to_string(index), File("long.flac")});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor("paused")) << session.output();
  session.Type(" ");
  ASSERT_TRUE(session.WaitFor("playing")) << session.output();
  session.Type("q");
  EXPECT_EQ(session.Wait(), 0) << session.output();
  EXPECT_TRUE(session.SettingsRestored());
}

}  // namespace
}  // namespace sorel::test
