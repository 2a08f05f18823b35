// Ctrl-C and SIGTERM. During work that checks for a cancel (the plug-in's run,
// whose cancel answers turn true and whose dialog ends as cancelled, and the
// codecs, which stop at their next row) the first one cancels and a second
// ends the process at once. Outside
// such work (opening the display, loading the module) SIGTERM ends the
// process at once; Ctrl-C is answered at the next check.
#pragma once

namespace filterhost {

// Installs the SIGINT and SIGTERM handler. Call once, early.
void InstallInterruptHandler();
// True once an interrupt has arrived.
bool Interrupted();

// Says that an output has been delivered (renamed into place, or written
// whole to its stream): from now on, outside cancellable work, a signal is
// only noted, so that it can no longer end the process with the status of a
// killed run while the file is there. A batch stops at its next file.
void NoteOutputDelivered();

// Marks work that checks Interrupted() often, for as long as it lives.
class CancellableWork {
 public:
  CancellableWork();
  ~CancellableWork();
  CancellableWork(const CancellableWork&) = delete;
  CancellableWork& operator=(const CancellableWork&) = delete;
};

}  // namespace filterhost
