// Playbacks that meet a fault: a track that changes after the check pass, a device
// that vanishes, a recording on a full disk.  Each must end Idle with the right last
// error and leave no descriptor and no thread behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "faults/playback_fixture.h"
#include "output/fake/fake_platform.h"
#include "playback/paced_device.h"

namespace sorel::test {
namespace {

void Truncate(const std::string& path, uintmax_t size) { std::filesystem::resize_file(path, size); }

class Faults : public PlaybackFixture {
 protected:
  void SetUp() override {
    PlaybackFixture::SetUp();
    warmup_ = dir_.File("warmup.wav");
    ASSERT_TRUE(WriteTone(warmup_, 441));
  }
  void WarmUp(const std::string& device) { PlaybackFixture::WarmUp(device, warmup_); }

  std::string warmup_;
};

// The check pass opens every track before the first sound; the second track is then
// changed while the first one plays.  Its turn comes about half a second later.
TEST_F(Faults, TrackChangedBetweenCheckAndItsTurn) {
  PacedDevice device("Card");
  WarmUp("Card");
  struct Case {
    const char* what;
    void (*change)(const std::string& path);
    int32_t error;
  };
  const Case cases[] = {
      {"deleted", [](const std::string& p) { std::filesystem::remove(p); }, SOREL_ERR_CANNOT_OPEN},
      {"emptied", [](const std::string& p) { Truncate(p, 0); }, SOREL_ERR_NOT_PLAYABLE},
      {"cut inside its header", [](const std::string& p) { Truncate(p, 30); }, SOREL_ERR_NOT_PLAYABLE},
      // The header still promises the whole length: what is there plays, and the
      // playback goes on to its end.
      {"cut inside its samples", [](const std::string& p) { Truncate(p, 44 + 4 * 1000); }, 0},
  };
  const std::string first = dir_.File("first.wav");
  ASSERT_TRUE(WriteTone(first, 44100 * 8 / 10));
  for (const Case& c : cases) {
    const std::string second = dir_.File("second.wav");
    ASSERT_TRUE(WriteTone(second, 4410));
    ASSERT_EQ(Request({"test", "-D", "Card", "0", "-L", "0", first, second}), 0) << c.what;
    ASSERT_TRUE(WaitForState(kPlaying)) << c.what;
    ASSERT_EQ(CurrentTrackIndex.load(), 0) << c.what;
    c.change(second);
    ExpectIdleWith(c.error, c.what);
  }
}

TEST_F(Faults, DeviceVanishesMidTrack) {
  fake::ScopedFakePlatform fake;
  fake::FakeEndpointSetup dac{"DAC", "dac"};
  fake->endpoints = {dac};
  fake->waitTimeoutMs = 50;
  WarmUp("DAC");
  dac.vanishAfterBuffers = 20;  // 200 ms into a 2 s track
  fake->endpoints = {dac};
  const std::string track = dir_.File("long.wav");
  ASSERT_TRUE(WriteTone(track, 2 * 44100));
  ASSERT_EQ(Request({"test", "-D", "DAC", "0", "-L", "0", track}), 0);
  ExpectIdleWith(SOREL_ERR_DEVICE_LOST, "device vanished");
}

// A recording that the disk cannot hold: writing fails during the playback.  Both
// ways of filling the disk: a real full file system where one can be mounted (as
// root), and a file-size limit, under which a write past the limit fails with EFBIG.
TEST_F(Faults, RecordingOnAFullDisk) {
  WarmUp("file:" + dir_.File("warmup.dff"));
  const std::string track = dir_.File("one_second.wav");
  ASSERT_TRUE(WriteTone(track, 44100));  // about 1.4 MB of DSD128
  constexpr rlim_t kRoom = 256 * 1024;

  const std::string small = dir_.File("small");
  std::filesystem::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") == 0) {
    ASSERT_EQ(Request({"test", "-D", "file:" + small + "/out.dff", "0", "-L", "0", track}), 0);
    ExpectIdleWith(SOREL_ERR_DEVICE_LOST, "full tmpfs");
    ::umount2(small.c_str(), MNT_DETACH);
  } else {
    std::printf("no tmpfs can be mounted here: only the file-size limit is tried\n");
  }

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  limited.rlim_cur = kRoom;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  ASSERT_EQ(Request({"test", "-D", "file:" + dir_.File("limited.dff"), "0", "-L", "0", track}), 0);
  const bool ended = WaitForState(kIdle);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(ended);
  ExpectIdleWith(SOREL_ERR_DEVICE_LOST, "file-size limit");
}

}  // namespace
}  // namespace sorel::test
