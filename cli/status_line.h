#pragma once
// What `sorel play` shows: the status line redrawn on a terminal, and the line per
// track change written otherwise.
#include <cstddef>
#include <string>

namespace sorel::cli {

// Whole seconds as mm:ss (minutes grow past 59 for long tracks); negative counts as 0.
std::string FormatClock(int seconds);

// A bar of `width` cells between brackets, filled in proportion to position/length.
std::string ProgressBar(int position, int length, int width);

// The word for a SOREL_STATE_ code.
const char* StateName(int state);

struct StatusView {
  int track = 0;       // from 0
  int trackCount = 0;
  std::string name;    // the file name without its folder
  int position = 0;    // seconds into the track
  int length = 0;      // seconds, 0 when unknown
  int fillPercent = 0;
  int volume = 0;      // 0 to -48
  int state = 0;
};

// One line, at most maxWidth bytes; the file name is shortened first when it must be.
std::string FormatStatusLine(const StatusView& view, size_t maxWidth);

// "Track 2/3: name (mm:ss)".
std::string FormatTrackLine(int track, int trackCount, const std::string& name, int length);

// The last component of a path.
std::string BaseName(const std::string& path);

}  // namespace sorel::cli
