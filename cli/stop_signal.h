#pragma once
// Ctrl-C, SIGTERM and SIGHUP ask the running command to stop; the command's loop sees
// the request, stops the playback and restores the terminal itself.
namespace sorel::cli {

// Installs the handlers (without SA_RESTART, so that a wait returns at once) and
// ignores SIGPIPE, so that a closed output never ends the process mid-recording.
void InstallStopSignals();

// The signal that asked to stop, 0 when none did.
int StopSignal();

}  // namespace sorel::cli
