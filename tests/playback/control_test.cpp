// The host's control calls against the player state, without a playback.
#include <gtest/gtest.h>

#include "output/output_format.h"
#include "player/player_state.h"
#include "sorel.h"

namespace sorel {
namespace {

// Stands in for a playback by writing the player's globals directly. No render thread runs, so a
// state stays as stored until a control call changes it. The format supplies the 352800 Hz that
// turns played frames into seconds.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    format_ = WaveFormat{};
    format_.nSamplesPerSec = 352800;
    OutputFormatRef.store(&format_);
  }
  void TearDown() override {
    PlayerState.store(kIdle);
    // The global points into this fixture, so it must be cleared before format_ goes away.
    OutputFormatRef.store(nullptr);
    CurrentTrackIndex.store(0);
    LastError.store(0);
    PlayedFrames.store(0);
    FillPercent.store(0);
    SetVolume(0);
  }
  WaveFormat format_;
};

TEST_F(ControlTest, PlayingInfoInEveryState) {
  struct Case {
    int32_t state;
    int32_t result;
    bool position;  // fields 2 and 5 written
  } const cases[] = {
      {kIdle, -1, false},          {kPaused, 2, true},         {kPlaying, 0, true},
      {kStandby, 1, false},        {kStopping, -2, false},     {kPauseRequested, 2, true},
      {kStopRequested, 2, true},   {kResumeRequested, 2, true},
  };
  CurrentTrackIndex.store(2);
  LastError.store(-7);
  FillPercent.store(93);
  // One frame short of 62 seconds; reading 61 shows that the position is cut down, not rounded.
  PlayedFrames.store(352800u * 61u + 352799u);
  for (const Case& c : cases) {
    PlayerState.store(c.state);
    // Distinct fillers show which fields the call writes: without a position, 222 and 555 must
    // survive.
    PlayingStatus s{111, 222, 333, 444, 555, 666, 777};
    EXPECT_EQ(PlayingInfo(&s), c.result) << "state " << c.state;
    EXPECT_EQ(s.trackIndex, 2);
    EXPECT_EQ(s.lastError, -7);
    EXPECT_EQ(s.trackIndex2, 2);
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(s.reserved, -1);
    EXPECT_EQ(s.seconds, c.position ? 61 : 222) << "state " << c.state;
    EXPECT_EQ(s.fillPercent, c.position ? 93 : 555) << "state " << c.state;

    // The C-style entry takes seven plain integers, one for each field of PlayingStatus.
    int32_t raw[7] = {};
    EXPECT_EQ(current_play(raw), c.result);
  }
}

TEST_F(ControlTest, PlayingInfoEdges) {
  PlayerState.store(kPlaying);
  PlayedFrames.store(352800u * 5u);
  PlayingStatus s{};
  // No negotiated format yet: the position reads 0.
  OutputFormatRef.store(nullptr);
  EXPECT_EQ(PlayingInfo(&s), 0);
  EXPECT_EQ(s.seconds, 0);
  // No current track.
  CurrentTrackIndex.store(-1);
  // The state is still kPlaying here, so the missing track alone turns the result from 0 to -1.
  EXPECT_EQ(PlayingInfo(&s), -1);
  EXPECT_EQ(PlayingInfo(nullptr), -1);
}

TEST_F(ControlTest, PauseAndResumeOnlyFromTheirStates) {
  // A result of 1 means the call changed the state, 0 that it left it alone.
  struct Case {
    int32_t state;
    int32_t pauseOn;
    int32_t afterPauseOn;
    int32_t pauseOff;
    int32_t afterPauseOff;
  } const cases[] = {
      {kPlaying, 1, kPauseRequested, 0, kPlaying},
      {kPaused, 0, kPaused, 1, kResumeRequested},
      {kStandby, 0, kStandby, 0, kStandby},
      {kIdle, 0, kIdle, 0, kIdle},
      {kStopRequested, 0, kStopRequested, 0, kStopRequested},
      {kStopping, 0, kStopping, 0, kStopping},
  };
  for (const Case& c : cases) {
    PlayerState.store(c.state);
    EXPECT_EQ(PauseOn(), c.pauseOn) << "state " << c.state;
    EXPECT_EQ(PlayerState.load(), c.afterPauseOn) << "state " << c.state;
    // Stored again because PauseOn may have moved it: kPlaying has become kPauseRequested by now.
    PlayerState.store(c.state);
    EXPECT_EQ(pause_off(), c.pauseOff) << "state " << c.state;
    EXPECT_EQ(PlayerState.load(), c.afterPauseOff) << "state " << c.state;
  }
}

TEST_F(ControlTest, StopPlayingWithoutRenderingReturnsAtOnce) {
  // With no render side to finish, a call that waited in one of these states would hang the test.
  for (int32_t state : {kIdle, kStandby, kStopping}) {
    PlayerState.store(state);
    StopPlaying();
    stop_playing();
    EXPECT_EQ(PlayerState.load(), state);
  }
}

TEST_F(ControlTest, VolumeLevels) {
  struct Case {
    int32_t level;
    int32_t result;
  } const cases[] = {{-12, -12}, {-48, -48}, {-49, -48}, {1, -48}, {0, 0}, {-1, -1}, {INT32_MIN, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(SetVolume(c.level), c.result) << c.level;
    EXPECT_EQ(GetVolume(), c.result) << c.level;
  }
}

TEST_F(ControlTest, ClearError) {
  LastError.store(-9);
  ClearError();
  EXPECT_EQ(LastError.load(), 0);
  LastError.store(-2);
  clear_error();
  EXPECT_EQ(LastError.load(), 0);
}

}  // namespace
}  // namespace sorel
