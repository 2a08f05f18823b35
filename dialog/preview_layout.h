// The preview dialog's size on the screen it opens on: its template's preview
// area grows to about three fifths of the main screen each way (never below
// the template's own size), and the items beside and below the area move
// with its right and bottom edges.
#pragma once
#include "platform/types.h"

// Rewrites the 'DLOG' and 'DITL' of templateID in memory, before the dialog
// is made from them; the dialog utilities then centre it. Item 3 of the items
// is the preview area. Nothing happens when either resource is missing or the
// item list is damaged.
void FitPreviewTemplateToScreen(SInt16 templateID);
