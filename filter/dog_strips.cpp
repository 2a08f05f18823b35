// The vectorised engine: each pass is cut into strips of output rows that
// worker threads compute ahead. The calling thread alone calls the progress
// bar and the cancel check, once before each row in the scalar passes'
// order, and hands out the strips. A cancel drops whatever was computed
// ahead. Memory grows with the strips in flight, not with the image.
//
// A memory image is read by the computing threads themselves, and its rows
// are written back by them too, strip by strip, once the calling thread has
// passed every row of the strip (a cancel) and every strip whose windows
// read those rows has been computed (the window's reads). A file image's
// rows go through the calling thread: it reads them into a ring, in the
// window's order, and writes the finished rows back in order.
//
// The colours of pass 1 are rebuilt from the window's own copy of the row
// (read r + 7 holds row r), which is unfiltered for the same reason a second
// read would be: row r is written only after it.
//
// The calling thread never takes a lock or makes a system call on its way:
// strips are taken with a compare-and-swap, one idle worker keeps looking
// for the next job while the others sleep, and workers wake each other.
#include <string.h>

#include <new>

#include "interface/run_context.h"
#include "filter/dog_strips.h"
#include "filter/dog_workers.h"
#include "imagestore/named_image.h"
#include "platform/control.h"
#include "platform/memory.h"

static inline SInt32 ClampRow(SInt32 row, SInt32 height) { return row < 0 ? 0 : (row >= height ? height - 1 : row); }

// Spins, in pauses of about 25 ns: the first idle worker looks for about
// 100 us (longer than the calling thread takes to read a strip's rows), any
// other for a few microseconds, before sleeping.
enum { kLeadSpins = 4096, kSpins = 128 };

static inline void Pause(void) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// True when `ready` turns true within `spins` checks.
template <typename Ready>
static bool SpinFor(SInt32 spins, Ready ready) {
  for (SInt32 i = 0; i < spins; i++) {
    if (ready()) return true;
    Pause();
  }
  return false;
}

static inline DOGStrip* Slot(DOGPipeline* pl, SInt32 g) { return &pl->strips[g % pl->stripSlots]; }

static inline bool WritesWaiting(const DOGPipeline* pl) {
  return pl->nextWriteToClaim.value.load() < pl->writeQueuedEnd.value.load();
}

static inline bool WorkWaiting(const DOGPipeline* pl) {
  return pl->nextToClaim.value.load() < pl->queuedEnd.value.load() || WritesWaiting(pl);
}

static void WakeOne(DOGPipeline* pl) {
  pl->wake.value.fetch_add(1);
  pl->wake.value.notify_one();
}

// Someone must look for the next strip: wakes a sleeper when nobody is idle
// and awake.
static void KeepOneLooking(DOGPipeline* pl) {
  if (pl->spinners.value.load() == 0 && pl->sleepers.value.load() > 0) WakeOne(pl);
}

// Takes the lowest number below `end` from `next`; false when none is left.
static bool ClaimBelow(DOGCounter* next, const DOGCounter* end, SInt32* g) {
  SInt32 n = next->value.load();
  while (n < end->value.load())
    if (next->value.compare_exchange_weak(n, n + 1)) {
      *g = n;
      return true;
    }
  return false;
}

// Takes the lowest queued strip; false when none is waiting.
static bool TryClaim(DOGPipeline* pl, SInt32* g) { return ClaimBelow(&pl->nextToClaim, &pl->queuedEnd, g); }

// Takes the lowest strip whose rows may be written back; false when none.
static bool TryClaimWrite(DOGPipeline* pl, SInt32* g) {
  return ClaimBelow(&pl->nextWriteToClaim, &pl->writeQueuedEnd, g);
}

static SInt32 StripFirstRow(const DOGPipeline* pl, SInt32 g) { return g % pl->stripCount * pl->stripRows; }

static SInt32 StripRowCount(const DOGPipeline* pl, SInt32 g) {
  const SInt32 rest = pl->job->height - StripFirstRow(pl, g);
  return rest < pl->stripRows ? rest : pl->stripRows;
}

// Rows first ... first + count - 1 of strip g into the image.
static void WriteRows(DOGPipeline* pl, SInt32 g, SInt32 count) {
  const DOGJob* job = pl->job;
  DOGStrip* strip = &pl->strips[g % pl->stripSlots];
  const SInt32 first = StripFirstRow(pl, g);
  for (SInt32 i = 0; i < count; i++) PutLine(job->image, 0, first + i, job->rowBytes, DOGStripOutRow(pl, strip, i));
}

// Writes strip g back and frees its slot.
static void RunWrite(DOGPipeline* pl, SInt32 g) {
  WriteRows(pl, g, StripRowCount(pl, g));
  DOGStrip* strip = &pl->strips[g % pl->stripSlots];
  strip->state.store(kStripFree);
  strip->state.notify_all();  // the calling thread may be waiting for the slot
}

static void RunClaimed(DOGPipeline* pl, SInt32 g, DOGWorkspace* ws) {
  DOGStrip* strip = Slot(pl, g);
  strip->state.store(kStripRunning);
  DOGComputeStrip(pl, g, ws);
  if (pl->staging) DOGStreamFence();  // the finished rows before the news
  strip->state.store(kStripDone);
  strip->state.notify_all();  // the calling thread may be waiting for it
}

// An idle worker looks for work, then sleeps until woken; false to quit.
// The order of the counters matters: a worker counts itself asleep before
// it stops spinning and looks once more, so that a strip queued meanwhile
// is either seen here or answered with a wake.
static bool Idle(DOGPipeline* pl) {
  const bool lead = pl->spinners.value.fetch_add(1) == 0;
  auto ready = [pl] { return WorkWaiting(pl) || pl->quit.value.load(); };
  if (SpinFor(lead ? kLeadSpins : kSpins, ready)) {
    pl->spinners.value.fetch_sub(1);
    return !pl->quit.value.load();
  }
  const SInt32 generation = pl->wake.value.load();
  pl->sleepers.value.fetch_add(1);
  pl->spinners.value.fetch_sub(1);
  if (!ready()) pl->wake.value.wait(generation);
  pl->sleepers.value.fetch_sub(1);
  return !pl->quit.value.load();
}

// Writes first: they free the slots that new strips need.
static void WorkerLoop(DOGPipeline* pl, DOGWorkspace* ws) {
  for (;;) {
    SInt32 g;
    if (TryClaimWrite(pl, &g)) {
      if (WorkWaiting(pl)) KeepOneLooking(pl);
      RunWrite(pl, g);
    } else if (TryClaim(pl, &g)) {
      if (WorkWaiting(pl)) KeepOneLooking(pl);
      RunClaimed(pl, g, ws);
    } else if (!Idle(pl)) {
      return;
    }
  }
}

// Waits until strip g's slot reaches `state` (computed, or free again once
// written), writing back strips and computing strip g itself when nobody has
// taken it yet. The caller takes another strip only when more strips wait
// than there are workers: while it computes, nobody hands out strips, and
// the workers must not run dry meanwhile.
static void WaitForSlot(DOGPipeline* pl, SInt32 g, SInt32 wanted) {
  DOGStrip* strip = Slot(pl, g);
  for (;;) {
    SInt32 state = strip->state.load();
    if (state == wanted) return;
    SInt32 w;
    if (TryClaimWrite(pl, &w)) {
      RunWrite(pl, w);
      continue;
    }
    SInt32 n = pl->nextToClaim.value.load();
    const SInt32 queued = pl->queuedEnd.value.load();
    if (n < queued && (n == g || queued - n > pl->workerCount)) {
      if (pl->nextToClaim.value.compare_exchange_strong(n, n + 1)) RunClaimed(pl, n, &pl->workspaces[0]);
      continue;
    }
    if (state == kStripRunning && SpinFor(kSpins, [strip, wanted] { return strip->state.load() == wanted; })) return;
    strip->state.wait(state);
  }
}

static void WaitForStrip(DOGPipeline* pl, SInt32 g) { WaitForSlot(pl, g, kStripDone); }

static void QueueStrip(DOGPipeline* pl, SInt32 g) {
  if (pl->staging) DOGStreamFence();  // the strip's rows before the strip
  Slot(pl, g)->state.store(kStripQueued);
  pl->queuedEnd.value.store(g + 1);
  KeepOneLooking(pl);
}

// Withdraws the strips nobody has taken and waits for those being computed,
// strips first ... end - 1 having been queued.
static void DropStrips(DOGPipeline* pl, SInt32 first, SInt32 end) {
  SInt32 n = pl->nextToClaim.value.load();
  while (n < end && !pl->nextToClaim.value.compare_exchange_weak(n, end)) {
  }
  for (SInt32 g = first; g < n && g < end; g++) {
    DOGStrip* strip = Slot(pl, g);
    for (SInt32 state; (state = strip->state.load()) != kStripDone;) strip->state.wait(state);
  }
}

// Reads, in the window's order, every row that strip j needs and has not
// been read: reads up to end + 13. With workers, each row goes through the
// staging row and on into the ring with streaming stores.
static void ReadForStrip(DOGPipeline* pl, SInt32 j, SInt32* nextRead) {
  const DOGJob* job = pl->job;
  SInt32 end = (j + 1) * pl->stripRows;
  if (end > job->height) end = job->height;
  for (; *nextRead <= end + kDOGTaps - 2; (*nextRead)++) {
    SInt32 k = *nextRead;
    const SInt32 row = ClampRow(k - kDOGRadius, job->height);
    if (pl->staging) {
      GetLine(job->image, 0, row, job->rowBytes, pl->staging);
      DOGStreamCopy((const UInt8*)pl->staging, (UInt8*)DOGStripRawRow(pl, k), job->rowBytes);
    } else {
      GetLine(job->image, 0, row, job->rowBytes, DOGStripRawRow(pl, k));
    }
  }
}

// Queues the strips of the pass whose slots are free, in order; with `upTo`
// at or past *dispatched, waits for slots until strip upTo is queued.
static void Dispatch(DOGPipeline* pl, SInt32 pass, SInt32* dispatched, SInt32* nextRead, SInt32 upTo) {
  const SInt32 base = pass * pl->stripCount;
  if (upTo >= pl->stripCount) upTo = pl->stripCount - 1;
  while (*dispatched < pl->stripCount) {
    const SInt32 g = base + *dispatched;
    if (Slot(pl, g)->state.load() != kStripFree) {
      if (*dispatched > upTo) return;
      WaitForSlot(pl, g, kStripFree);
    }
    if (!pl->direct) ReadForStrip(pl, *dispatched, nextRead);
    QueueStrip(pl, g);
    (*dispatched)++;
  }
}

// Strips first ... end - 1, whose rows may all be written back.
static void QueueWrites(DOGPipeline* pl, SInt32 end) {
  pl->writeQueuedEnd.value.store(end);
  KeepOneLooking(pl);
}

// Waits until every strip that has been queued for writing back is written.
static void FinishWrites(DOGPipeline* pl, SInt32 pass, SInt32 dispatched) {
  const SInt32 base = pass * pl->stripCount, end = pl->writeQueuedEnd.value.load();
  // Strips before the last stripSlots dispatched gave up their slots already.
  SInt32 g = base + dispatched - pl->stripSlots;
  for (g = g < base ? base : g; g < end; g++) WaitForSlot(pl, g, kStripFree);
}

// A cancel before row r of the pass: rows before r are written back in pass
// 1, no other row, and every strip still running is awaited.
static SInt32 Cancel(DOGPipeline* pl, SInt32 pass, SInt32 r, SInt32 dispatched, SInt32 retired) {
  const SInt32 base = pass * pl->stripCount, S = pl->stripRows, j = r / S;
  if (pl->direct && pass == 1) {
    FinishWrites(pl, pass, dispatched);
    if (r > j * S) WriteRows(pl, base + j, r - j * S);  // computed: awaited at its first row
  }
  DropStrips(pl, base + retired, base + dispatched);
  return userCanceledErr;
}

static void FoldStrip(const DOGStrip* strip, double* m, double* M) {
  if (strip->sawNaN)
    *m = strip->smallest;
  else if (!(strip->smallest >= *m))
    *m = strip->smallest;
  if (strip->largest > *M) *M = strip->largest;
}

static SInt32 RunPass(DOGPipeline* pl, SInt32 pass, double* m, double* M) {
  const DOGJob* job = pl->job;
  const SInt32 h = job->height, S = pl->stripRows, base = pass * pl->stripCount;
  // Direct pass 1 writes strip j back only after strips j - reach ... j +
  // reach, the ones whose windows read its rows, are computed.
  const SInt32 ahead = pl->direct && pass == 1 ? pl->reach : 0;
  SInt32 nextRead = 0, dispatched = 0, retired = 0;
  if (ahead) {
    pl->nextWriteToClaim.value.store(base);
    pl->writeQueuedEnd.value.store(base);
  }
  for (SInt32 r = 0; r < h; r++) {
    Dispatch(pl, pass, &dispatched, &nextRead, -1);
    if (job->showProgress) {
      DoProgress(job->context, r + pass * h, 2 * h);
      if (CommandPeriod(job->context)) return Cancel(pl, pass, r, dispatched, retired);
    }
    const SInt32 j = r / S;
    if (r == j * S) {
      Dispatch(pl, pass, &dispatched, &nextRead, j + ahead);
      for (SInt32 t = j; t <= j + ahead && t < pl->stripCount; t++) WaitForStrip(pl, base + t);
    }
    DOGStrip* strip = Slot(pl, base + j);
    if (pass == 1 && !pl->direct) PutLine(job->image, 0, r, job->rowBytes, DOGStripOutRow(pl, strip, r - j * S));
    if (r == h - 1 || r == j * S + S - 1) {
      retired++;
      if (pass == 0) FoldStrip(strip, m, M);
      if (ahead)
        QueueWrites(pl, base + j + 1);
      else
        strip->state.store(kStripFree);
    }
  }
  if (ahead) FinishWrites(pl, pass, dispatched);
  return noErr;
}

static SInt32 ChooseThreads(const DOGJob* job, SInt32 stripCount) {
  SInt32 n = gDOGEngine.threads > 0 ? gDOGEngine.threads : PlatformMaxWorkerThreads();
  SInt64 pixels = (SInt64)job->width * job->height;
  SInt64 perThread = gDOGEngine.minPixelsPerThread > 0 ? gDOGEngine.minPixelsPerThread : 1;
  if (pixels / perThread < n) n = (SInt32)(pixels / perThread);
  if (stripCount < n) n = stripCount;
  return n < 1 ? 1 : n;
}

// Records that threads share sit on cache lines of their own.
static void* AlignedRecords(Ptr block) {
  return (void*)(((uintptr_t)block + kCacheLine - 1) / kCacheLine * kCacheLine);
}

static OSErr AllocatePipeline(DOGPipeline* pl, Ptr* stripBlock, Ptr* workspaceBlock) {
  const DOGJob* job = pl->job;
  pl->ringStride = ((Size)job->rowBytes + kCacheLine - 1) / kCacheLine * kCacheLine;
  if (!pl->direct) {
    pl->ringBlock = NewPtr((Size)pl->ringRows * pl->ringStride + kCacheLine);  // every row is read before use
    if (!pl->ringBlock) return memFullErr;
    pl->ring = (Ptr)AlignedRecords(pl->ringBlock);
  }
  if (pl->workerCount > 0 && !pl->direct) {
    pl->staging = NewPtr(pl->ringStride);
    if (!pl->staging) return memFullErr;
  }
  *stripBlock = NewPtrClear((Size)pl->stripSlots * (Size)sizeof(DOGStrip) + kCacheLine);
  if (!*stripBlock) return memFullErr;
  pl->strips = (DOGStrip*)AlignedRecords(*stripBlock);
  // Only one-channel rows of several samples leave bytes unwritten (zero).
  const Size outBytes = (Size)pl->stripSlots * pl->stripRows * pl->ringStride + kCacheLine;
  pl->outBlock = job->samplesPerPixel == 1 || job->samplesPerPixel == 3 ? NewPtr(outBytes) : NewPtrClear(outBytes);
  if (!pl->outBlock) return memFullErr;
  Ptr outRows = (Ptr)AlignedRecords(pl->outBlock);
  for (SInt32 i = 0; i < pl->stripSlots; i++) {
    new (&pl->strips[i]) DOGStrip();
    pl->strips[i].outRows = outRows + (Size)i * pl->stripRows * pl->ringStride;
  }
  *workspaceBlock = NewPtrClear((Size)(pl->workerCount + 1) * (Size)sizeof(DOGWorkspace) + kCacheLine);
  if (!*workspaceBlock) return memFullErr;
  pl->workspaces = (DOGWorkspace*)AlignedRecords(*workspaceBlock);
  for (SInt32 i = 0; i <= pl->workerCount; i++)
    if (DOGMakeWorkspace(job, &pl->seg, &pl->workspaces[i]) != noErr) return memFullErr;
  return noErr;
}

static void FreePipeline(DOGPipeline* pl, Ptr stripBlock, Ptr workspaceBlock) {
  if (workspaceBlock) {
    for (SInt32 i = 0; i <= pl->workerCount; i++)
      if (pl->workspaces[i].block) DisposePtr(pl->workspaces[i].block);
    DisposePtr(workspaceBlock);
  }
  if (stripBlock) DisposePtr(stripBlock);
  if (pl->outBlock) DisposePtr(pl->outBlock);
  if (pl->staging) DisposePtr(pl->staging);
  if (pl->ringBlock) DisposePtr(pl->ringBlock);
}

SInt32 RunDOGStrips(const DOGJob* job) {
  SInt32 status = noErr;
  DOGPipeline* pl = nullptr;
  Ptr stripBlock = nullptr, workspaceBlock = nullptr;
  SInt32 started = 0;
  double m = 1e30, M = -1e30;

  Ptr plBlock = NewPtrClear((Size)sizeof(DOGPipeline) + kCacheLine);
  if (!plBlock) return memFullErr;
  DOGHoldWorkers();  // a call alone ends its workers with it
  pl = new (AlignedRecords(plBlock)) DOGPipeline();
  pl->job = job;
  DOGMakeSegments(job->width, &pl->seg);
  DOGPrepareEstimate(job, &pl->estimate);
  pl->stripRows = gDOGEngine.stripRows > 0 ? gDOGEngine.stripRows : kDefaultStripRows;
  pl->stripCount = (job->height + pl->stripRows - 1) / pl->stripRows;
  // The calling thread is one of the threads: it reads and writes the rows
  // and computes when it would otherwise wait. Alone, it computes everything.
  pl->workerCount = ChooseThreads(job, pl->stripCount) - 1;
  pl->direct = ImageRowAddress(job->image, 0) != nullptr;
  pl->reach = (kDOGRadius + pl->stripRows - 1) / pl->stripRows;
  pl->stripSlots = pl->workerCount == 0 ? 1
                   : gDOGEngine.stripsInFlight > 0 ? gDOGEngine.stripsInFlight
                                                   : kStripsPerWorker * pl->workerCount + kExtraStripsInFlight;
  // A strip is written back while the strips after it that read its rows
  // are held.
  if (pl->direct && pl->stripSlots < pl->reach + 1) pl->stripSlots = pl->reach + 1;
  if (pl->stripSlots > pl->stripCount) pl->stripSlots = pl->stripCount;  // no more slots than strips
  pl->ringRows = pl->stripSlots * pl->stripRows + kDOGTaps - 1;
  pl->s = 1.0;
  if (AllocatePipeline(pl, &stripBlock, &workspaceBlock) != noErr) {
    status = memFullErr;
    goto out;
  }
  if (pl->workerCount > 0 && DOGStartWorkers(pl, pl->workerCount, WorkerLoop, &started) != noErr) {
    status = memFullErr;
    goto out;
  }

  for (SInt32 pass = 0; pass < 2; pass++) {
    status = RunPass(pl, pass, &m, &M);
    if (status != noErr) break;
    if (pass == 0) {
      // published to the workers with the first strip of pass 1
      pl->m = m;
      pl->s = DOGStretchScale(m, M, job->top);
      DOGPrepareStretch(job, &pl->estimate, pl->m, pl->s, &pl->stretch);
    }
  }

out:
  DOGStopWorkers(pl, started);
  FreePipeline(pl, stripBlock, workspaceBlock);
  pl->~DOGPipeline();
  DisposePtr(plBlock);
  DOGReleaseWorkers();
  return status;
}
