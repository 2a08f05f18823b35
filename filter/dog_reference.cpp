// The scalar two-pass filter over a window of 15 row slots: pass 0 measures
// the responses' range, pass 1 recomputes them and writes the stretched rows.
// This is the arithmetic the vectorised engine must reproduce bit for bit.
#include "filter/dog_internal.h"

#include <string.h>

#include "interface/run_context.h"
#include "imagestore/named_image.h"
#include "platform/memory.h"

enum { kPlainBuffers = kDOGTaps + 2 };  // the slots, the output row, the colour row

// Out-of-range indices take the nearest edge: with count 100, -7 gives 0 and 106 gives 99.
static inline SInt32 ClampIndex(SInt32 i, SInt32 count) { return i < 0 ? 0 : (i >= count ? count - 1 : i); }

static inline SInt32 Sample(const DOGJob* job, const Ptr row, SInt32 i) {
  if (job->bytesPerSample == 1) return ((const UInt8*)row)[i];
  return ((const UInt16*)row)[i];
}

// Reads image row `row` into a slot and reduces colour pixels to brightness.
static void LoadSlot(const DOGJob* job, Ptr slot, SInt32 row) {
  GetLine(job->image, 0, ClampIndex(row, job->height), job->rowBytes, slot);
  // With any other sample count the row stays as read, and Sample takes its i-th sample as column
  // i.
  if (job->samplesPerPixel != 3) return;
  if (job->bytesPerSample == 1)
    CompressLine((UInt8*)slot, job->width);
  else
    CompressLine16_48((UInt16*)slot, job->width);
}

// The vertical half of both blurs for one column. The sums run in slot order, oldest row first;
// another order could round differently.
static void WindowColumnSums(const DOGJob* job, Ptr const slots[kDOGTaps], SInt32 column, double* v1, double* v2) {
  SInt32 c = ClampIndex(column, job->width);
  double sum1 = 0.0, sum2 = 0.0;
  for (int i = 0; i < kDOGTaps; i++) {
    double sample = (double)Sample(job, slots[i], c);
    sum1 += job->k1[i] * sample;
    sum2 += job->k2[i] * sample;
  }
  *v1 = sum1;
  *v2 = sum2;
}

// Each column's vertical sums are computed once and slide through v1 and v2, so a pixel costs one
// new column plus the 15-tap sum along the row.
void ReferenceRowResponses(const DOGJob* job, Ptr const slots[kDOGTaps], double* responses) {
  double v1[kDOGTaps], v2[kDOGTaps];  // column sums of columns x - 7 ... x + 7
  double g = job->g;
  // Fills entries 1 ... 14 with columns -7 ... 6. Entry 0 stays unset because the shift for x = 0
  // discards it before any read.
  for (int i = 0; i < kDOGTaps - 1; i++) WindowColumnSums(job, slots, i - kDOGRadius, &v1[i + 1], &v2[i + 1]);
  for (SInt32 x = 0; x < job->width; x++) {
    memmove(v1, v1 + 1, (kDOGTaps - 1) * sizeof(double));
    memmove(v2, v2 + 1, (kDOGTaps - 1) * sizeof(double));
    WindowColumnSums(job, slots, x + kDOGRadius, &v1[kDOGTaps - 1], &v2[kDOGTaps - 1]);
    double r = 0.0;
    for (int j = 0; j < kDOGTaps; j++) {
      // Both blurs go into one running sum, tap by tap. Summing them apart and subtracting at the
      // end would round differently.
      r += job->k1[j] * v1[j];
      r -= (g * v2[j]) * job->k2[j];
    }
    responses[x] = r;
  }
}

// Stretches a row of responses into the output row and, for colour pixels,
// rebuilds the colours from the unfiltered row r.
static void WriteRow(const DOGJob* job, const double* responses, double m, double s, SInt32 r, Ptr outRow,
                     Ptr colourRow) {
  for (SInt32 x = 0; x < job->width; x++) {
    // The smallest response m maps to 0; with m = -10 and s = 2, a response of 20 gives 60.
    SInt32 y = DOGTruncToSInt32((responses[x] - m) * s);
    if (job->bytesPerSample == 1)
      ((UInt8*)outRow)[x] = (UInt8)y;
    else
      ((UInt16*)outRow)[x] = (UInt16)y;
  }
  if (job->samplesPerPixel == 3) {
    // The slots hold only brightness by now, so the colours are read again. Row r is still
    // unfiltered, as it is written only below.
    GetLine(job->image, 0, r, job->rowBytes, colourRow);
    if (job->bytesPerSample == 1)
      RebuildColours8((const UInt8*)colourRow, (const UInt8*)outRow, job->width, (UInt8*)colourRow);
    else
      RebuildColours16((const UInt16*)colourRow, (const UInt16*)outRow, job->width, job->clampTop, (UInt16*)colourRow);
    BlockMoveData(colourRow, outRow, job->rowBytes);
  }
  // Overwriting row r is harmless to later windows: the slots already hold their own copies of
  // every row up to r + 7.
  PutLine(job->image, 0, r, job->rowBytes, outRow);
}

SInt32 RunDOGReference(const DOGJob* job) {
  SInt32 status = noErr;
  Ptr buffers[kPlainBuffers] = {};
  double* responses = nullptr;
  Ptr slots[kDOGTaps];
  double m = 1e30, M = -1e30, s = 1.0;
  SInt32 h = job->height;

  // The array starts out null, so the cleanup at out can tell which buffers were obtained when one
  // fails.
  for (int i = 0; i < kPlainBuffers; i++) {
    buffers[i] = NewPtrClear(job->bufferBytes);
    if (!buffers[i]) {
      status = memFullErr;
      goto out;
    }
  }
  responses = (double*)NewPtr((Size)job->width * (Size)sizeof(double));
  if (!responses) {
    status = memFullErr;
    goto out;
  }

  // Pass 0 writes nothing to the image, so pass 1 meets the same responses that m and s were
  // derived from. A cancel in pass 1 leaves the rows before r filtered.
  for (SInt32 pass = 0; pass < 2; pass++) {
    for (int i = 0; i < kDOGTaps; i++) slots[i] = buffers[i];
    // Rows -7 ... 6, clamped, go into the first 14 slots; each turn of the row loop loads the
    // fifteenth.
    for (int i = 0; i < kDOGTaps - 1; i++) LoadSlot(job, slots[i], i - kDOGRadius);
    for (SInt32 r = 0; r < h; r++) {
      if (job->showProgress) {
        DoProgress(job->context, r + pass * h, 2 * h);
        if (CommandPeriod(job->context)) {
          status = userCanceledErr;
          goto out;
        }
      }
      LoadSlot(job, slots[kDOGTaps - 1], r + kDOGRadius);
      ReferenceRowResponses(job, slots, responses);
      if (pass == 0) {
        for (SInt32 x = 0; x < job->width; x++) DOGFoldResponse(responses[x], &m, &M);
      } else {
        WriteRow(job, responses, m, s, r, buffers[kDOGTaps], buffers[kDOGTaps + 1]);
      }
      // Only pointers rotate: the oldest row's buffer receives the next row. The slots stay a
      // permutation of the first 15 buffers, leaving the last two free for WriteRow.
      Ptr oldest = slots[0];
      memmove(slots, slots + 1, (kDOGTaps - 1) * sizeof(Ptr));
      slots[kDOGTaps - 1] = oldest;
    }
    if (pass == 0) s = DOGStretchScale(m, M, job->top);
  }

out:
  if (responses) DisposePtr((Ptr)responses);
  for (int i = 0; i < kPlainBuffers; i++)
    if (buffers[i]) DisposePtr(buffers[i]);
  return status;
}
