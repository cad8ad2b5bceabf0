#pragma once
// The terminal while `sorel play` runs: keys read one by one without echo, and the
// settings put back however the command ends.
#include <termios.h>

#include <string>

namespace sorel::cli {

// Switches a terminal to reading single keys without echo (signals stay on, so Ctrl-C
// still arrives as SIGINT) and restores the saved settings when destroyed.
class RawTerminal {
 public:
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool active() const { return active_; }
  void Restore();

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// Columns of the terminal on fd; 80 when it does not say.
int TerminalWidth(int fd);

// Waits up to timeoutMs for keys on fd and appends what arrived to keys.  Returns early
// when a signal arrives.
void ReadKeys(int fd, int timeoutMs, std::string& keys);

// Writes all of text to fd (a best effort: a closed output is not an error here).
void WriteAll(int fd, const std::string& text);

}  // namespace sorel::cli
