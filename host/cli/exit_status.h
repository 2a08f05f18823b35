// The exit statuses of filterhost.
#pragma once

namespace filterhost {

enum ExitStatus {
  kExitSuccess = 0,
  kExitPlugInError = 1,  // the plug-in ended the run with an error
  kExitBadInput = 2,     // bad usage, unreadable or unsupported input, output not writable
  kExitCancelled = 3,    // Ctrl-C, or the plug-in's -128
  kExitBatchFailed = 4,  // some files of a batch failed
};

}  // namespace filterhost
