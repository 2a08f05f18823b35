// The vectorised engine: each pass is cut into strips of output rows that
// worker threads compute ahead, while the calling thread alone talks to the
// image, the progress bar and the cancel check, in the scalar passes' order:
// every row read once per slot as the window would read it, progress and
// cancel once before each row, rows written back in order. A cancel drops
// whatever was computed ahead. Memory grows with the strips in flight, not
// with the image.
//
// The colours of pass 1 are rebuilt from the window's own copy of the row
// (read r + 7 holds row r), which is unfiltered for the same reason a second
// read would be: row r is written only after it. That spares the calling
// thread a quarter of its row traffic.
#include <new>
#include <thread>

#include "driver/run_context.h"
#include "filter/dog_strips.h"
#include "imagestore/named_image.h"
#include "platform/control.h"
#include "platform/memory.h"

static inline SInt32 _ClampRow(SInt32 row, SInt32 height) { return row < 0 ? 0 : (row >= height ? height - 1 : row); }

// Waking a sleeping thread costs the waker a system call and often its
// processor, so nobody is woken who is not asleep, and a thread that runs
// out of work first looks again for a few microseconds before it sleeps.
// A few microseconds: long enough to catch the next strip, short enough not
// to take a busy machine's time from the thread that reads the rows.
enum { kSpinChecks = 256 };

static inline void _Pause(void) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// True when `ready` turns true within the spin.
template <typename Ready>
static bool _SpinFor(Ready ready) {
  for (int i = 0; i < kSpinChecks; i++) {
    if (ready()) return true;
    _Pause();
  }
  return false;
}

// Takes the lowest queued strip and computes it; the lock is held on entry
// and on return.
static void _ClaimAndCompute(DOGPipeline* pl, std::unique_lock<std::mutex>& held, DOGWorkspace* ws) {
  SInt32 j = pl->nextToClaim++;
  DOGStrip* strip = &pl->strips[j % pl->stripSlots];
  strip->state.store(kStripRunning);
  pl->running++;
  held.unlock();
  _ComputeStrip(pl, j, ws);
  held.lock();
  strip->state.store(kStripDone);
  pl->running--;
  if (pl->callerWaiting) pl->workDone.notify_one();
}

static void _WorkerLoop(DOGPipeline* pl, DOGWorkspace* ws) {
  std::unique_lock<std::mutex> held(pl->lock);
  for (;;) {
    if (pl->quit) return;
    if (pl->nextToClaim < pl->queuedEnd) {
      _ClaimAndCompute(pl, held, ws);
      continue;
    }
    SInt32 claimed = pl->nextToClaim;
    held.unlock();
    bool more = _SpinFor([&] { return pl->queuedEnd.load() > claimed || pl->quit.load(); });
    held.lock();
    if (more) continue;
    pl->sleepers++;
    while (!pl->quit && pl->nextToClaim >= pl->queuedEnd) pl->workReady.wait(held);
    pl->sleepers--;
  }
}

// Waits for strip j, computing it on the calling thread when no worker has
// taken it yet. With aheadToo (every row that may be read is read) the caller
// also takes later strips; otherwise it takes none, since while it computes
// nobody reads rows for the workers.
static void _WaitForStrip(DOGPipeline* pl, SInt32 j, bool aheadToo) {
  DOGStrip* strip = &pl->strips[j % pl->stripSlots];
  if (strip->state.load() == kStripRunning) _SpinFor([&] { return strip->state.load() == kStripDone; });
  std::unique_lock<std::mutex> held(pl->lock);
  while (strip->state.load() != kStripDone) {
    if ((pl->nextToClaim == j || aheadToo) && pl->nextToClaim < pl->queuedEnd) {
      _ClaimAndCompute(pl, held, &pl->workspaces[0]);
    } else {
      pl->callerWaiting = 1;
      pl->workDone.wait(held);
      pl->callerWaiting = 0;
    }
  }
}

static void _QueueStrip(DOGPipeline* pl, SInt32 j) {
  bool wake;
  {
    std::lock_guard<std::mutex> held(pl->lock);
    pl->strips[j % pl->stripSlots].state.store(kStripQueued);
    pl->queuedEnd = j + 1;
    wake = pl->sleepers > 0;
  }
  if (wake) pl->workReady.notify_one();
}

// Withdraws the strips nobody has taken and waits for those being computed.
static void _DropStrips(DOGPipeline* pl) {
  std::unique_lock<std::mutex> held(pl->lock);
  pl->queuedEnd = pl->nextToClaim.load();
  while (pl->running > 0) {
    pl->callerWaiting = 1;
    pl->workDone.wait(held);
    pl->callerWaiting = 0;
  }
}

// Reads, in the window's order, every row that strip j needs and has not
// been read: reads up to end + 13.
static void _ReadForStrip(DOGPipeline* pl, SInt32 j, SInt32* nextRead) {
  const DOGJob* job = pl->job;
  SInt32 end = (j + 1) * pl->stripRows;
  if (end > job->height) end = job->height;
  for (; *nextRead <= end + kDOGTaps - 2; (*nextRead)++) {
    SInt32 k = *nextRead;
    GetLine(job->image, 0, _ClampRow(k - kDOGRadius, job->height), job->rowBytes, _RingRow(pl, k));
  }
}

static SInt32 _RunPass(DOGPipeline* pl, double* m, double* M) {
  const DOGJob* job = pl->job;
  SInt32 h = job->height;
  SInt32 S = pl->stripRows;
  SInt32 stripCount = (h + S - 1) / S;
  SInt32 nextRead = 0, dispatched = 0, retired = 0;
  {
    std::lock_guard<std::mutex> held(pl->lock);
    pl->nextToClaim = 0;
    pl->queuedEnd = 0;
  }
  for (SInt32 r = 0; r < h; r++) {
    while (dispatched < stripCount && dispatched - retired < pl->stripSlots) {
      _ReadForStrip(pl, dispatched, &nextRead);
      _QueueStrip(pl, dispatched);
      dispatched++;
    }
    if (job->showProgress) {
      DoProgress(job->context, r + pl->pass * h, 2 * h);
      if (CommandPeriod(job->context)) {
        _DropStrips(pl);
        return userCanceledErr;
      }
    }
    SInt32 j = r / S;
    if (r == j * S) _WaitForStrip(pl, j, dispatched == stripCount || dispatched - retired == pl->stripSlots);
    DOGStrip* strip = &pl->strips[j % pl->stripSlots];
    if (pl->pass == 1) PutLine(job->image, 0, r, job->rowBytes, strip->outRows + (Size)(r - j * S) * job->rowBytes);
    if (r == h - 1 || r == j * S + S - 1) {
      if (pl->pass == 0) {
        if (strip->sawNaN)
          *m = strip->smallest;
        else if (!(strip->smallest >= *m))
          *m = strip->smallest;
        if (strip->largest > *M) *M = strip->largest;
      }
      strip->state.store(kStripFree);
      retired++;
    }
  }
  return noErr;
}

static SInt32 _ChooseThreads(const DOGJob* job, SInt32 stripCount) {
  SInt32 n = gDOGEngine.threads > 0 ? gDOGEngine.threads : PlatformMaxWorkerThreads();
  SInt64 pixels = (SInt64)job->width * job->height;
  SInt64 perThread = gDOGEngine.minPixelsPerThread > 0 ? gDOGEngine.minPixelsPerThread : 1;
  if (pixels / perThread < n) n = (SInt32)(pixels / perThread);
  if (stripCount < n) n = stripCount;
  return n < 1 ? 1 : n;
}

static OSErr _AllocatePipeline(DOGPipeline* pl) {
  const DOGJob* job = pl->job;
  Size stripBytes = (Size)pl->stripRows * job->rowBytes;
  pl->ring = NewPtr((Size)pl->ringRows * job->rowBytes);  // every row is read before use
  if (!pl->ring) return memFullErr;
  pl->strips = (DOGStrip*)NewPtrClear((Size)pl->stripSlots * (Size)sizeof(DOGStrip));
  if (!pl->strips) return memFullErr;
  for (SInt32 i = 0; i < pl->stripSlots; i++) {
    new (&pl->strips[i]) DOGStrip();
    // Only one-channel rows of several samples leave bytes unwritten (zero).
    pl->strips[i].outRows = job->samplesPerPixel == 1 || job->samplesPerPixel == 3 ? NewPtr(stripBytes)
                                                                                   : NewPtrClear(stripBytes);
    if (!pl->strips[i].outRows) return memFullErr;
  }
  pl->workspaces = (DOGWorkspace*)NewPtrClear((Size)(pl->workerCount + 1) * (Size)sizeof(DOGWorkspace));
  if (!pl->workspaces) return memFullErr;
  for (SInt32 i = 0; i <= pl->workerCount; i++)
    if (_MakeWorkspace(job, &pl->seg, &pl->workspaces[i]) != noErr) return memFullErr;
  return noErr;
}

static void _FreePipeline(DOGPipeline* pl) {
  if (pl->workspaces) {
    for (SInt32 i = 0; i <= pl->workerCount; i++)
      if (pl->workspaces[i].block) DisposePtr(pl->workspaces[i].block);
    DisposePtr((Ptr)pl->workspaces);
  }
  if (pl->strips) {
    for (SInt32 i = 0; i < pl->stripSlots; i++) {
      if (pl->strips[i].outRows) DisposePtr(pl->strips[i].outRows);
    }
    DisposePtr((Ptr)pl->strips);
  }
  if (pl->ring) DisposePtr(pl->ring);
}

// Starts up to `wanted` workers; a thread the system refuses leaves the work
// to fewer threads (the caller's among them). Returns how many started.
static SInt32 _StartWorkers(DOGPipeline* pl, std::thread* workers, SInt32 wanted) {
  SInt32 started = 0;
  for (SInt32 i = 0; i < wanted; i++) {
    try {
      workers[i] = std::thread(_WorkerLoop, pl, &pl->workspaces[i + 1]);
    } catch (...) {
      break;
    }
    started++;
  }
  return started;
}

SInt32 _RunDOGStrips(const DOGJob* job) {
  SInt32 status = noErr;
  DOGPipeline* pl = nullptr;
  std::thread* workers = nullptr;
  SInt32 started = 0;
  double m = 1e30, M = -1e30;

  Ptr plBlock = NewPtrClear((Size)sizeof(DOGPipeline));
  if (!plBlock) return memFullErr;
  pl = new (plBlock) DOGPipeline();
  pl->job = job;
  _DOGMakeSegments(job->width, &pl->seg);
  _DOGPrepareEstimate(job, &pl->estimate);
  pl->stripRows = gDOGEngine.stripRows > 0 ? gDOGEngine.stripRows : kDefaultStripRows;
  // The calling thread is one of the threads: it reads and writes the rows
  // and computes when it would otherwise wait. Alone, it computes everything.
  SInt32 threads = _ChooseThreads(job, (job->height + pl->stripRows - 1) / pl->stripRows);
  pl->workerCount = threads - 1;
  pl->stripSlots = pl->workerCount == 0 ? 1
                   : gDOGEngine.stripsInFlight > 0 ? gDOGEngine.stripsInFlight
                                                   : 2 * pl->workerCount + kExtraStripsInFlight;
  SInt32 stripCount = (job->height + pl->stripRows - 1) / pl->stripRows;
  if (pl->stripSlots > stripCount) pl->stripSlots = stripCount;  // no more slots than strips
  pl->ringRows = pl->stripSlots * pl->stripRows + kDOGTaps - 1;
  pl->s = 1.0;
  if (_AllocatePipeline(pl) != noErr) {
    status = memFullErr;
    goto out;
  }
  if (pl->workerCount > 0) {
    workers = (std::thread*)NewPtrClear((Size)pl->workerCount * (Size)sizeof(std::thread));
    if (!workers) {
      status = memFullErr;
      goto out;
    }
    for (SInt32 i = 0; i < pl->workerCount; i++) new (&workers[i]) std::thread();
    started = _StartWorkers(pl, workers, pl->workerCount);
  }

  for (pl->pass = 0; pl->pass < 2; pl->pass++) {
    status = _RunPass(pl, &m, &M);
    if (status != noErr) break;
    if (pl->pass == 0) {
      std::lock_guard<std::mutex> held(pl->lock);
      pl->m = m;
      pl->s = _StretchScale(m, M, job->top);
    }
  }

out:
  if (workers) {
    {
      std::lock_guard<std::mutex> held(pl->lock);
      pl->quit = 1;
    }
    pl->workReady.notify_all();
    for (SInt32 i = 0; i < started; i++) workers[i].join();
    for (SInt32 i = 0; i < pl->workerCount; i++) workers[i].~thread();
    DisposePtr((Ptr)workers);
  }
  _FreePipeline(pl);
  pl->~DOGPipeline();
  DisposePtr(plBlock);
  return status;
}
