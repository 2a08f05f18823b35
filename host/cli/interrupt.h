// Ctrl-C: the first interrupt asks the running filter to stop (the host's
// cancel answers turn true); the second ends the process at once.
#pragma once

namespace filterhost {

// Installs the SIGINT and SIGTERM handler. Call once, early.
void InstallInterruptHandler();
// True once an interrupt has arrived.
bool Interrupted();

}  // namespace filterhost
