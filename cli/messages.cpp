/*
 * Holds the command's fixed texts and turns the library's result codes into English. The functions
 * only build strings; printing them, adding the "sorel: " prefix and choosing the exit status are
 * left to the callers. The same code can need different words depending on when it arrives, so a
 * refused request and a playback that ended early have separate functions. Codes without a
 * sentence of their own are reported by number.
 */
#include "messages.h"

#include "sorel.h"

namespace sorel::cli {

// Printed with fputs, which adds no newline, so this text and the usage texts bring their own.
const char kVersionText[] = "sorel 0.1.0\n";

const char kMainUsage[] =
    "usage: sorel COMMAND [ARGS]\n"
    "\n"
    "Plays audio files as DSD over PCM (DoP, 352.8 kHz) through one ALSA device.\n"
    "\n"
    "commands:\n"
    "  devices          list the output devices\n"
    "  info FILE...     show the rate, channels and length of files\n"
    "  play FILE...     play files one after another, without gaps\n"
    "\n"
    "  sorel COMMAND --help   help for one command\n"
    "  sorel --version        the version\n";

const char kDevicesUsage[] =
    "usage: sorel devices\n"
    "\n"
    "Lists the output devices: index, kind (hardware or software), for hardware whether\n"
    "it takes DoP at 352.8 kHz (\"DoP\"; \"-\" when it does not, or another program holds\n"
    "it) and name.  A device is chosen for `sorel play -d` by its index or its name;\n"
    "file:PATH records instead.\n";

const char kInfoUsage[] =
    "usage: sorel info FILE...\n"
    "\n"
    "Shows each file's sample rate, channel count and length (mm:ss), or why it cannot\n"
    "play.  The exit status is 1 when any file cannot play.\n";

// The volume range here has a counterpart in the key handling of `sorel play`, which stops at 0
// and -48; change them together.
const char kPlayUsage[] =
    "usage: sorel play [OPTIONS] FILE...\n"
    "\n"
    "Plays the files one after another, without gaps.\n"
    "\n"
    "options:\n"
    "  -d, --device NAME   a device name or index from `sorel devices`, or file:PATH\n"
    "                      (without it: the first hardware device that takes the\n"
    "                      output format, else a recording to sorel-out.dff)\n"
    "  -o, --output PATH   record to PATH (.dff, .dsf or .wav); same as -d file:PATH\n"
    "      --bits 24|32    the device's sample width (default: 32, else 24)\n"
    "      --buffer SIZE   ring buffer size in bytes, K or M (minimum 1 MiB)\n"
    "      --volume DB     level from 0 (full) to -48\n"
    "      --lead-in MS    silence before the first note, 0 to 2000 (default 100)\n"
    "      --paused        start paused\n"
    "  -h, --help          this help\n"
    "\n"
    "keys on a terminal: space pause/resume, + and - volume by 1 dB, q stop.\n"
    "exit status: 0 played, 1 a file or the device failed, 2 wrong command line,\n"
    "130 interrupted.\n";

// Returns only a predicate without a full stop, because callers put the path or "a track" in front
// of it.
std::string FileProblem(int code) {
  switch (code) {
    case SOREL_ERR_CANNOT_OPEN: return "cannot be opened";
    case SOREL_ERR_NOT_PLAYABLE: return "is not playable";
    default: return "failed with code " + std::to_string(code);
  }
}

std::string PlaybackFailure(int lastError, const std::string& device, const std::string& file) {
  bool recorder = device.rfind("file:", 0) == 0;
  // Five characters are the length of "file:", so "file:out.dff" becomes "the recording out.dff",
  // while a device name is put in quotes.
  std::string what = recorder ? "the recording " + device.substr(5) : "the device \"" + device + "\"";
  switch (lastError) {
    case SOREL_ERR_CANNOT_OPEN:
    case SOREL_ERR_NOT_PLAYABLE:
      // The file is found by probing again after the playback, so it can be unknown when every
      // file opens by then.
      if (file.empty()) return "a track " + FileProblem(lastError) + "; the playback ended";
      return file + " " + FileProblem(lastError) + "; the playback ended";
    case SOREL_ERR_NO_MEMORY:
      return "there is not enough memory for the ring buffer (a smaller --buffer may do)";
    case SOREL_ERR_RENDER_START:
      if (recorder) return what + " cannot be created";
      return what + " cannot be started (it may be in use by another program)";
    case SOREL_ERR_DEVICE_LOST:
      // Dropping the four characters of "the " gives "writing recording out.dff failed during the
      // playback".
      if (recorder) return "writing " + what.substr(4) + " failed during the playback";
      return what + " failed or was disconnected during the playback";
    case SOREL_ERR_NO_DEVICE:
      return what + " is not available or does not take the output format "
                    "(352800 Hz, 2 channels, 24 or 32 bits)";
    default:
      return "the playback failed with code " + std::to_string(lastError);
  }
}

// Covers the codes returned before any playback starts; out of memory therefore speaks of the
// track list here, but of the ring buffer in PlaybackFailure.
std::string RequestRefused(int code) {
  switch (code) {
    case SOREL_ERR_BAD_REQUEST: return "the library refused the play request as malformed";
    case SOREL_ERR_NO_MEMORY: return "there is not enough memory for the track list";
    case SOREL_ERR_BUSY: return "a playback is already running";
    default: return "the play request failed with code " + std::to_string(code);
  }
}

}  // namespace sorel::cli
