// Row arithmetic of the vectorised engine (dispatched to the best instruction
// set at run time). Counts are rounded up to whole groups of vectors, so
// every buffer carries kDOGRowPad elements of zero-filled slack.
#pragma once
#include "filter/dog_internal.h"

enum {
  kDOGRowPad = 128,
  // The segmented layout (dog_segments.h): lanes per segmented element, and
  // output indices rounded up to kDOGSegmentGroup so that eight streams of
  // whole vectors of any instruction set cover them.
  kDOGSegments = 8,
  kDOGSegmentGroup = 16,
};

// Column sums of one output row's window rows[0 ... 14]: v1[c] = sum of
// k1[i] x rows[i][c] and gv2[c] = g x (sum of k2[i] x rows[i][c]), taps in
// order i = 0 ... 14, for c = 0 ... columns - 1 rounded up to whole vectors.
void DOGColumnSums(const float* const* rows, SInt32 columns, const double* k1, const double* k2, double g, double* v1,
                   double* gv2);
// The column sums of two consecutive output rows (windows rows[0 ... 14] and
// rows[1 ... 15]), each row loaded once for both.
void DOGColumnSumsPair(const float* const* rows, SInt32 columns, const double* k1, const double* k2, double g,
                       double* v1a, double* gv2a, double* v1b, double* gv2b);
// Responses of `outputs` segmented indices (a multiple of kDOGSegmentGroup),
// taps kDOGSegments elements apart:
// out[p] = sum over j of (k1[j] x v1[p + 8j]) then minus (gv2[p + 8j] x k2[j]).
void DOGStridedResponses(const double* v1, const double* gv2, SInt32 outputs, const double* k1, const double* k2,
                         double* out);
// Exact responses of chosen output elements of a segmented row, one by one
// as DOGColumnSums and DOGStridedResponses form them: out[k] is the response
// of element elements[k] of the window rows[0 ... 14].
void DOGElementResponses(const float* const* rows, const SInt32* elements, SInt32 count, const double* k1,
                         const double* k2, double g, double* out);
// Stretched responses as samples: the low bits of DOGTruncToSInt32((R - m) x s).
// count is exact.
void DOGStretchRow8(const double* responses, SInt32 count, double m, double s, UInt8* out);
void DOGStretchRow16(const double* responses, SInt32 count, double m, double s, UInt16* out);
// count is exact here; false when a response is NaN.
Boolean DOGRowRange(const double* responses, SInt32 count, double* smallest, double* largest);

// The single-precision estimate (dog_estimate.h, simd_estimate.cpp): the
// same two blurs, taps folded around the centre (e[d] is tap 7 + d), fused
// multiply-adds where the machine has them. Column sums of one or four
// output rows (windows rows[q ... q + 14]), count a multiple of 16.
void DOGEstimateSums(const float* const* rows, SInt32 outputRows, SInt32 count, const float* e1, const float* e2,
                     float* const* v1, float* const* v2);
// The same sums in double precision (pass 1 where single precision cannot
// settle the samples; dog_estimate.h).
void DOGEstimateSumsDouble(const float* const* rows, SInt32 outputRows, SInt32 count, const double* e1,
                           const double* e2, double* const* v1, double* const* v2);
// Estimated responses of `outputs` segmented indices, taps kDOGSegments
// elements apart.
void DOGEstimateStrided(const float* v1, const float* v2, SInt32 outputs, const float* e1, const float* e2g,
                        float* out);

// The stretch of estimated responses (dog_estimate.h), in the estimate's
// precision: y = (e - m) x s, and the bound of |y - the exact stretched
// value| is, with P = a + |b| (a the first blur, b the weighted second),
// scale x P + min(spread x P, spreadCap) + floor; in double precision, where
// the bound is far below a step anyway, scale x P + floor (scale takes the
// spread in).
template <typename F>
struct DOGStretchParams {
  F m, s;
  F signOfGain;  // 1 or -1: P = a + signOfGain x b
  F scale, spread, spreadCap, floor;
  F belowOne;    // 1 - 4 ulps: fraction + bound below it is below one
};
// The samples of a row of outputs from its estimate sums (segmented, as
// DOGEstimateStrided takes them), trunc(y) where the bound keeps the exact
// value inside y's step, into out (1 or 2 bytes per sample). The elements
// where it does not go into found[]: their count, or -1 once there are more
// than limit (out is then incomplete).
SInt32 DOGEstimateStretch(const float* v1, const float* v2, SInt32 outputs, const float* e1, const float* e2g,
                          const DOGStretchParams<float>* p, SInt32 bytesPerSample, void* out, SInt32 limit,
                          SInt32* found);
SInt32 DOGEstimateStretchDouble(const double* v1, const double* v2, SInt32 outputs, const double* e1,
                                const double* e2g, const DOGStretchParams<double>* p, SInt32 bytesPerSample,
                                void* out, SInt32 limit, SInt32* found);
// Smallest and largest of count floats.
void DOGFloatRange(const float* values, SInt32 count, float* smallest, float* largest);
// Elements at most lo or at least hi into found[]: their count, or -1 once
// there are more than limit.
SInt32 DOGFloatOutside(const float* values, SInt32 count, float lo, float hi, SInt32 limit, SInt32* found);

// Copies `bytes` rounded up to whole vectors with streaming (non-temporal)
// stores; `to` is 64-byte aligned and both sides have room for the rounding.
void DOGStreamCopy(const UInt8* from, UInt8* to, SInt32 bytes);
// Orders the streaming stores before any store that follows.
void DOGStreamFence(void);

// Vector forms of the brightness and colour rebuilding of dog_internal.h,
// with the same results.
void DOGBrightness8(const UInt8* row, SInt32 samplesPerPixel, SInt32 width, float* out);
void DOGBrightness16(const UInt16* row, SInt32 samplesPerPixel, SInt32 width, float* out);
void DOGRebuildColours8(const UInt8* colour, const UInt8* brightness, SInt32 width, UInt8* out);
void DOGRebuildColours16(const UInt16* colour, const UInt16* brightness, SInt32 width, SInt32 top, UInt16* out);
