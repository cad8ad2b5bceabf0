#pragma once
// An ALSA configuration for tests: the system's alsa.conf plus a playback PCM that
// writes everything it is given to a file (the "file" plugin over "null"), listed under
// a description of its own.  Installed through ALSA_CONFIG_PATH, which replaces the top
// configuration file for the whole process.
#include <cstdlib>
#include <fstream>
#include <string>

namespace sorel::test {

inline constexpr char kCapturePcmDescription[] = "Sorel test capture";

class AlsaTestConfig {
 public:
  // `configPath` is written; the captured stream goes to `capturePath`.
  AlsaTestConfig(const std::string& configPath, const std::string& capturePath) {
    std::ofstream out(configPath);
    out << "</usr/share/alsa/alsa.conf>\n"
        << "pcm.sorel_capture {\n"
        << "  type file\n"
        << "  slave.pcm \"null\"\n"
        << "  file \"" << capturePath << "\"\n"
        << "  format \"raw\"\n"
        << "  hint {\n"
        << "    show on\n"
        << "    description \"" << kCapturePcmDescription << "\"\n"
        << "  }\n"
        << "}\n";
    out.close();
    const char* previous = std::getenv("ALSA_CONFIG_PATH");
    hadPrevious_ = previous != nullptr;
    if (hadPrevious_) previous_ = previous;
    setenv("ALSA_CONFIG_PATH", configPath.c_str(), 1);
  }
  ~AlsaTestConfig() {
    if (hadPrevious_) setenv("ALSA_CONFIG_PATH", previous_.c_str(), 1);
    else unsetenv("ALSA_CONFIG_PATH");
  }
  AlsaTestConfig(const AlsaTestConfig&) = delete;
  AlsaTestConfig& operator=(const AlsaTestConfig&) = delete;

 private:
  bool hadPrevious_ = false;
  std::string previous_;
};

}  // namespace sorel::test
