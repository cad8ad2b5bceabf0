// The host program shown in README.md compiles as shown, warning-free, and plays a file
// into the recorder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace sorel::test {
namespace {

// The first ```c block of the README.
std::string ReadmeExample() {
  std::ifstream in(SOREL_SOURCE_DIR "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  std::string readme = text.str();
  size_t begin = readme.find("```c\n");
  if (begin == std::string::npos) return {};
  begin += 5;
  size_t end = readme.find("```", begin);
  return end == std::string::npos ? std::string() : readme.substr(begin, end - begin);
}

TEST(ReadmeExample, CompilesAndPlaysIntoTheRecorder) {
  std::string code = ReadmeExample();
  ASSERT_FALSE(code.empty()) << "README.md has no C example";
  TempDir dir;
  std::ofstream(dir.File("host.c")) << code;
  std::string lib = SOREL_BINARY_DIR "/lib";
  // A sanitized library needs its runtime in the program too.
  std::string sanitize = SOREL_SANITIZE[0] != '\0' ? std::string(" -fsanitize=") + SOREL_SANITIZE : "";
  std::string compile = std::string(SOREL_C_COMPILER) + sanitize + " -std=c11 -Wall -Wextra -Werror -o " +
                        dir.File("host") + " " + dir.File("host.c") + " -I" SOREL_SOURCE_DIR "/include -L" +
                        lib + " -lsorel -Wl,-rpath," + lib + " 2>&1";
  ASSERT_EQ(std::system(compile.c_str()), 0) << compile;

  ASSERT_TRUE(RunTool("sox -n -r 48000 -c 2 -b 16 " + dir.File("tone.wav") + " synth 0.5 sine 1000 gain -6"));
  std::string run = dir.File("host") + " file:" + dir.File("out.dff") + " " + dir.File("tone.wav");
  EXPECT_TRUE(RunTool("timeout 30 " + run));
  EXPECT_TRUE(std::filesystem::exists(dir.File("out.dff")));
}

}  // namespace
}  // namespace sorel::test
