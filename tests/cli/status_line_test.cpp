// What `sorel play` prints while it plays.
#include "status_line.h"

#include <gtest/gtest.h>

#include "sorel.h"

namespace sorel::cli {
namespace {

TEST(StatusLine, ClockAndBar) {
  EXPECT_EQ(FormatClock(0), "00:00");
  EXPECT_EQ(FormatClock(61), "01:01");
  EXPECT_EQ(FormatClock(6000), "100:00");
  EXPECT_EQ(FormatClock(-3), "00:00");
  EXPECT_EQ(ProgressBar(0, 100, 4), "[----]");
  EXPECT_EQ(ProgressBar(50, 100, 4), "[##--]");
  EXPECT_EQ(ProgressBar(120, 100, 4), "[####]");  // the position may pass a rounded length
  EXPECT_EQ(ProgressBar(5, 0, 4), "[----]");      // no length known
}

TEST(StatusLine, ShowsEveryField) {
  StatusView v;
  v.track = 1;
  v.trackCount = 3;
  v.name = "tone.flac";
  v.position = 75;
  v.length = 150;
  v.fillPercent = 93;
  v.volume = -6;
  v.state = SOREL_STATE_PAUSED;
  EXPECT_EQ(FormatStatusLine(v, 200),
            "[2/3] tone.flac  01:15/02:30 [##########----------] ring  93%  vol  -6 dB  paused");
}

TEST(StatusLine, ShortensTheNameToTheWidth) {
  StatusView v;
  v.trackCount = 1;
  v.state = SOREL_STATE_PLAYING;
  v.name = std::string(100, 'n');
  std::string line = FormatStatusLine(v, 79);
  EXPECT_EQ(line.size(), 79u);
  EXPECT_NE(line.find("n...  00:00/00:00"), std::string::npos) << line;
  EXPECT_NE(line.find("playing"), std::string::npos) << line;

  // A cut through a multi-byte name never leaves half a character.
  v.name = "";
  for (int i = 0; i < 40; ++i) v.name += "\xC3\xA9";  // é
  for (size_t width = 90; width < 150; ++width) {
    line = FormatStatusLine(v, width);
    ASSERT_LE(line.size(), width);
    size_t dots = line.find("...");
    ASSERT_NE(dots, std::string::npos);
    EXPECT_EQ((dots - 6) % 2, 0u) << width;  // after "[1/1] ", whole two-byte characters
  }
}

TEST(StatusLine, TrackLineAndBaseName) {
  EXPECT_EQ(FormatTrackLine(0, 2, "a.wav", 62), "Track 1/2: a.wav (01:02)");
  EXPECT_EQ(BaseName("/music/x/a b.flac"), "a b.flac");
  EXPECT_EQ(BaseName("a.flac"), "a.flac");
}

}  // namespace
}  // namespace sorel::cli
