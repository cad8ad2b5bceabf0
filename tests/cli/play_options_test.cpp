// The options of `sorel play` and the play request they become.
#include "play_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorel::cli {
namespace {

using Args = std::vector<std::string>;

// One command line and what it must become. The request is compared whole and in order, while
// paused is checked apart because the option sets a field and adds nothing to the request.
struct RequestCase {
  const char* what;
  Args args;
  Args request;  // with the device "dev" at index 3
  bool paused;
};

// The request has an order of its own: -B, then -D with name and index, -bit, -L and the paths,
// however the command line was arranged. So --bits 24 --buffer 4M still puts -B 4M first, and 512k
// comes out as 512K.
TEST(PlayOptions, MapsOntoThePlayRequest) {
  const RequestCase cases[] = {
      {"files only", {"a.wav", "b.flac"}, {"sorel", "-D", "dev", "3", "a.wav", "b.flac"}, false},
      {"every option, long form with values apart",
       {"--bits", "24", "--buffer", "4M", "--lead-in", "0", "--paused", "a.wav"},
       {"sorel", "-B", "4M", "-D", "dev", "3", "-bit=24", "-L", "0", "a.wav"}, true},
      {"values joined with =", {"--bits=32", "--buffer=512k", "a.wav"},
       {"sorel", "-B", "512K", "-D", "dev", "3", "-bit=32", "a.wav"}, false},
      {"options after the files", {"a.wav", "--lead-in", "2000"},
       {"sorel", "-D", "dev", "3", "-L", "2000", "a.wav"}, false},
      // The request would read these as options or as its end: they stay paths.
      {"paths that look like options", {"--", "-B.wav", "--paused"},
       {"sorel", "-D", "dev", "3", "./-B.wav", "./--paused"}, false},
      {"a lone dash is a path", {"-"}, {"sorel", "-D", "dev", "3", "./-"}, false},
  };
  for (const RequestCase& c : cases) {
    PlayOptions options;
    // An empty string means the arguments were accepted; otherwise the text is the error message.
    EXPECT_EQ(ParsePlayOptions(c.args, options), "") << c.what;
    EXPECT_EQ(BuildPlayRequest(options, "dev", 3), c.request) << c.what;
    EXPECT_EQ(options.paused, c.paused) << c.what;
  }
}

TEST(PlayOptions, DeviceAndVolume) {
  PlayOptions options;
  // The value after --volume may begin with a dash without being read as an option. -48 is the
  // lowest level accepted, and -o stores its path in device behind "file:".
  ASSERT_EQ(ParsePlayOptions({"-o", "out.dff", "--volume", "-48", "a.wav"}, options), "");
  EXPECT_EQ(options.device, "file:out.dff");
  EXPECT_EQ(options.volume, -48);

  PlayOptions joined;
  // With a short option everything after its letter is the value, spaces included; a long one is
  // split at the equals sign.
  ASSERT_EQ(ParsePlayOptions({"-dCard: Out", "--volume=-6", "a.wav"}, joined), "");
  EXPECT_EQ(joined.device, "Card: Out");
  EXPECT_EQ(joined.volume, -6);

  PlayOptions later;  // the last device option counts
  // Both options write the same field, so "2" replaces "file:x.dff". An index stays text at this
  // stage.
  ASSERT_EQ(ParsePlayOptions({"-o", "x.dff", "--device", "2", "a.wav"}, later), "");
  EXPECT_EQ(later.device, "2");
}

TEST(PlayOptions, RefusesWhatTheRequestCannotCarry) {
  const struct {
    Args args;
    const char* message;
  } cases[] = {
      {{}, "no files to play"},
      {{"--paused"}, "no files to play"},
      {{"--bits", "16", "a.wav"}, "--bits takes 24 or 32"},
      {{"--bits", "24x", "a.wav"}, "--bits takes 24 or 32"},
      {{"--volume", "1", "a.wav"}, "--volume takes a level in dB from 0 to -48"},
      {{"--volume", "-49", "a.wav"}, "--volume takes a level in dB from 0 to -48"},
      {{"--lead-in", "2001", "a.wav"}, "--lead-in takes milliseconds from 0 to 2000"},
      {{"--lead-in", "-1", "a.wav"}, "--lead-in takes milliseconds from 0 to 2000"},
      {{"--buffer", "4G", "a.wav"}, "--buffer takes a size"},
      {{"--buffer", "", "a.wav"}, "--buffer takes a size"},
      // 2048M overflows the request's 32-bit multiplication.
      {{"--buffer", "2048M", "a.wav"}, "--buffer takes a size"},
      {{"--buffer", "-5", "a.wav"}, "--buffer takes a size"},
      {{"a.wav", "--volume"}, "option --volume needs a value"},
      {{"-o"}, "option -o needs a value"},
      {{"--device=", "a.wav"}, "--device needs"},
      {{"--paused=1", "a.wav"}, "option --paused takes no value"},
      {{"--loud", "a.wav"}, "unknown option --loud"},
      {{"-x", "a.wav"}, "unknown option -x"},
  };
  for (const auto& c : cases) {
    PlayOptions options;
    std::string error = ParsePlayOptions(c.args, options);
    // rfind from position 0 can match only at the start, so the message may go on after the
    // expected words. A wrongly accepted line gives an empty error, hence npos, and fails.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got \"" << error << "\" for " << ::testing::PrintToString(c.args);
  }
}

TEST(PlayOptions, HelpNeedsNoFiles) {
  PlayOptions options;
  // The same line without --help would be refused with "no files to play".
  EXPECT_EQ(ParsePlayOptions({"--help"}, options), "");
  EXPECT_TRUE(options.help);
}

}  // namespace
}  // namespace sorel::cli
