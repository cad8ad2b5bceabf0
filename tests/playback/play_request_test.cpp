// The option scan of a play request.  Accepted requests name files that do not
// exist, so that their playbacks end in the check pass with -1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "player/player_state.h"
#include "sorel.h"

namespace sorel {
namespace {

bool WaitForIdle() {
  for (int i = 0; i < 1000; ++i) {
    if (PlayerState.load() == kIdle) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int32_t Play(const std::vector<std::string>& args, int32_t paused = 0) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return PlayFilesUtf8(static_cast<int32_t>(argv.size()), argv.data(), paused);
}

const std::string kMissing = "/nonexistent/sorel/track.wav";

TEST(PlayRequest, MalformedRequests) {
  const std::vector<std::vector<std::string>> cases = {
      {"prog"},
      {"prog", "-B", "512K"},                 // options only
      {"prog", "-B"},                         // values missing at the end
      {"prog", "-D"},
      {"prog", "-D", "Speakers"},
      {"prog", "-L"},
      {"prog", "-w"},
      {"prog", "-B", "abc", kMissing},        // unreadable values
      {"prog", "-B", "", kMissing},
      {"prog", "-bit=", kMissing},
      {"prog", "-bit=x24", kMissing},
      {"prog", "-L", "x", kMissing},
      {"prog", "-L", "50ms", kMissing},
      {"prog", "-L", "2001", kMissing},       // lead-in out of range
      {"prog", "-L", "-1", kMissing},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(Play(args), SOREL_ERR_BAD_REQUEST) << args.back() << " / " << args.size();
    EXPECT_EQ(PlayerState.load(), kIdle);
  }
  EXPECT_EQ(PlayFilesUtf8(0, nullptr, 0), SOREL_ERR_BAD_REQUEST);
  EXPECT_EQ(PlayFilesUtf8(3, nullptr, 0), SOREL_ERR_BAD_REQUEST);
  const char* withNull[] = {"prog", nullptr, "a"};
  EXPECT_EQ(PlayFilesUtf8(3, withNull, 0), SOREL_ERR_BAD_REQUEST);
  EXPECT_EQ(PlayerState.load(), kIdle);
}

TEST(PlayRequest, SettingsOfAcceptedRequests) {
  EXPECT_EQ(Play({"prog", "-B", "512K", "-D", "Speakers", "0", "-bit=24", "-L", "250", kMissing, "b.flac"}), 0);
  EXPECT_EQ(TrackCount, 2);
  EXPECT_EQ(RequestedRingSize.load(), 524288);
  EXPECT_STREQ(RequestedDeviceName, "Speakers");
  EXPECT_EQ(DeviceIndexHint.load(), 0);
  EXPECT_EQ(RequestedBits.load(), 24);
  EXPECT_EQ(LeadInMs.load(), 250);
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(LastError.load(), SOREL_ERR_CANNOT_OPEN);

  // The next request keeps the ring size and the device but not the width or lead-in;
  // an index that is not a number keeps the old one.
  EXPECT_EQ(Play({"prog", "-D", "Other", "x", kMissing}), 0);
  EXPECT_EQ(RequestedRingSize.load(), 524288);
  EXPECT_STREQ(RequestedDeviceName, "Other");
  EXPECT_EQ(DeviceIndexHint.load(), 0);
  EXPECT_EQ(RequestedBits.load(), 0);
  EXPECT_EQ(LeadInMs.load(), kDefaultLeadInMs);
  ASSERT_TRUE(WaitForIdle());

  struct RingCase {
    const char* value;
    int32_t size;
  } const rings[] = {{"4M", 4194304}, {"3000000", 3000000}, {"512k", 0}, {"0", 0}, {"-5", -5}, {"12 ", 0}};
  for (const RingCase& c : rings) {
    EXPECT_EQ(Play({"prog", "-B", c.value, kMissing}), 0) << c.value;
    EXPECT_EQ(RequestedRingSize.load(), c.size) << c.value;
    ASSERT_TRUE(WaitForIdle());
  }

  struct LeadInCase {
    const char* value;
    int32_t ms;
  } const leadIns[] = {{"0", 0}, {"2000", 2000}};
  for (const LeadInCase& c : leadIns) {
    EXPECT_EQ(Play({"prog", "-L", c.value, kMissing}), 0) << c.value;
    EXPECT_EQ(LeadInMs.load(), c.ms) << c.value;
    ASSERT_TRUE(WaitForIdle());
  }
}

TEST(PlayRequest, WhereThePathsBegin) {
  struct Case {
    std::vector<std::string> args;
    int32_t tracks;
  } const cases[] = {
      {{"prog", "-w", "-B", kMissing}, 1},        // the value after -w is never read
      {{"prog", "-x", kMissing}, 2},              // an unknown option is the first path
      {{"prog", "-Bfoo", "1K", kMissing}, 1},     // options match on their first characters
      {{"prog", kMissing, "-B", "1K"}, 3},        // options end at the first path
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Play(c.args), 0);
    EXPECT_EQ(TrackCount, c.tracks) << c.args[1];
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(LastError.load(), SOREL_ERR_CANNOT_OPEN);
  }
}

TEST(PlayRequest, RefusedWhileAPlaybackExists) {
  PlayerState.store(kPlaying);
  EXPECT_EQ(Play({"prog", "-bit=32", kMissing}), SOREL_ERR_BUSY);
  EXPECT_EQ(PlayerState.load(), kPlaying);
  EXPECT_NE(RequestedBits.load(), 32);
  PlayerState.store(kIdle);
}

TEST(PlayRequest, WideStrings) {
  const wchar_t* argv[] = {L"prog", L"-bit=32", L"-D", L"Wide", L"3", L"/nonexistent/\u00e9.wav"};
  EXPECT_EQ(PlayFiles(6, argv, 0), 0);
  EXPECT_EQ(RequestedBits.load(), 32);
  EXPECT_STREQ(RequestedDeviceName, "Wide");
  EXPECT_EQ(DeviceIndexHint.load(), 3);
  ASSERT_TRUE(WaitForIdle());
  EXPECT_EQ(LastError.load(), SOREL_ERR_CANNOT_OPEN);
}

}  // namespace
}  // namespace sorel
