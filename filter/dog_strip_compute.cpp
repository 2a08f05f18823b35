// The arithmetic of one strip of output rows, on one thread: brightness of
// the raw rows, the window's column sums two output rows at a time, the
// responses, and then the range (pass 0) or the stretched rows (pass 1).
#include "filter/dog_strips.h"

#include "platform/memory.h"

// Scratch sizes in elements; every row carries padding for whole vectors.
static Size _WorkspaceBytes(const DOGJob* job) {
  Size w = job->width;
  Size floats = kBrightRows * (w + kDOGRowPad);
  Size doubles = 4 * (w + 2 * kDOGRadius + kDOGRowPad) + (w + kDOGRowPad);
  return floats * 4 + doubles * 8 + (w + kDOGRowPad) * job->bytesPerSample + 64;
}

OSErr _MakeWorkspace(const DOGJob* job, DOGWorkspace* ws) {
  ws->block = NewPtrClear(_WorkspaceBytes(job));
  if (!ws->block) return memFullErr;
  Size w = job->width;
  char* p = ws->block;
  // doubles first so that they stay 8-byte aligned
  for (int i = 0; i < 2; i++) {
    ws->v1[i] = (double*)p;
    p += (w + 2 * kDOGRadius + kDOGRowPad) * 8;
    ws->gv2[i] = (double*)p;
    p += (w + 2 * kDOGRadius + kDOGRowPad) * 8;
  }
  ws->responses = (double*)p;
  p += (w + kDOGRowPad) * 8;
  for (int i = 0; i < kBrightRows; i++) {
    ws->bright[i] = (float*)p;
    p += (w + kDOGRowPad) * 4;
  }
  ws->yRow = p;
  ws->brightPass = -1;
  return noErr;
}

static void _ToBrightness(const DOGJob* job, const Ptr raw, float* out) {
  if (job->bytesPerSample == 1)
    _DOGBrightness8((const UInt8*)raw, job->samplesPerPixel, job->width, out);
  else
    _DOGBrightness16((const UInt16*)raw, job->samplesPerPixel, job->width, out);
}

static void _FoldRow(const DOGJob* job, const double* responses, DOGStrip* strip) {
  double smallest, largest;
  if (_DOGRowRange(responses, job->width, &smallest, &largest)) {
    _FoldResponse(smallest, &strip->smallest, &strip->largest);
    _FoldResponse(largest, &strip->smallest, &strip->largest);
    return;
  }
  strip->sawNaN = 1;
  for (SInt32 x = 0; x < job->width; x++) _FoldResponse(responses[x], &strip->smallest, &strip->largest);
}

static void _StretchRow(const DOGPipeline* pl, DOGWorkspace* ws, const Ptr colour, Ptr out) {
  const DOGJob* job = pl->job;
  SInt32 w = job->width;
  Ptr brightness = job->samplesPerPixel == 3 ? ws->yRow : out;
  if (job->bytesPerSample == 1) {
    _DOGStretchRow8(ws->responses, w, pl->m, pl->s, (UInt8*)brightness);
    if (job->samplesPerPixel == 3) _DOGRebuildColours8((const UInt8*)colour, (const UInt8*)brightness, w, (UInt8*)out);
  } else {
    _DOGStretchRow16(ws->responses, w, pl->m, pl->s, (UInt16*)brightness);
    if (job->samplesPerPixel == 3)
      _DOGRebuildColours16((const UInt16*)colour, (const UInt16*)brightness, w, job->clampTop, (UInt16*)out);
  }
}

// Computes strip j of the current pass from the ring's raw rows, two output
// rows at a time (output row r's window is reads r ... r + 14).
void _ComputeStrip(DOGPipeline* pl, SInt32 j, DOGWorkspace* ws) {
  const DOGJob* job = pl->job;
  DOGStrip* strip = &pl->strips[j % pl->stripSlots];
  SInt32 first = j * pl->stripRows;
  SInt32 count = job->height - first < pl->stripRows ? job->height - first : pl->stripRows;
  strip->smallest = __builtin_nan("");
  strip->largest = -1e30;
  strip->sawNaN = 0;
  // A thread that computed the strip before already holds its first 14 rows.
  if (ws->brightPass != pl->pass || ws->brightNext != first + kDOGTaps - 1)
    for (SInt32 k = first; k < first + kDOGTaps - 1; k++) _ToBrightness(job, _RingRow(pl, k), ws->bright[k % kBrightRows]);
  for (SInt32 i = 0; i < count;) {
    SInt32 r = first + i;
    SInt32 rowsNow = i + 1 < count ? 2 : 1;
    for (SInt32 k = r + kDOGTaps - 1; k < r + kDOGTaps - 1 + rowsNow; k++)
      _ToBrightness(job, _RingRow(pl, k), ws->bright[k % kBrightRows]);
    const float* rows[kBrightRows];
    for (int t = 0; t < kBrightRows; t++) rows[t] = ws->bright[(r + t) % kBrightRows];
    _DOGWindowSums(rows, rowsNow, job->width, job->k1, job->k2, job->g, ws->v1, ws->gv2);
    for (SInt32 p = 0; p < rowsNow; p++, i++) {
      _DOGResponses(ws->v1[p], ws->gv2[p], job->width, job->k1, job->k2, ws->responses);
      if (pl->pass == 0)
        _FoldRow(job, ws->responses, strip);
      else
        _StretchRow(pl, ws, _RingRow(pl, r + p + kDOGRadius), strip->outRows + (Size)i * job->rowBytes);
    }
  }
  ws->brightPass = pl->pass;
  ws->brightNext = first + count + kDOGTaps - 1;
}

