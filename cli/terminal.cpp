/*
 * Wraps the terminal calls on a given descriptor: RawTerminal changes and restores the settings,
 * and the free functions measure, read and write.
 */
#include "terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace sorel::cli {

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (!isatty(fd_) || tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both at 0, read returns at once even without a key; the waiting is left to poll in
  // ReadKeys.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  active_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
}

RawTerminal::~RawTerminal() { Restore(); }

void RawTerminal::Restore() {
  if (!active_) return;
  tcsetattr(fd_, TCSANOW, &saved_);
  // Makes a second call, such as the destructor's, do nothing.
  active_ = false;
}

int TerminalWidth(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void ReadKeys(int fd, int timeoutMs, std::string& keys) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) return;
  char buffer[64];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) keys.append(buffer, static_cast<size_t>(n));
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop continues from done.
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace sorel::cli
