// Ctrl-C and SIGTERM. During the plug-in's run the first one asks the running
// filter to stop (the host's cancel answers turn true) and a second ends the
// process at once. Outside the run (reading, opening the display, writing)
// SIGTERM ends the process at once; Ctrl-C is answered at the next check.
#pragma once

namespace filterhost {

// Installs the SIGINT and SIGTERM handler. Call once, early.
void InstallInterruptHandler();
// True once an interrupt has arrived.
bool Interrupted();

// Marks the plug-in's run for as long as it lives.
class PlugInRunScope {
 public:
  PlugInRunScope();
  ~PlugInRunScope();
  PlugInRunScope(const PlugInRunScope&) = delete;
  PlugInRunScope& operator=(const PlugInRunScope&) = delete;
};

}  // namespace filterhost
