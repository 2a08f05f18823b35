// The filter's modal dialog: w1, w2 and G with a live, pannable and zoomable
// preview of the working copy filtered at the current values.
#pragma once
#include "platform/types.h"

struct NamedImage;
struct RunContext;

enum { kPreviewDialogID = 9998 };

enum { kPreviewSettingCount = 3 };  // the template's rows: w1, w2, G

// How the dialog offers one value in its row: the range, the numeric
// control's kind and steps, and what the row's step buttons do.
struct PreviewSetting {
  float minimum, maximum;
  SInt16 barKind;  // kICTStepped or kICTFine
  float largeStep, smallStep;
  float buttonStep;    // added or taken away by the step buttons, within the range
  Boolean buttonGrid;  // the buttons first cut the value to multiples of buttonStep
};

// What the preview needs of the filter, handed to it by its caller (the
// dialog lies below the filter and includes nothing of it): the 8-bit filter
// that refilters the RGB proxy at the current values, asked for no progress,
// and how each value is offered, in the order w1, w2, G.
struct PreviewFilter {
  SInt32 (*filter8)(NamedImage* proxy, RunContext* context, float w1, float w2, float G, UInt8 showProgress);
  PreviewSetting settings[kPreviewSettingCount];
};

// Shows dialog template 9998 on the three values and returns the item that
// closed it: 1 (OK), with the user's values stored in *w1, *w2, *G, or 2
// (Cancel), leaving them alone. dialogID is the caller's name for the
// template; the dialog made is always 9998.
SInt16 Preview(RunContext* context, SInt16 dialogID, NamedImage* workingCopy, float* w1, float* w2, float* G,
               const PreviewFilter* filter);
