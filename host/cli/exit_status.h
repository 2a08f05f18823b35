// The exit statuses of filterhost.
#pragma once

namespace filterhost {

enum ExitStatus {
  kExitSuccess = 0,
  kExitPlugInError = 1,  // the plug-in ended the run with an error
  kExitBadInput = 2,     // bad usage, unreadable or unsupported input, output not writable
  kExitCancelled = 3,    // the user cancelled: Ctrl-C, SIGTERM, the dialog's Cancel
  kExitBatchFailed = 4,  // some files of a batch failed
  kExitDeclined = 5,     // the plug-in answered -128 by itself: the image left unchanged
};

}  // namespace filterhost
