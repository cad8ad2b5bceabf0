// The sorel command run as a user runs it, without a terminal: exit statuses, the
// messages for files and devices that fail, and the output while playing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "listed_devices.h"
#include "run_command.h"
#include "sorel.h"
#include "support/temp_dir.h"

namespace sorel::test {
namespace {

namespace fs = std::filesystem;

class SorelCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    ASSERT_TRUE(RunTool("sox -n -r 44100 -c 2 -b 16 " + dir_->File("a.wav") + " synth 1.5 sine 1000 gain -3"));
    ASSERT_TRUE(RunTool("sox -n -r 96000 -c 2 -b 24 " + dir_->File("b.flac") + " synth 1 sine 440 gain -3"));
    std::ofstream(dir_->File("notes.txt")) << "not a sound file\n";
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static TempDir* dir_;
};
TempDir* SorelCommand::dir_ = nullptr;

TEST_F(SorelCommand, UsageAndExitStatuses) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // expected in stdout
    const char* err;  // expected in stderr
  } cases[] = {
      {{"--version"}, 0, "sorel 0.1.0", ""},
      {{"--help"}, 0, "usage: sorel COMMAND", ""},
      {{"help", "play"}, 0, "usage: sorel play", ""},
      {{"play", "--help"}, 0, "--lead-in MS", ""},
      {{"info", "--help"}, 0, "usage: sorel info", ""},
      {{"devices", "--help"}, 0, "usage: sorel devices", ""},
      {{}, 2, "", "usage: sorel COMMAND"},
      {{"dance"}, 2, "", "unknown command dance"},
      {{"info"}, 2, "", "no files given"},
      {{"devices", "extra"}, 2, "", "unexpected argument extra"},
      {{"play"}, 2, "", "no files to play"},
      {{"play", "--bits", "16", "a.wav"}, 2, "", "--bits takes 24 or 32"},
      {{"play", "--volume", "-60", "a.wav"}, 2, "", "--volume takes a level in dB from 0 to -48"},
  };
  for (const auto& c : cases) {
    CommandResult r = RunSorel(c.args);
    std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << what << ": " << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << what << ": " << r.err;
  }
}

TEST_F(SorelCommand, InfoReportsEachFile) {
  CommandResult good = RunSorel({"info", File("a.wav"), File("b.flac")});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, File("a.wav") + ": 44100 Hz, 2 channels, 00:01\n" +
                          File("b.flac") + ": 96000 Hz, 2 channels, 00:01\n");

  CommandResult mixed = RunSorel({"info", File("missing.wav"), File("a.wav"), File("notes.txt")});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, File("a.wav") + ": 44100 Hz, 2 channels, 00:01\n");
  EXPECT_NE(mixed.err.find("sorel: " + File("missing.wav") + " cannot be opened\n"), std::string::npos) << mixed.err;
  EXPECT_NE(mixed.err.find("sorel: " + File("notes.txt") + " is not playable\n"), std::string::npos) << mixed.err;
}

TEST_F(SorelCommand, DevicesListsTheNullPcmAsSoftware) {
  CommandResult r = RunSorel({"devices"});
  EXPECT_EQ(r.status, 0) << r.err;
  int index = NullDeviceIndex();
  if (index < 0) GTEST_SKIP() << "ALSA lists no null PCM here";
  char line[64];
  std::snprintf(line, sizeof line, "%3d  software       Discard all samples", index);
  EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("file:PATH"), std::string::npos) << r.out;
}

// A playback that cannot start says which file or device is at fault, and nothing is
// recorded.
TEST_F(SorelCommand, PlayRefusesBadFilesAndDevices) {
  const struct {
    std::vector<std::string> args;
    std::string message;
    bool silent;  // nothing on stdout
  } cases[] = {
      {{"-o", File("r1.dff"), File("a.wav"), File("missing.wav")},
       "sorel: " + File("missing.wav") + " cannot be opened\n", true},
      {{"-o", File("r2.dff"), File("notes.txt"), File("a.wav")},
       "sorel: " + File("notes.txt") + " is not playable\n", true},
      {{"-d", "No Such Device", File("a.wav")},
       "sorel: no output device is named \"No Such Device\" (sorel devices lists them)\n", true},
      {{"-d", "4096", File("a.wav")}, "sorel: there is no output device with index 4096", true},
      // The state reads Playing for a moment before the render side finds that it
      // cannot start, so the track's line may come first.
      {{"-o", File("no-such-folder/r3.dff"), File("a.wav")},
       "sorel: the recording " + File("no-such-folder/r3.dff") + " cannot be created\n", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"play"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CommandResult r = RunSorel(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.silent) {
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_FALSE(fs::exists(File("r1.dff")));
  EXPECT_FALSE(fs::exists(File("r2.dff")));
}

// Not on a terminal: one line per track and nothing else, and the recording holds the
// tracks (1.5 s and 1 s: 2.5 s of two-channel DSD at 5644800 Hz, a byte per 8 bits).
TEST_F(SorelCommand, PlaysIntoTheRecorderWithALinePerTrack) {
  CommandResult r = RunSorel({"play", "--lead-in", "0", "-o", File("both.dff"), File("a.wav"), File("b.flac")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Track 1/2: a.wav (00:01)\nTrack 2/2: b.flac (00:01)\n");
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(fs::exists(File("both.dff")));
  double expected = 2.5 * 5644800 / 8 * 2;
  EXPECT_NEAR(static_cast<double>(fs::file_size(File("both.dff"))), expected, expected * 0.01);
  CommandResult info = RunSorel({"info", File("both.dff")});
  EXPECT_EQ(info.out, File("both.dff") + ": 5644800 Hz (DSD128), 2 channels, 00:02\n");
}

TEST_F(SorelCommand, PlaysThroughTheNullPcm) {
  int index = NullDeviceIndex();
  if (index < 0) GTEST_SKIP() << "ALSA lists no null PCM here";
  CommandResult r = RunSorel({"play", "-d", std::to_string(index), "--volume", "-10", File("b.flac")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Track 1/1: b.flac (00:01)\n");
}

// Without a device and without hardware, the command records into the current folder
// rather than choosing the null PCM.
TEST_F(SorelCommand, RecordsWhenThereIsNoHardware) {
  if (AnyHardwareDevice()) GTEST_SKIP() << "this machine has a sound card";
  TempDir cwd;
  CommandResult r = RunSorel({"play", File("b.flac")}, cwd.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no hardware output device; recording to sorel-out.dff"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("recorded to sorel-out.dff"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "Track 1/1: b.flac (00:01)\n");
  EXPECT_TRUE(fs::exists(cwd.path() / "sorel-out.dff"));
}

}  // namespace
}  // namespace sorel::test
