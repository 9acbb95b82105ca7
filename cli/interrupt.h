// Termination signals of a command-line run: SIGINT, SIGTERM and SIGHUP end
// the run's waits. A transfer the device answers goes on, so that the run can
// give the device its settings back; one that still waits after about a
// second (a silent device), or any at a second signal, is aborted, so that the
// run ends within about a second whatever the device does.
#pragma once

namespace vt {
class TVt40Port;
}

namespace vt::cli {

// Starts watching the signals (once per process); later calls do nothing.
void watchTerminationSignals();
// Waits up to `ms`; true once a termination signal has come.
bool waitForTermination(unsigned ms);
// The port whose waiting transfer a signal aborts; null for none. The port
// is not destroyed while a signal aborts its transfer.
void setInterruptiblePort(TVt40Port *port);

}  // namespace vt::cli
