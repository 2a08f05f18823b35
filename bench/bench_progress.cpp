// The benchmark is its own host: progress goes nowhere and nobody cancels.
#include "interface/run_context.h"

void DoProgress(RunContext*, SInt32, SInt32) {}
Boolean CommandPeriod(RunContext*) { return 0; }
