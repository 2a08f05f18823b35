// The filter's modal dialog: w1, w2 and G with a live, pannable and zoomable
// preview of the working copy filtered at the current values.
#pragma once
#include "platform/types.h"

struct NamedImage;
struct RunContext;

enum { kPreviewDialogID = 9998 };

// Shows dialog template 9998 on the three values and returns the item that
// closed it: 1 (OK), with the user's values stored in *w1, *w2, *G, or 2
// (Cancel), leaving them alone. dialogID is the caller's name for the
// template; the dialog made is always 9998.
SInt16 Preview(RunContext* context, SInt16 dialogID, NamedImage* workingCopy, float* w1, float* w2, float* G);
