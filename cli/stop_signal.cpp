/*
 * The handler only records the latest signal number, which StopSignal hands to whoever polls it.
 */
#include "stop_signal.h"

#include <csignal>

namespace sorel::cli {
namespace {

// A type that a handler may write while normal code reads it.
volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) { g_stopSignal = signal; }

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

int StopSignal() { return g_stopSignal; }

}  // namespace sorel::cli
