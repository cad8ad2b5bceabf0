#pragma once
// The options of `sorel play` and their translation into a play request.
#include <optional>
#include <string>
#include <vector>

namespace sorel::cli {

struct PlayOptions {
  std::string device;           // -d/--device or file:PATH from -o; empty: chosen automatically
  std::optional<int> bits;      // --bits 24|32
  std::string buffer;           // --buffer, normalised to the "-B" form (digits, then K or M)
  std::optional<int> volume;    // --volume, 0 to -48
  std::optional<int> leadInMs;  // --lead-in, 0 to 2000
  bool paused = false;          // --paused
  bool help = false;            // -h/--help
  std::vector<std::string> files;
};

// Parses the arguments that follow "play".  Options and files may be mixed; "--" ends
// the options.  Returns an empty string on success, otherwise a sentence saying which
// argument is wrong.
std::string ParsePlayOptions(const std::vector<std::string>& args, PlayOptions& out);

// The argument vector for PlayFilesUtf8: the program name, the options, "-D" with the
// device name and the index to try first, then the paths.  A path that begins with
// "-" gets "./" in front so that the request does not take it for an option.
std::vector<std::string> BuildPlayRequest(const PlayOptions& options,
                                          const std::string& deviceName, int deviceIndex);

// Reads a whole decimal integer ("-12", "300"); nullopt for anything else.
std::optional<long> ParseInteger(const std::string& text);

}  // namespace sorel::cli
