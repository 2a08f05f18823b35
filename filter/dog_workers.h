// The strip engine's worker threads: started for one call and ended with
// it, or held between the calls of a dialog session (every preview
// recompute and the final filter), so that a call does not pay for starting
// and ending its threads. Held workers sleep between calls.
#pragma once
#include "filter/dog_strips.h"

// Keeps the workers that calls start until the matching release. Holds
// nest; only the plug-in's thread calls these.
void DOGHoldWorkers(void);
// Ends a hold; the last one ends the held workers.
void DOGReleaseWorkers(void);

// Sets up to `wanted` workers running `loop` on the pipeline, worker i with
// workspace i + 1, and says in *started how many run: a thread the system
// refuses leaves the work to fewer. memFullErr (none started) when there is
// no memory to keep the threads.
OSErr DOGStartWorkers(DOGPipeline* pl, SInt32 wanted, void (*loop)(DOGPipeline*, DOGWorkspace*), SInt32* started);
// Tells the call's workers to leave (their loops return once pl->quit is
// set) and waits until they have.
void DOGStopWorkers(DOGPipeline* pl, SInt32 started);
