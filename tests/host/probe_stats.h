// What the probe module saw of its last run, as its ProbeLastRun() returns
// it to the tests that load the module.
#pragma once

struct ProbeRunStats {
  int starts;
  int continues;
  int finishes;
  int abortAnswersTrue;
  int progressCalls;
  bool descriptorRead;
};
