#pragma once
// The texts of the command: usage, and the sentences for the library's codes.
#include <string>

namespace sorel::cli {

extern const char kVersionText[];
extern const char kMainUsage[];
extern const char kDevicesUsage[];
extern const char kInfoUsage[];
extern const char kPlayUsage[];

// Exit statuses of every command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;       // a file or the device failed
constexpr int kExitUsage = 2;        // wrong command line
constexpr int kExitInterrupted = 130;

// Why a file cannot play, for the codes of GetFileSpecUtf8 and of the last error:
// "cannot be opened", "is not playable".
std::string FileProblem(int code);

// The sentence for a playback that ended with lastError.  `device` is the device as the
// user knows it (a name, or file:PATH for the recorder); `file` is the file that failed,
// empty when it is not known.
std::string PlaybackFailure(int lastError, const std::string& device, const std::string& file);

// The sentence for a refused play request (the result of PlayFilesUtf8).
std::string RequestRefused(int code);

}  // namespace sorel::cli
