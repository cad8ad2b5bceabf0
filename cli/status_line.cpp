/*
 * Builds the texts that show playback progress and keeps no state between calls. FormatStatusLine
 * joins a track counter, the name and a tail made with FormatClock, ProgressBar and StateName,
 * then fits the result to a width counted in bytes.
 */
#include "status_line.h"

#include <algorithm>
#include <cstdio>

#include "sorel.h"

namespace sorel::cli {

std::string FormatClock(int seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

std::string ProgressBar(int position, int length, int width) {
  if (width < 0) width = 0;
  int filled = 0;
  // The 64-bit product cannot overflow, and min caps a position past the end. Position 90 of 200
  // at width 20 fills 1800 / 200 = 9 cells. An unknown length leaves the bar empty and avoids
  // dividing by zero.
  if (length > 0 && position > 0)
    filled = static_cast<int>(std::min<long long>(width, 1LL * position * width / length));
  std::string bar;
  bar.reserve(static_cast<size_t>(width) + 2);
  bar += '[';
  bar.append(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(width - filled), '-');
  bar += ']';
  return bar;
}

const char* StateName(int state) {
  switch (state) {
    case SOREL_STATE_IDLE: return "stopped";
    case SOREL_STATE_PAUSED: return "paused";
    case SOREL_STATE_PLAYING: return "playing";
    case SOREL_STATE_STANDBY: return "standby";
    case SOREL_STATE_STOPPING: return "stopping";
    case SOREL_STATE_PAUSE_REQUESTED: return "pausing";
    case SOREL_STATE_STOP_REQUESTED: return "stopping";
    case SOREL_STATE_RESUME_REQUESTED: return "resuming";
    default: return "unknown";
  }
}

std::string FormatStatusLine(const StatusView& v, size_t maxWidth) {
  char head[48];
  std::snprintf(head, sizeof head, "[%d/%d] ", v.track + 1, v.trackCount);
  char tail[160];
  std::snprintf(tail, sizeof tail, "  %s/%s %s ring %3d%%  vol %3d dB  %s",
                FormatClock(v.position).c_str(), FormatClock(v.length).c_str(),
                ProgressBar(v.position, v.length, 20).c_str(), v.fillPercent, v.volume,
                StateName(v.state));
  std::string name = v.name;
  size_t fixed = std::string(head).size() + std::string(tail).size();
  if (fixed + name.size() > maxWidth) {
    size_t room = maxWidth > fixed ? maxWidth - fixed : 0;
    if (room < name.size()) {
      // The dots take three bytes: with room for 10, a 14-byte name keeps 7. With room for 3 or
      // fewer the name goes entirely.
      name.resize(room > 3 ? room - 3 : 0);
      // Never leave half of a multi-byte character at the cut.
      while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
        name.pop_back();
      // The loop stops at the lead byte, which goes too, so a multi-byte character ending at the
      // cut is dropped whole.
      if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0x80) != 0) name.pop_back();
      if (room > 3) name += "...";
    }
  }
  std::string line = head + name + tail;
  // Head and tail alone can exceed maxWidth; both are ASCII, so this cut splits no character.
  if (line.size() > maxWidth) line.resize(maxWidth);
  return line;
}

std::string FormatTrackLine(int track, int trackCount, const std::string& name, int length) {
  return "Track " + std::to_string(track + 1) + "/" + std::to_string(trackCount) + ": " + name +
         " (" + FormatClock(length) + ")";
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace sorel::cli
