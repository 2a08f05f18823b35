// The arithmetic of one strip of output rows, on one thread: brightness of
// the raw rows, segmented; then either the estimate (four output rows per
// sweep) with exact responses only near the extremes (pass 0) or where the
// estimate cannot settle a sample (pass 1), or the exact column sums two
// output rows at a time with the responses and the range (pass 0) or the
// stretched rows (pass 1).
#include <math.h>
#include <string.h>

#include "filter/dog_strips.h"
#include "platform/memory.h"

enum { kAlign = 64 };

static inline Size Round(Size bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

// Bytes of each scratch row, padded for whole vectors and rounded to whole
// cache lines.
struct DOGScratchSizes {
  Size padded, segmented, sums, outputs, estimateSums, estimate, candidates, samples, yRow, outRow;
};

static void ScratchSizes(const DOGJob* job, const DOGSegments* seg, SInt32 limit, DOGScratchSizes* z) {
  const Size pad = kDOGRowPad;
  z->padded = Round((DOGPaddedColumns(seg) + pad) * 4);
  z->segmented = Round((DOGSegmentedElements(seg) + pad) * 4);
  z->sums = Round((DOGSegmentedElements(seg) + pad) * 8);
  z->outputs = Round((DOGOutputElements(seg) + pad) * 8);
  z->estimateSums = z->sums;  // single or double precision
  z->estimate = Round((DOGOutputElements(seg) + pad) * 4);
  z->candidates = Round((Size)limit * 4);
  z->samples = Round((DOGOutputElements(seg) + pad) * job->bytesPerSample);
  z->yRow = Round(((Size)job->width + pad) * job->bytesPerSample);
  z->outRow = Round((Size)job->rowBytes + kAlign);
}

// Exact responses of a whole row cost about as much as this many exact
// single pixels per 32 columns.
static SInt32 CandidateLimit(const DOGJob* job) { return job->width / 32 > 8 ? job->width / 32 : 8; }

OSErr DOGMakeWorkspace(const DOGJob* job, const DOGSegments* seg, DOGWorkspace* ws) {
  DOGScratchSizes z;
  ws->candidateLimit = CandidateLimit(job);
  ScratchSizes(job, seg, ws->candidateLimit, &z);
  const Size total = z.padded + kBrightRows * z.segmented + 4 * z.sums + z.outputs +
                     2 * kEstimateRows * z.estimateSums + z.estimate + z.candidates + z.samples + z.yRow +
                     z.outRow;
  // Cleared by the thread that uses it (DOGComputeStrip): its pages then sit
  // near that thread, and the calling thread is spared the work.
  ws->blockBytes = total + kAlign;
  ws->block = NewPtr(ws->blockBytes);
  if (!ws->block) return memFullErr;
  ws->cleared = 0;
  char* p = (char*)(((uintptr_t)ws->block + kAlign - 1) / kAlign * kAlign);
  ws->padded = (float*)p;
  p += z.padded;
  for (int i = 0; i < kBrightRows; i++, p += z.segmented) ws->bright[i] = (float*)p;
  for (int i = 0; i < 2; i++) {
    ws->v1[i] = (double*)p;
    p += z.sums;
    ws->gv2[i] = (double*)p;
    p += z.sums;
  }
  ws->responses = (double*)p;
  p += z.outputs;
  for (int i = 0; i < kEstimateRows; i++) {
    ws->ev1[i] = (float*)p;
    ws->dv1[i] = (double*)p;
    p += z.estimateSums;
    ws->ev2[i] = (float*)p;
    ws->dv2[i] = (double*)p;
    p += z.estimateSums;
  }
  ws->estimate = (float*)p;
  p += z.estimate;
  ws->candidates = (SInt32*)p;
  p += z.candidates;
  ws->samples = p;
  p += z.samples;
  ws->yRow = p;
  p += z.yRow;
  ws->outRow = p;
  ws->brightPass = -1;
  return noErr;
}

// Brightness of read k, segmented into its slot of the ring.
static void LoadBright(const DOGPipeline* pl, DOGWorkspace* ws, SInt32 k) {
  const DOGJob* job = pl->job;
  const Ptr raw = DOGStripRawRow(pl, k);
  float* row = ws->padded + kDOGRadius;
  if (job->bytesPerSample == 1)
    DOGBrightness8((const UInt8*)raw, job->samplesPerPixel, job->width, row);
  else
    DOGBrightness16((const UInt16*)raw, job->samplesPerPixel, job->width, row);
  for (int i = 0; i < kDOGRadius; i++) ws->padded[i] = row[0];
  const Size columns = DOGPaddedColumns(&pl->seg);
  for (Size c = (Size)kDOGRadius + job->width; c < columns; c++) ws->padded[c] = row[job->width - 1];
  DOGSegmentRow(ws->padded, &pl->seg, ws->bright[k % kBrightRows]);
}

static void WindowRows(DOGWorkspace* ws, SInt32 r, SInt32 count, const float** rows) {
  for (SInt32 t = 0; t < count; t++) rows[t] = ws->bright[(r + t) % kBrightRows];
}

static void FoldRange(double smallest, double largest, DOGStrip* strip) {
  DOGFoldResponse(smallest, &strip->smallest, &strip->largest);
  DOGFoldResponse(largest, &strip->smallest, &strip->largest);
}

// Pass 0 without the estimate: the range of a row of exact responses.
static void FoldExactRow(const DOGPipeline* pl, const double* responses, DOGStrip* strip) {
  double smallest, largest;
  if (DOGSegmentRange(responses, &pl->seg, &smallest, &largest)) {
    FoldRange(smallest, largest, strip);
    return;
  }
  strip->sawNaN = 1;
  DOGSegmentFoldInOrder(responses, &pl->seg, &strip->smallest, &strip->largest);
}

static void ExactRowResponses(const DOGPipeline* pl, DOGWorkspace* ws, const float* const* rows) {
  const DOGJob* job = pl->job;
  DOGColumnSums(rows, (SInt32)DOGSegmentedElements(&pl->seg), job->k1, job->k2, (double)job->g, ws->v1[0], ws->gv2[0]);
  DOGSegmentResponses(ws->v1[0], ws->gv2[0], &pl->seg, job->k1, job->k2, ws->responses);
}

// Folds one estimated row: the exact responses of the pixels near the
// extremes seen so far in this strip (lo, hi), or of the whole row when
// there are many.
static void FoldEstimatedRow(const DOGPipeline* pl, DOGWorkspace* ws, const float* const* rows, DOGStrip* strip,
                             float* lo, float* hi) {
  const DOGJob* job = pl->job;
  float rowLo, rowHi, tLo, tHi;
  DOGEstimateRange(ws->estimate, &pl->seg, &rowLo, &rowHi);
  if (rowLo < *lo) *lo = rowLo;
  if (rowHi > *hi) *hi = rowHi;
  DOGEstimateThresholds(&pl->estimate, *lo, *hi, &tLo, &tHi);
  SInt32 n = DOGEstimateCandidates(ws->estimate, &pl->seg, tLo, tHi, ws->candidateLimit, ws->candidates);
  if (n < 0) {
    ExactRowResponses(pl, ws, rows);
    FoldExactRow(pl, ws->responses, strip);
    return;
  }
  DOGExactResponses(job, rows, ws->candidates, n, ws->responses);
  for (SInt32 k = 0; k < n; k++) DOGFoldResponse(ws->responses[k], &strip->smallest, &strip->largest);
}

// The stretched samples of a row of exact responses, segmented.
static void StretchExactRow(const DOGPipeline* pl, DOGWorkspace* ws) {
  const SInt32 count = (SInt32)DOGOutputElements(&pl->seg);
  if (pl->job->bytesPerSample == 1)
    DOGStretchRow8(ws->responses, count, pl->m, pl->s, (UInt8*)ws->samples);
  else
    DOGStretchRow16(ws->responses, count, pl->m, pl->s, (UInt16*)ws->samples);
}

// The samples of output row q of the sweep from its estimate sums; exact
// responses where the estimate leaves a sample open, or for the whole row
// when there are many. Elements past a lane's pixels are settled too: they
// repeat the next lane's first pixels, and the unsegmenting stores them.
static void SettleEstimatedRow(const DOGPipeline* pl, DOGWorkspace* ws, const float* const* rows, SInt32 q) {
  const DOGJob* job = pl->job;
  const DOGEstimate* est = &pl->estimate;
  const DOGStretchEstimate* st = &pl->stretch;
  SInt32 n;
  if (st->precision == kDOGStretchSingle)
    n = DOGEstimateStretch(ws->ev1[q], ws->ev2[q], pl->seg.outputs, est->e1, est->e2g, &st->inSingle,
                           job->bytesPerSample, ws->samples, ws->candidateLimit, ws->candidates);
  else
    n = DOGEstimateStretchDouble(ws->dv1[q], ws->dv2[q], pl->seg.outputs, est->d1, est->d2g, &st->inDouble,
                                 job->bytesPerSample, ws->samples, ws->candidateLimit, ws->candidates);
  if (n < 0) {
    ExactRowResponses(pl, ws, rows);
    StretchExactRow(pl, ws);
    return;
  }
  DOGExactResponses(job, rows, ws->candidates, n, ws->responses);
  for (SInt32 k = 0; k < n; k++) {
    const SInt32 v = DOGTruncToSInt32((ws->responses[k] - pl->m) * pl->s);
    if (job->bytesPerSample == 1)
      ((UInt8*)ws->samples)[ws->candidates[k]] = (UInt8)v;
    else
      ((UInt16*)ws->samples)[ws->candidates[k]] = (UInt16)v;
  }
}

// The finished row from the stretched samples and colour row `colour`, into
// out; with workers, built in the workspace and streamed out (out is then
// read by the calling thread).
static void FinishRow(const DOGPipeline* pl, DOGWorkspace* ws, const Ptr colour, Ptr out) {
  const DOGJob* job = pl->job;
  SInt32 w = job->width;
  Ptr row = pl->staging ? ws->outRow : out;
  Ptr brightness = job->samplesPerPixel == 3 ? ws->yRow : row;
  if (job->bytesPerSample == 1) {
    DOGUnsegment8((const UInt8*)ws->samples, &pl->seg, (UInt8*)brightness);
    if (job->samplesPerPixel == 3) DOGRebuildColours8((const UInt8*)colour, (const UInt8*)brightness, w, (UInt8*)row);
  } else {
    DOGUnsegment16((const UInt16*)ws->samples, &pl->seg, (UInt16*)brightness);
    if (job->samplesPerPixel == 3)
      DOGRebuildColours16((const UInt16*)colour, (const UInt16*)brightness, w, job->clampTop, (UInt16*)row);
  }
  if (row != out) DOGStreamCopy((const UInt8*)row, (UInt8*)out, job->rowBytes);
}

// Four output rows per sweep of the estimate: the range (pass 0) or the
// finished rows (pass 1).
static void EstimatedStrip(const DOGPipeline* pl, DOGWorkspace* ws, SInt32 pass, SInt32 first, SInt32 count,
                           DOGStrip* strip) {
  const DOGEstimate* est = &pl->estimate;
  const SInt32 elements = (SInt32)DOGSegmentedElements(&pl->seg);
  const UInt8 inDouble = pass == 1 && pl->stretch.precision == kDOGStretchDouble;
  float lo = INFINITY, hi = -INFINITY;
  for (SInt32 i = 0; i < count;) {
    const SInt32 r = first + i;
    const SInt32 rowsNow = count - i >= kEstimateRows ? kEstimateRows : 1;
    for (SInt32 k = r + kDOGTaps - 1; k < r + kDOGTaps - 1 + rowsNow; k++) LoadBright(pl, ws, k);
    const float* rows[kBrightRows];
    WindowRows(ws, r, kDOGTaps - 1 + rowsNow, rows);
    if (inDouble)
      DOGEstimateSumsDouble(rows, rowsNow, elements, est->d1, est->d2, ws->dv1, ws->dv2);
    else
      DOGEstimateSums(rows, rowsNow, elements, est->e1, est->e2, ws->ev1, ws->ev2);
    for (SInt32 q = 0; q < rowsNow; q++, i++) {
      if (pass == 0) {
        DOGEstimateStrided(ws->ev1[q], ws->ev2[q], pl->seg.outputs, est->e1, est->e2g, ws->estimate);
        FoldEstimatedRow(pl, ws, rows + q, strip, &lo, &hi);
      } else {
        SettleEstimatedRow(pl, ws, rows + q, q);
        FinishRow(pl, ws, DOGStripRawRow(pl, r + q + kDOGRadius), DOGStripOutRow(pl, strip, i));
      }
    }
  }
}

// Exact responses two output rows at a time (output row r's window is reads
// r ... r + 14), then the range or the stretched rows.
static void ExactStrip(const DOGPipeline* pl, DOGWorkspace* ws, SInt32 pass, SInt32 first, SInt32 count,
                       DOGStrip* strip) {
  const DOGJob* job = pl->job;
  const SInt32 elements = (SInt32)DOGSegmentedElements(&pl->seg);
  for (SInt32 i = 0; i < count;) {
    const SInt32 r = first + i;
    const SInt32 rowsNow = i + 1 < count ? 2 : 1;
    for (SInt32 k = r + kDOGTaps - 1; k < r + kDOGTaps - 1 + rowsNow; k++) LoadBright(pl, ws, k);
    const float* rows[kBrightRows];
    WindowRows(ws, r, kDOGTaps - 1 + rowsNow, rows);
    if (rowsNow == 2)
      DOGColumnSumsPair(rows, elements, job->k1, job->k2, (double)job->g, ws->v1[0], ws->gv2[0], ws->v1[1], ws->gv2[1]);
    else
      DOGColumnSums(rows, elements, job->k1, job->k2, (double)job->g, ws->v1[0], ws->gv2[0]);
    for (SInt32 p = 0; p < rowsNow; p++, i++) {
      DOGSegmentResponses(ws->v1[p], ws->gv2[p], &pl->seg, job->k1, job->k2, ws->responses);
      if (pass == 0) {
        FoldExactRow(pl, ws->responses, strip);
        continue;
      }
      StretchExactRow(pl, ws);
      FinishRow(pl, ws, DOGStripRawRow(pl, r + p + kDOGRadius), DOGStripOutRow(pl, strip, i));
    }
  }
}

void DOGComputeStrip(DOGPipeline* pl, SInt32 g, DOGWorkspace* ws) {
  DOGStrip* strip = &pl->strips[g % pl->stripSlots];
  const SInt32 pass = g / pl->stripCount;
  const SInt32 first = (g - pass * pl->stripCount) * pl->stripRows;
  const SInt32 count = pl->job->height - first < pl->stripRows ? pl->job->height - first : pl->stripRows;
  if (!ws->cleared) {
    memset(ws->block, 0, ws->blockBytes);
    ws->cleared = 1;
  }
  strip->smallest = __builtin_nan("");
  strip->largest = -1e30;
  strip->sawNaN = 0;
  // A thread that computed the strip before already holds its first 14 rows.
  if (ws->brightPass != pass || ws->brightNext != first + kDOGTaps - 1)
    for (SInt32 k = first; k < first + kDOGTaps - 1; k++) LoadBright(pl, ws, k);
  if (pass == 0 ? pl->estimate.usable : pl->stretch.precision != kDOGStretchExact)
    EstimatedStrip(pl, ws, pass, first, count, strip);
  else
    ExactStrip(pl, ws, pass, first, count, strip);
  ws->brightPass = pass;
  ws->brightNext = first + count + kDOGTaps - 1;
}
